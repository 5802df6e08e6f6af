// vorq-sign: the publisher's tool that makes a key pair and signs an update
// archive (it lists and hashes the packed folder itself).
//
//   vorq-sign keygen --public FILE --secret FILE
//   vorq-sign sign --key SECRET --app APP --archive ARCHIVE --tree DIR
//                  [--released YYYY-MM-DDTHH:MM:SSZ] [--out FILE]
//   vorq-sign verify --sig FILE --archive ARCHIVE [--tree DIR] [--public FILE]

#include "update_manifest.h"
#include "update_signature.h"
#include "vorq_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QSaveFile>

#include <cstdio>

using namespace vorq;

namespace {

// Exit code 2 marks misuse, apart from the 1 that main returns for a failed operation.
int Usage()
{
    std::fprintf(stderr,
                 "usage:\n"
                 "  vorq-sign keygen --public FILE --secret FILE\n"
                 "  vorq-sign sign --key SECRET --app APP --archive ARCHIVE --tree DIR\n"
                 "                 [--released YYYY-MM-DDTHH:MM:SSZ] [--out FILE]\n"
                 "  vorq-sign verify --sig FILE --archive ARCHIVE [--tree DIR] [--public FILE]\n");
    return 2;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVorqError(QStringLiteral("Nie można odczytać pliku: ") + path);
    return file.readAll();
}

// The exists check gives a clear message; NewOnly still makes the open fail if the file appears in
// between. The permissions apply at creation, so keygen writes the secret key owner-only and the
// public key readable by all.
void WriteNew(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    if (QFile::exists(path))
        throw EVorqError(QStringLiteral("Plik już istnieje: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw EVorqError(QStringLiteral("Nie można zapisać pliku: ") + path);
}

// QSaveFile writes to a temporary file and renames it on commit, so an existing signature is
// either kept or replaced by a complete one.
void WriteReplacing(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EVorqError(QStringLiteral("Nie można zapisać pliku: ") + path);
}

// Milliseconds are dropped, so the time holds whole seconds as the --released format does; e.g. a
// time ending in .250 gets addMSecs(-250). Times given with an offset are converted to UTC first.
QDateTime ParseReleased(const QString& text)
{
    if (text.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return now.addMSecs(-now.time().msec());
    }
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        throw EVorqError(QStringLiteral("Nieprawidłowy czas wydania: ") + text);
    time = time.toUTC();
    return time.addMSecs(-time.time().msec());
}

int Run(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return Usage();
    const QString command = arguments[1];
    QMap<QString, QString> options;
    // Options come in "--name value" pairs; a trailing name without a value, e.g. "--app" as the
    // last argument, gives the usage text. A repeated option keeps its last value, and unknown
    // names are stored but never read.
    for (int i = 2; i < arguments.size(); i += 2) {
        if (!arguments[i].startsWith(QLatin1String("--")) || i + 1 >= arguments.size())
            return Usage();
        options[arguments[i].mid(2)] = arguments[i + 1];
    }
    // A missing option and an empty value both raise, so "--app ''" is refused.
    auto need = [&](const char* name) {
        const QString value = options.value(QLatin1String(name));
        if (value.isEmpty())
            throw EVorqError(QStringLiteral("Brak opcji --") + QLatin1String(name));
        return value;
    };
    if (command == QLatin1String("keygen")) {
        const TSigningKeyPair keys = GenerateSigningKeyPair();
        WriteNew(need("secret"), SecretKeyToText(keys.SecretKey), QFile::ReadOwner | QFile::WriteOwner);
        WriteNew(need("public"), PublicKeyToText(keys.PublicKey),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        std::printf("%s", PublicKeyToText(keys.PublicKey).constData());
        return 0;
    }
    if (command == QLatin1String("sign")) {
        TSigningKeyPair keys;
        keys.SecretKey = SecretKeyFromText(ReadAll(need("key")));
        const QString archive = need("archive");
        const TUpdateManifest manifest =
            MakeUpdateManifest(need("app"), ParseReleased(options.value("released")), archive, need("tree"));
        // Without --out, the signature goes beside the archive as ARCHIVE.sig.
        const QString out = options.value("out", archive + QStringLiteral(".sig"));
        WriteReplacing(out, SignUpdateManifest(manifest, keys));
        std::printf("%s: %zu files, %zu folders\n", out.toUtf8().constData(), manifest.Files.size(),
                    manifest.Folders.size());
        return 0;
    }
    if (command == QLatin1String("verify")) {
        TTrustedKeys keys;
        // With --public, only that key is trusted; otherwise the default set from
        // TTrustedKeys::Load is used.
        if (options.contains("public"))
            keys.Add(PublicKeyFromText(ReadAll(options.value("public"))));
        else
            keys = TTrustedKeys::Load();
        const TUpdateManifest manifest = VerifyUpdateSignature(ReadAll(need("sig")), keys);
        CheckArchiveAgainstManifest(manifest, need("archive"));
        if (options.contains("tree"))
            CheckTreeAgainstManifest(manifest, options.value("tree"));
        std::printf("OK %s %s\n", manifest.App.toUtf8().constData(),
                    manifest.Released.toString(Qt::ISODate).toUtf8().constData());
        return 0;
    }
    return Usage();
}

} // namespace

// Exits with 0 on success, 1 when an EVorqError reaches here after its message is printed, and 2
// for usage.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    try {
        return Run(application.arguments());
    } catch (const EVorqError& error) {
        std::fprintf(stderr, "%s\n", error.Message().toUtf8().constData());
        return 1;
    }
}
