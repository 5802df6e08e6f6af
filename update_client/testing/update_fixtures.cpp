/*
 * Builds update inputs on disk. File writes and reads raise std::runtime_error on failure. 7z
 * archives are made by running the 7z command. A TPublisher holds one key pair generated at
 * construction and uses it to sign manifests that describe an archive and its unpacked tree.
 */
#include "update_fixtures.h"

#include "test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace vorq::test {

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    if (!WriteTestBytes(path, bytes))
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void WriteTree(const QString& folder, const TFileList& files)
{
    // Each first member is a path relative to folder, joined with '/'; the second is the file's
    // contents.
    for (const auto& file : files)
        WriteFileBytes(folder + QLatin1Char('/') + file.first, file.second);
}

void MakeSevenZip(const QString& folder, const QString& archive, const QString& password, const QStringList& options,
                  const QStringList& entries)
{
    QProcess zip;
    zip.setWorkingDirectory(folder);
    // -bso0 and -bsp0 silence 7z's normal output and progress. -p with no value makes 7z read the
    // password from standard input, fed below.
    QStringList args = {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"), QStringLiteral("-p")};
    // The archive path is made absolute because the working directory is folder, which lets the
    // entries stay relative to it.
    args << options << QFileInfo(archive).absoluteFilePath();
    if (entries.isEmpty())
        args << QStringLiteral(".");
    else
        args << entries;
    zip.start(QStringLiteral("7z"), args);
    if (!zip.waitForStarted(10000))
        throw std::runtime_error("7z does not start");
    // Written twice, for the password prompt and for its confirmation; closing the channel ends
    // the input.
    zip.write((password + QLatin1Char('\n') + password + QLatin1Char('\n')).toUtf8());
    zip.closeWriteChannel();
    if (!zip.waitForFinished(120000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        throw std::runtime_error("7z failed: " + zip.readAllStandardError().toStdString());
}

TPublisher::TPublisher() : FKeys(GenerateSigningKeyPair()) {}

TTrustedKeys TPublisher::Trusted() const
{
    TTrustedKeys keys;
    keys.Add(FKeys.PublicKey);
    return keys;
}

void TPublisher::WriteKeyFolder(const QString& folder) const
{
    QDir().mkpath(folder);
    // The folder gets 0755 and the key file 0644: neither is writable by group or others. The
    // trusted-key tests show that a key with such write access is not loaded.
    QFile::setPermissions(folder,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther);
    const QString file = folder + QStringLiteral("/publisher.pub");
    WriteFileBytes(file, PublicKeyToText(FKeys.PublicKey));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QByteArray TPublisher::Sign(const QString& app, const QDateTime& released, const QString& archive,
                            const QString& tree) const
{
    // The manifest is made from the archive and tree as they are at this moment, so both must be
    // complete before signing.
    return SignUpdateManifest(MakeUpdateManifest(app, released, archive, tree), FKeys);
}

void TPublisher::Publish(const QString& app, const QDateTime& released, const QString& archive,
                         const QString& tree) const
{
    WriteFileBytes(archive + QStringLiteral(".sig"), Sign(app, released, archive, tree));
}

} // namespace vorq::test
