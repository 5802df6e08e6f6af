/*
 * Helpers for the update client: a guarded recursive folder delete, service-state queries,
 * clock-named temporary paths, file dates in two-second steps, and Polish text for byte sizes,
 * speeds and durations. FormatDuration builds on FormatPolishQuantity and the three noun tables.
 */
#include "update_client_routines.h"

#include "file_tree.h"
#include "folder_separator.h"
#include "regional_settings.h"
#include "vorq_error.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace vorq {

const TVorqPolishVariety SecondsVariety{QStringLiteral("sekunda"), QStringLiteral("sekundy"), QStringLiteral("sekund")};
const TVorqPolishVariety MinutesVariety{QStringLiteral("minuta"), QStringLiteral("minuty"), QStringLiteral("minut")};
const TVorqPolishVariety HoursVariety{QStringLiteral("godzina"), QStringLiteral("godziny"), QStringLiteral("godzin")};

void DeleteFolderTree(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // Refuses roots and top-level folders. "C:/" fails the length test, and "/tmp" has one
    // component after cleaning and fails, while "/tmp/x" passes.
    if (folder.size() < 4 || clean == QStringLiteral("/") || clean.split(u'/', Qt::SkipEmptyParts).size() < 2)
        throw EVorqError(QStringLiteral("Nieprawidłowa ścieżka: ") + folder);
    RemoveFolderTreeNoFollow(folder);
}

int GetServiceState(const QString& machine, const QString& service)
{
    return QueryServiceState(machine, service);
}

bool IsServiceRunningOn(const QString& machine, const QString& service)
{
    return GetServiceState(machine, service) == SERVICE_RUNNING;
}

bool IsServiceRunning(const QString& service)
{
    return IsServiceRunningOn(QString(), service);
}

QString GetEnvVariable(const QString& name)
{
    // An empty name returns a null string without querying the environment.
    if (name.isEmpty())
        return QString();
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

std::int32_t TempNameNumber(TDateTime now)
{
    std::uint64_t bits = 0;
    // Takes the raw bit pattern of the date-time value, not its numeric value. Negating the low 32
    // bits modulo 2^32 turns low = 1 into 0xFFFFFFFF, returned as -1.
    std::memcpy(&bits, &now, sizeof bits);
    const std::uint32_t low = std::uint32_t(bits & 0xFFFFFFFFu);
    return std::int32_t(0u - low);
}

QString MakeTempFileName()
{
    const QString folder = PrivateTempFolder();
    std::uint32_t number = std::uint32_t(TempNameNumber(NowDateTime()));
    // Tries up to 1000 consecutive numbers. The unsigned counter wraps, so after 2147483647 the
    // next name is -2147483648.tmp.
    for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
        const QString path = folder + u'/' + QString::number(std::int32_t(number)) + QStringLiteral(".tmp");
        // The isSymLink test also refuses a dangling link, for which exists() is false.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return path;
    }
    throw EVorqError(QStringLiteral("Nie można utworzyć nazwy pliku tymczasowego w folderze: ") + folder);
}

TDateTime GetFileDateTime(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return 0.0;
    QDateTime modified = info.lastModified().toLocalTime();
    QTime t = modified.time();
    // Seconds are rounded down to even and milliseconds dropped: 12:30:07.900 becomes 12:30:06.
    modified.setTime(QTime(t.hour(), t.minute(), t.second() - t.second() % 2));
    return DateTimeFromQDateTime(modified);
}

QString GetShellFolder(int csidl)
{
    return ShellFolderPath(csidl);
}

QString GetCommonDocumentsDir()
{
    return WithTrailingSeparator(GetShellFolder(CSIDL_COMMON_DOCUMENTS));
}

QString FormatByteSize(int decimals, std::int64_t size)
{
    constexpr std::int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
    // Thresholds are binary. With decimals 1, 1536 gives 1.5 KB with the regional decimal
    // separator, while 1023 stays 1023 B.
    if (size < KB)
        return QString::number(size) + QStringLiteral(" B");
    const RegionalSettings rs = RegionalSettings::Current();
    if (size < MB)
        return FormatFixed(double(size) / double(KB), decimals, rs) + QStringLiteral(" KB");
    if (size < GB)
        return FormatFixed(double(size) / double(MB), decimals, rs) + QStringLiteral(" MB");
    return FormatFixed(double(size) / double(GB), decimals, rs) + QStringLiteral(" GB");
}

QString FormatTransferSpeed(std::int64_t bytesPerSecond)
{
    return FormatByteSize(0, bytesPerSecond) + QStringLiteral("/s");
}

QString FormatPolishQuantity(const TVorqPolishVariety& forms, std::int64_t count)
{
    const QString* form = &forms.LotsOfPieces;
    const std::int64_t last = count % 10;
    // A count of 1 takes the one-form. Counts from 5 to 21, which covers 12 to 14, take the
    // many-form. Otherwise a last digit of 2 to 4 takes the few-form, so 22 gives "22 sekundy",
    // while 0 and 25 take the many-form.
    if (count == 1)
        form = &forms.OnePiece;
    else if (count >= 5 && count <= 21)
        form = &forms.LotsOfPieces;
    else if (last == 2 || last == 3 || last == 4)
        form = &forms.SomePieces;
    return QString::number(count) + u' ' + *form;
}

QString FormatDuration(std::int64_t seconds)
{
    // 3725 gives h = 1, m = 62 - 60 = 2 and s = 5, so "1 godzina, 2 minuty, 5 sekund". Zero
    // minutes or hours are left out, but seconds always appear, so 0 gives "0 sekund".
    const std::int64_t h = seconds / 3600;
    const std::int64_t m = seconds / 60 - 60 * h;
    const std::int64_t s = seconds - 3600 * h - 60 * m;
    QString text = FormatPolishQuantity(SecondsVariety, s);
    if (m > 0)
        text = FormatPolishQuantity(MinutesVariety, m) + QStringLiteral(", ") + text;
    if (h > 0)
        text = FormatPolishQuantity(HoursVariety, h) + QStringLiteral(", ") + text;
    return text;
}

} // namespace vorq
