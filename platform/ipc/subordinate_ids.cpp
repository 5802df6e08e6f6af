/*
 * Parses subuid-style text into owner ranges and maps a uid back to the owner of the range that
 * holds it. Load reads the file through ReadRootGuardedFile with a size cap and passes the text to
 * FromText, which keeps each well-formed line as a range in file order. OwnerOf scans those ranges
 * in the same order.
 */
#include "subordinate_ids.h"

#include "folders.h"
#include "root_guarded.h"

#include <QList>

#include <algorithm>

#include <pwd.h>
#include <vector>

namespace vorq {

namespace {

// 4 MiB (4 << 20 bytes), the most ReadRootGuardedFile is asked to read.
constexpr qint64 MaxFileBytes = 4 << 20;

std::optional<std::uint64_t> Number(const QByteArray& text)
{
    // At most ten decimal digits, so the value always fits in 64 bits (the largest is 9999999999);
    // signs, spaces and hex digits are rejected.
    if (text.isEmpty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toULongLong();
}

std::optional<unsigned> OwnerUid(const QByteArray& owner)
{
    // A numeric owner is taken as a uid directly, with no user lookup; anything above 0xFFFFFFFE
    // is rejected, so 4294967295 is not accepted.
    if (const std::optional<std::uint64_t> uid = Number(owner))
        return *uid <= 0xFFFFFFFEu ? std::optional<unsigned>(static_cast<unsigned>(*uid)) : std::nullopt;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(owner.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return static_cast<unsigned>(found->pw_uid);
}

} // namespace

QString TSubordinateIds::DefaultPath()
{
    return PathFromEnvironment("VORQ_SUBUID", QStringLiteral("/etc/subuid"));
}

TSubordinateIds TSubordinateIds::Load(const QString& path)
{
    const std::optional<QByteArray> text = ReadRootGuardedFile(path, MaxFileBytes);
    return text ? FromText(*text) : TSubordinateIds();
}

TSubordinateIds TSubordinateIds::FromText(const QByteArray& text)
{
    TSubordinateIds ids;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() != 3)
            continue;
        const std::optional<std::uint64_t> first = Number(fields[1]), count = Number(fields[2]);
        // A range with count 0 holds no uid and is dropped, as is a line whose first uid or count
        // is not a plain number.
        if (!first || !count || *count == 0)
            continue;
        if (const std::optional<unsigned> owner = OwnerUid(fields[0]))
            ids.FRanges.push_back({*owner, *first, *count});
    }
    return ids;
}

std::optional<unsigned> TSubordinateIds::OwnerOf(unsigned uid) const
{
    if (uid == 0)
        return std::nullopt;
    // First is subtracted before comparing, so First + Count can never overflow. With First 100000
    // and Count 65536, uid 165535 matches (65535 < 65536) and 165536 does not. The first matching
    // range wins.
    for (const TRange& range : FRanges)
        if (uid >= range.First && uid - range.First < range.Count)
            return range.Owner;
    return std::nullopt;
}

} // namespace vorq
