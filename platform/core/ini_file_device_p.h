#pragma once
// The file under an IniFile: reads it whole, and replaces it atomically under a
// lock on its folder that every writer takes, so that no write is lost or torn.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vorq {

class IniFileDevice {
public:
    explicit IniFileDevice(QString path);

    // The file's bytes; nothing when it is missing or unreadable.
    std::optional<QByteArray> Read() const;

    // Runs edit on the current bytes while holding the writers' lock, and
    // replaces the file with its result unless it returns nothing (an edit
    // that returns nothing for the bytes as they are now is not retried under
    // the lock and needs no write rights). Raises
    // "Unable to write to <path>" when the file cannot be replaced.
    using Edit = std::function<std::optional<QByteArray>(const QByteArray& current)>;
    void Update(const Edit& edit) const;

    // What writers lock: the file's folder (an flock leaves nothing behind).
    static QString LockPath(const QString& target);

private:
    [[noreturn]] void Fail() const;

    QString FPath;
};

} // namespace vorq
