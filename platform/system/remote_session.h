#pragma once
// Whether the program runs in a remote session.

#include <QProcessEnvironment>
#include <QString>

namespace vorq {

// logind's remote flag of the caller's session; false without logind.
bool LogindSessionIsRemote();

// SSH_CONNECTION, SSH_CLIENT or XRDP_SESSION set, or a DISPLAY naming a host
// other than this one.
bool EnvironmentShowsRemoteSession(const QProcessEnvironment& environment, const QString& localHostName);

// Both tests on the process's own environment.
bool ProbeRemoteSession();

} // namespace vorq
