#pragma once
// The parser and editor behind IniFile: works on the bytes of one ini file and
// never touches the file system. Every line that an edit does not change keeps
// its bytes, including its line ending and a leading byte order mark.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorq {

class IniBackend {
public:
    explicit IniBackend(QByteArray data);

    // Value of the first matching key of the first matching section, without
    // surrounding blanks and one pair of surrounding quotes.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Fast path for a single lookup: scans the bytes without building lines.
    static std::optional<QString> FindValue(const QByteArray& data, const QString& section, const QString& key);

    bool HasSection(const QString& section) const; // true only with at least one key
    QStringList SectionNames() const;              // file order, sections with keys
    QStringList KeyNames(const QString& section) const;

    // Each returns true when the bytes changed.
    bool SetValue(const QString& section, const QString& key, const QString& value);
    bool RemoveKey(const QString& section, const QString& key);
    bool RemoveSection(const QString& section);

    // Whether a name or value can be stored without changing the file's structure.
    static bool CanStoreSection(const QString& section);
    static bool CanStoreKey(const QString& key);
    static bool CanStoreValue(const QString& value);

    QByteArray Data() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray raw; // content plus line ending
        Kind kind = Kind::Other;
        QString name;             // section or key name, trimmed
        qsizetype valueBegin = 0; // key lines: offset just after the '='
    };
    struct Range {
        qsizetype header = -1; // index of the section's header line, -1 when missing
        qsizetype end = 0;     // index just past the section's last line
    };

    Range FindSection(const QString& section) const;
    qsizetype FindKey(const Range& range, const QString& key) const;
    QByteArray LineEnding() const;
    void EnsureLineEnded(qsizetype index);

    std::vector<Line> FLines;
};

} // namespace vorq
