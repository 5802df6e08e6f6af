#pragma once
// The password of the update archives: a setting of the update client in the
// machine's key store, "Software\VORQ\VorqUpdateClient" value
// "ArchivePassword", with the publisher's password as its built-in default.
// It is never shown, logged or passed on a command line.

#include <QString>

namespace vorq {

struct TArchivePassword {
    QString Password;
    // When the key store could not be read: the built-in password serves
    // and this says why, for a failure of the unpacking; empty otherwise.
    QString StoreUnreadable;
};

QString ArchivePasswordKey();
QString ArchivePasswordValueName();
// An unreadable key store is logged once, with the reader's cause.
TArchivePassword ReadArchivePassword();

} // namespace vorq
