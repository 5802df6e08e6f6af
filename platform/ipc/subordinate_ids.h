#pragma once
// The subordinate user ids of /etc/subuid: the ranges a user may map in a
// user namespace of their own. A uid in such a range acts for the user who
// owns the range, so the server counts it as that user.
//
// Line form: <owner name or uid>:<first uid>:<count>; "#" lines ignored. The
// file counts only as a trusted root-owned setting (root_guarded.h).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorq {

class TSubordinateIds {
public:
    // env VORQ_SUBUID, else /etc/subuid.
    static QString DefaultPath();
    // The ranges of the file at path; none when it is missing or not trusted.
    static TSubordinateIds Load(const QString& path);
    // The ranges of the text; a line that is malformed or names an unknown
    // owner is skipped.
    static TSubordinateIds FromText(const QByteArray& text);

    // The owner of the first range holding uid; nothing when none does (and
    // always for root, who stands for no one else).
    std::optional<unsigned> OwnerOf(unsigned uid) const;

private:
    struct TRange {
        unsigned Owner;
        std::uint64_t First, Count;
    };
    std::vector<TRange> FRanges;
};

} // namespace vorq
