/*
 * Reads the seal key from the first line of a root-guarded file, converted from UTF-8 to
 * Windows-1250, and returns the built-in default when no usable line is found.
 */
#include "seal_key.h"

#include "code_page_1250.h"
#include "root_guarded.h"

namespace vorq {
namespace {

constexpr qint64 MaximumKeyFile = 4096;

} // namespace

QString SealKeyFileName()
{
    return QStringLiteral("/etc/vorq/viewer/seal.key");
}

QByteArray LoadSealKey(const QString& fileName)
{
    const std::optional<QByteArray> data = ReadRootGuardedFile(fileName, MaximumKeyFile);
    if (data) {
        // Only the first line counts, and a CRLF ending loses its "\r" as well, so "z
        // CRLF\r\nreszta" gives "z CRLF".
        QByteArray line = *data;
        const qsizetype end = line.indexOf('\n');
        if (end >= 0)
            line.truncate(end);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            return ToWindows1250(QString::fromUtf8(line));
    }
    return QByteArray(DefaultSealKey);
}

QByteArray ViewerSealKey()
{
    return LoadSealKey(SealKeyFileName());
}

} // namespace vorq
