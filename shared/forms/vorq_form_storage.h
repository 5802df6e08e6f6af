#pragma once
// A form's own settings section: which storage the form uses, typed reads and
// writes in the section, the form's placement (bounds and window state), and
// the layout storage on "FORMSTOR.INI" whose READ_ENABLED flag can suppress
// one restore of the layouts of a form's header views and main windows.

#include "vorq_storage.h"

#include <QString>

#include <memory>

class QHeaderView;
class QMainWindow;

namespace vorq {

class TForm;

class TVorqStorageCtrls : public TVorqIniStorage {
public:
    // The library's settings file; ReadEnabled starts true.
    TVorqStorageCtrls();
    // The given file; ReadEnabled starts false until the form storage sets it.
    explicit TVorqStorageCtrls(const QString& AIniFilePath);
    // The given file in a folder that the first write makes, private to the user.
    TVorqStorageCtrls(const QString& AIniFilePath, const QString& APrivateFolder);
    static std::unique_ptr<TVorqStorageCtrls> CreateNamed(const QString& AIniFilePath);
    VORQ_CLASS_NAME(TVorqStorageCtrls)

    bool ReadEnabled = false;

    // The column layout of a header view under its section's key "<name>.Header".
    void SaveTreeCols(const QHeaderView& ATree, const QString& ASection);
    void RestoreTreeCols(QHeaderView& ATree, const QString& ASection);
    // The bars and docks of a main window under "<name>.State".
    void SaveBarManager(const QMainWindow& ABarManager, const QString& ASection);
    void RestoreBarManager(QMainWindow& ABarManager, const QString& ASection);
};

class TVorqFormStorage : public TObject {
public:
    // Without a storage class, the storage comes from the environment's hook
    // first and else is the library's ini storage, made on first use.
    TVorqFormStorage(TForm* AForm, TVorqStoragePrototypClass AStorageClass = nullptr);
    ~TVorqFormStorage() override;
    VORQ_CLASS_NAME(TVorqFormStorage)

    bool UseEnvironmentStorage = true;

    TForm* Forma() const { return FForma; }
    TVorqStoragePrototyp* Storage();
    TVorqStorageCtrls* IniStorage();
    virtual QString SectionId() const;
    void SetSectionId(const QString& id) { FSectionId = id; }
    const QString& SectionIdSet() const { return FSectionId; }

    void WriteInteger(const QString& AKeyName, int AValue);
    void WriteString(const QString& AKeyName, const QString& AValue);
    void WriteBool(const QString& AKeyName, bool AValue);
    void WriteDate(const QString& AKeyName, TDateTime AValue);
    void WriteFloat(const QString& AKeyName, double AValue);
    int ReadInteger(const QString& AKeyName, int ADefaultValue);
    QString ReadString(const QString& AKeyName, const QString& ADefaultValue);
    bool ReadBool(const QString& AKeyName, bool ADefaultValue);
    TDateTime ReadDate(const QString& AKeyName, TDateTime ADefaultValue);
    double ReadFloat(const QString& AKeyName, double ADefaultValue);

    // Never fails outward.
    void SavePlacement();
    // Passes the storage's errors on.
    void RestorePlacement();
    void EraseStorageInfo();

    // A class name without its C++ namespace: "vorq::TFrmMain" gives "TFrmMain".
    static QString BareClassName(const char* className);
    // The bare name of the object's own class, also when it has no meta-object of its own.
    static QString OwnClassName(const QObject* object);

private:
    TForm* FForma;
    QString FSectionId;
    std::unique_ptr<TVorqStoragePrototyp> FStorage;
    std::unique_ptr<TVorqStorageCtrls> FIniStorage;
};

} // namespace vorq
