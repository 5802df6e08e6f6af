#pragma once
// Facts that tell this computer apart.

#include <QString>

namespace vorq {

// First 8 hexadecimal digits of the machine id, upper case; empty when the
// file is missing or malformed.
QString MachineIdSerial(const QString& machineIdFile = QStringLiteral("/etc/machine-id"));

// The host name up to its first dot.
QString ShortHostName();

// Hardware address of the first non-loopback network adapter, adapters sorted
// by name, as upper-case hexadecimal digits without separators; empty when
// there is none.
QString FirstAdapterHardwareAddress(const QString& netClassFolder = QStringLiteral("/sys/class/net"));

} // namespace vorq
