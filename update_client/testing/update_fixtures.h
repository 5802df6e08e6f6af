#pragma once
// Test fixtures of the update sequence: file trees, password-protected 7z
// archives made with the 7z command (the password goes through its standard
// input), and a publisher that signs them.

#include "update_signature.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vorq::test {

using TFileList = QList<QPair<QString, QByteArray>>;

// Writes each relative path below folder. Raises std::runtime_error.
void WriteTree(const QString& folder, const TFileList& files);
void WriteFileBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadFileBytes(const QString& path);

// Packs the given entries of folder (all when empty) into archive.
void MakeSevenZip(const QString& folder, const QString& archive, const QString& password,
                  const QStringList& options = {"-mhe=on"}, const QStringList& entries = {});

class TPublisher {
public:
    TPublisher();
    TTrustedKeys Trusted() const;
    // A folder of trusted keys for the service (mode 0755, key file 0644).
    void WriteKeyFolder(const QString& folder) const;
    // The signature file of archive, whose contents are the files of tree.
    QByteArray Sign(const QString& app, const QDateTime& released, const QString& archive, const QString& tree) const;
    // Signs and writes <archive>.sig.
    void Publish(const QString& app, const QDateTime& released, const QString& archive, const QString& tree) const;

private:
    TSigningKeyPair FKeys;
};

} // namespace vorq::test
