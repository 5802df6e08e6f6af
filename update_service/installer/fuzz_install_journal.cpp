// Feeds arbitrary bytes to the recovery of an install journal left in the state folder. The file
// operations are a stand-in that touches nothing: a path starting with "f" is a file whose
// identity is "id:" and the path, one starting with "d" a folder, anything else is missing.

#include "install_journal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

class TStandInFileOps : public vorq::IUpdateFileOps {
public:
    void OpenSource(const QString&) override {}
    std::vector<vorq::TDaemonEntry> ListSource(const QString&) override { return {}; }
    void OpenDestination(const QString&) override {}
    vorq::EPathKind Kind(const QString& path) override
    {
        if (path.startsWith(QLatin1Char('f')))
            return vorq::EPathKind::File;
        return path.startsWith(QLatin1Char('d')) ? vorq::EPathKind::Folder : vorq::EPathKind::Missing;
    }
    QString Identity(const QString& path) override
    {
        return Kind(path) == vorq::EPathKind::File ? QStringLiteral("id:") + path : QString();
    }
    void SyncFolder(const QString&) override {}
    void CreateFolder(const QString&) override {}
    void RemoveFolder(const QString& folder) override { Expect(Kind(folder) == vorq::EPathKind::Folder); }
    void WriteRecord(const QString&, const std::optional<QByteArray>&) override {}
    void RenameFile(const QString& oldName, const QString& newName) override
    {
        // Only a backup the plan names is put back, over a target that was cleared first.
        Expect(Kind(oldName) == vorq::EPathKind::File);
        Expect(Kind(newName) != vorq::EPathKind::File || DeletedLast == newName);
    }
    void DeleteFile(const QString& file) override
    {
        Expect(Kind(file) != vorq::EPathKind::Missing);
        DeletedLast = file;
    }
    void CreateStage(const QString&) override { std::abort(); }
    bool RemoveStage(const QString&) override { return true; }
    void StageFile(const QString&, const QString&, const QString&, const QString&, const vorq::TManifestFile&) override
    {
        std::abort();
    }
    void MoveStaged(const QString&, const QString&, const QString&) override { std::abort(); }
    void RemoveSource(const QString&) override { std::abort(); }

private:
    static void Expect(bool condition)
    {
        if (!condition)
            std::abort();
    }
    QString DeletedLast;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir state;
    const QString journal = state.filePath(QStringLiteral("install-fuzz.journal"));
    {
        QFile file(journal);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    TStandInFileOps ops;
    // The stand-in never fails, so the record is finished and removed.
    if (vorq::TInstallJournal::RecoverAll(state.path(), ops) != 1 || QFile::exists(journal))
        std::abort();
    return 0;
}
