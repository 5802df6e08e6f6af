#pragma once
// Failures met on read and paint paths, logged once each: a repaint meets the
// same unreadable value again and again.

#include <QSet>
#include <QString>

namespace vorq {

class TVorqLoggedOnce {
public:
    // True the first time a key is met. At most MaxKeys keys are kept; past
    // that the memory starts afresh, so a log line may come again.
    bool First(const QString& key)
    {
        if (FSeen.contains(key))
            return false;
        if (FSeen.size() >= MaxKeys)
            FSeen.clear();
        FSeen.insert(key);
        return true;
    }

    static constexpr qsizetype MaxKeys = 1024;

private:
    QSet<QString> FSeen;
};

} // namespace vorq
