#pragma once
// The password of the update archives: a setting of the update client in the
// machine's key store, "Software\VORQ\VorqUpdateClient" value
// "ArchivePassword", with the publisher's password as its built-in default.
// It is never shown, logged or passed on a command line.

#include <QString>

namespace vorq {

QString ArchivePasswordKey();
QString ArchivePasswordValueName();
QString ReadArchivePassword();

} // namespace vorq
