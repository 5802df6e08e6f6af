/*
 * Opens files and addresses through the desktop. Local paths become file URLs, and other text must
 * parse as a strict URL. Revealing a file first asks the file-manager service over the session
 * bus, then falls back to opening the file's folder.
 */
#include "desktop_open.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vorq {
namespace {

QUrl TargetUrl(const QString& fileOrAddress)
{
    // An existing path, or one starting with "/" even if missing, is taken as local. For example,
    // "notes.txt" in the working folder becomes a file URL with its absolute path.
    if (QFileInfo::exists(fileOrAddress) || fileOrAddress.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(QFileInfo(fileOrAddress).absoluteFilePath());
    // StrictMode leaves malformed text invalid instead of repairing it, so the check below refuses
    // it.
    return QUrl(fileOrAddress, QUrl::StrictMode);
}

} // namespace

bool OpenWithAssociatedProgram(const QString& fileOrAddress)
{
    const QUrl url = TargetUrl(fileOrAddress);
    if (!url.isValid() || url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

bool StartProgramDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool RevealInFileManager(const QString& path)
{
    const QFileInfo info(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs and a startup id, which is left empty here.
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        // Waits up to 5 s. An error reply or a timeout falls through to opening the folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

} // namespace vorq
