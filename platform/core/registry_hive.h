#pragma once
// The key store: one ini file per hive, one section per key path
// ("Software\VORQ\OrdanaViewer"), one key per value. Writing needs the rights
// to the hive's file, so the machine-wide hive needs root. A key path names a
// section, never a file.

#include "ini_file.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vorq {

// The hive's file is there but does not read; Cause() is the reader's own error.
class EKeyStoreUnreadable : public EVorqError {
public:
    EKeyStoreUnreadable(const QString& file, const QString& cause);
    const QString& Cause() const { return FCause; }

private:
    QString FCause;
};

class RegistryHive {
public:
    // HKEY_LOCAL_MACHINE: HKLM.ini in /etc/vorq/registry, or in the folder
    // that the environment variable VORQ_REGISTRY_DIR names.
    static RegistryHive LocalMachine();
    static QString LocalMachineFile();

    explicit RegistryHive(QString file);
    const QString& FileName() const { return FIni.FileName(); }

    // Key paths compare without regard to case; leading and trailing "\" are ignored.
    static QString NormalizeKey(const QString& key);

    bool KeyExists(const QString& key) const;
    bool ValueExists(const QString& key, const QString& name) const;
    QString ReadString(const QString& key, const QString& name, const QString& def = QString()) const;
    // The whole value; nothing when it is not set or the hive's file is
    // missing. Raises EKeyStoreUnreadable, and logs nothing, when the file is
    // there but cannot be read (a folder, no read rights, above the ini cap).
    std::optional<QString> ReadValueOrCause(const QString& key, const QString& name) const;
    QStringList ValueNames(const QString& key) const;

    // The key is created with its first value. Raises "Failed to set data for '<name>'".
    void WriteString(const QString& key, const QString& name, const QString& value);
    void DeleteValue(const QString& key, const QString& name);
    void DeleteKey(const QString& key);

private:
    IniFile FIni;
};

} // namespace vorq
