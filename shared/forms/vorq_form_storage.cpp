/*
 * Keeps a form's settings in one section, named by a set id or else by the form's C++ class.
 * TVorqFormStorage picks the storage: a class given at construction, or the environment's
 * OnGetFormStorage hook, or else an ini storage made on first use. It forwards typed reads and
 * writes with SectionId() as the section, and SavePlacement and RestorePlacement build on them.
 * IniStorage() opens a separate layout file in the user's settings folder as a TVorqStorageCtrls,
 * which keeps header and main-window states as hex text. Its READ_ENABLED flag is set false by
 * EraseStorageInfo and turned back to true on the next read.
 */
#include "vorq_form_storage.h"

#include "vorq_error.h"
#include "vorq_form_layer.h"
#include "vorq_general_tools.h"
#include "vorq_system.h"

#include <QHeaderView>
#include <QMainWindow>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace vorq {

namespace {

// Returns the global environment when it is set, else a default-constructed one kept for the
// program's life, so callers read its fields without a null check.
const TVorqEnvironment& Environment()
{
    static const TVorqEnvironment fallback;
    return VorqEnvironment ? *VorqEnvironment : fallback;
}

// Builds a widget's layout key from its objectName and the suffix: a header named "grid" with
// ".Header" gives "grid.Header".
QString LayoutKey(const QObject& object, const char* suffix)
{
    return object.objectName() + QLatin1String(suffix);
}

} // namespace

// ---- TVorqStorageCtrls ----

TVorqStorageCtrls::TVorqStorageCtrls() : ReadEnabled(true) {}

// Unlike the default constructor, this leaves ReadEnabled at false, so the restore methods do
// nothing until IniStorage sets it from READ_ENABLED.
TVorqStorageCtrls::TVorqStorageCtrls(const QString& AIniFilePath) : TVorqIniStorage(AIniFilePath) {}

TVorqStorageCtrls::TVorqStorageCtrls(const QString& AIniFilePath, const QString& APrivateFolder)
    : TVorqIniStorage(AIniFilePath, APrivateFolder)
{}

std::unique_ptr<TVorqStorageCtrls> TVorqStorageCtrls::CreateNamed(const QString& AIniFilePath)
{
    return std::make_unique<TVorqStorageCtrls>(AIniFilePath);
}

void TVorqStorageCtrls::SaveTreeCols(const QHeaderView& ATree, const QString& ASection)
{
    // Hex text keeps the binary state from saveState() intact in a string value.
    if (Enabled())
        WriteString(ASection, LayoutKey(ATree, ".Header"), QString::fromLatin1(ATree.saveState().toHex()));
}

void TVorqStorageCtrls::RestoreTreeCols(QHeaderView& ATree, const QString& ASection)
{
    // A restore needs both an enabled storage and ReadEnabled, and an absent or empty value leaves
    // the header untouched.
    if (!Enabled() || !ReadEnabled)
        return;
    const QString text = ReadString(ASection, LayoutKey(ATree, ".Header"), QString());
    if (!text.isEmpty())
        ATree.restoreState(QByteArray::fromHex(text.toLatin1()));
}

void TVorqStorageCtrls::SaveBarManager(const QMainWindow& ABarManager, const QString& ASection)
{
    if (Enabled())
        WriteString(ASection, LayoutKey(ABarManager, ".State"), QString::fromLatin1(ABarManager.saveState().toHex()));
}

void TVorqStorageCtrls::RestoreBarManager(QMainWindow& ABarManager, const QString& ASection)
{
    // Same rules as the header restore: both flags must be on, and an empty value changes nothing.
    if (!Enabled() || !ReadEnabled)
        return;
    const QString text = ReadString(ASection, LayoutKey(ABarManager, ".State"), QString());
    if (!text.isEmpty())
        ABarManager.restoreState(QByteArray::fromHex(text.toLatin1()));
}

// ---- TVorqFormStorage ----

TVorqFormStorage::TVorqFormStorage(TForm* AForm, TVorqStoragePrototypClass AStorageClass) : FForma(AForm)
{
    // A given storage class is made at once and switches off the environment hook, so Storage()
    // never asks OnGetFormStorage for this form.
    if (AStorageClass) {
        FStorage = AStorageClass();
        UseEnvironmentStorage = false;
    }
}

TVorqFormStorage::~TVorqFormStorage()
{
    FIniStorage.reset();
    FStorage.reset();
}

QString TVorqFormStorage::BareClassName(const char* className)
{
    const QString name = QString::fromLatin1(className);
    // The text after the last colon is kept, so nested namespaces such as "a::b::TX" also give
    // "TX".
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

QString TVorqFormStorage::OwnClassName(const QObject* object)
{
    // A class without a meta-object of its own answers its base's name: the
    // C++ type's name keeps two such classes of one base apart.
    const char* mangled = typeid(*object).name();
    // __cxa_demangle allocates its result with malloc, hence std::free; on a nonzero status the
    // raw mangled name is used instead.
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const qsizetype args = name.indexOf(u'<');
    // The last colon is searched only before the template arguments, so "ns::TBox<ns::TItem>"
    // gives "TBox<ns::TItem>" and is not cut inside them.
    const qsizetype colon = name.lastIndexOf(u':', args < 0 ? -1 : args - 1);
    if (colon >= 0)
        name = name.mid(colon + 1);
    // An empty name falls back to the Qt meta-object's class name.
    return name.isEmpty() ? BareClassName(object->metaObject()->className()) : name;
}

QString TVorqFormStorage::SectionId() const
{
    // An id set by SetSectionId wins; without one and without a form the section is empty.
    if (!FSectionId.isEmpty())
        return FSectionId;
    return FForma ? OwnClassName(FForma) : QString();
}

TVorqStoragePrototyp* TVorqFormStorage::Storage()
{
    const TVorqEnvironment& env = Environment();
    // The hook is asked on every call. A null answer falls through to the form's own storage, and
    // an object of another class raises EVorqError naming that class.
    if (UseEnvironmentStorage && env.OnGetFormStorage) {
        if (TObject* given = env.OnGetFormStorage(this)) {
            if (auto* storage = dynamic_cast<TVorqStoragePrototyp*>(given))
                return storage;
            throw EVorqError(QStringLiteral("VorqEnvironment.OnGetFormStorage - zadano obiekt nieprawidłowej klasy:") +
                             given->ClassName());
        }
    }
    if (!FStorage)
        FStorage = std::make_unique<TVorqIniStorage>();
    return FStorage.get();
}

TVorqStorageCtrls* TVorqFormStorage::IniStorage()
{
    // Made once per form storage, so READ_ENABLED is read only when this object first opens the
    // file.
    if (!FIniStorage) {
        const QString folder = Environment().UserSettingsDir;
        // The layouts' file lives in the user's settings folder, made on the first write.
        FIniStorage = std::make_unique<TVorqStorageCtrls>(
            BuildFilePath(folder, QStringLiteral("FORMSTOR.INI"), QString()), folder);
        if (FIniStorage->Enabled()) {
            const QString section = SectionId();
            FIniStorage->ReadEnabled = FIniStorage->ReadBool(section, QStringLiteral("READ_ENABLED"), true);
            // A false flag is written straight back as true: only this storage object skips its
            // restores, and the next one made reads true.
            if (!FIniStorage->ReadEnabled) {
                FIniStorage->WriteBool(section, QStringLiteral("READ_ENABLED"), true);
            }
        }
    }
    return FIniStorage.get();
}

void TVorqFormStorage::WriteInteger(const QString& AKeyName, int AValue)
{
    // Each typed accessor resolves the storage and the section again on every call, so a new
    // section id or hook answer applies from the next access.
    Storage()->WriteInteger(SectionId(), AKeyName, AValue);
}

void TVorqFormStorage::WriteString(const QString& AKeyName, const QString& AValue)
{
    Storage()->WriteString(SectionId(), AKeyName, AValue);
}

void TVorqFormStorage::WriteBool(const QString& AKeyName, bool AValue)
{
    Storage()->WriteBool(SectionId(), AKeyName, AValue);
}

void TVorqFormStorage::WriteDate(const QString& AKeyName, TDateTime AValue)
{
    Storage()->WriteDate(SectionId(), AKeyName, AValue);
}

void TVorqFormStorage::WriteFloat(const QString& AKeyName, double AValue)
{
    Storage()->WriteFloat(SectionId(), AKeyName, AValue);
}

int TVorqFormStorage::ReadInteger(const QString& AKeyName, int ADefaultValue)
{
    return Storage()->ReadInteger(SectionId(), AKeyName, ADefaultValue);
}

QString TVorqFormStorage::ReadString(const QString& AKeyName, const QString& ADefaultValue)
{
    return Storage()->ReadString(SectionId(), AKeyName, ADefaultValue);
}

bool TVorqFormStorage::ReadBool(const QString& AKeyName, bool ADefaultValue)
{
    return Storage()->ReadBool(SectionId(), AKeyName, ADefaultValue);
}

TDateTime TVorqFormStorage::ReadDate(const QString& AKeyName, TDateTime ADefaultValue)
{
    return Storage()->ReadDate(SectionId(), AKeyName, ADefaultValue);
}

double TVorqFormStorage::ReadFloat(const QString& AKeyName, double ADefaultValue)
{
    return Storage()->ReadFloat(SectionId(), AKeyName, ADefaultValue);
}

void TVorqFormStorage::SavePlacement()
{
    try {
        // Bounds are written only in the normal state, so a maximized or minimized form keeps its
        // last normal bounds on record; the state itself is written every time.
        if (FForma->WindowState() == TWindowState::wsNormal) {
            WriteInteger(QStringLiteral("TOP"), FForma->Top());
            WriteInteger(QStringLiteral("LEFT"), FForma->Left());
            WriteInteger(QStringLiteral("WIDTH"), FForma->Width());
            WriteInteger(QStringLiteral("HEIGHT"), FForma->Height());
        }
        WriteInteger(QStringLiteral("WINDOWSTATE"), int(FForma->WindowState()));
    } catch (const std::exception& e) {
        // A std::exception is logged with the section's name and goes no further.
        qCWarning(lcVorqForms) << "placement of" << SectionId() << "not saved:" << e.what();
    }
}

void TVorqFormStorage::RestorePlacement()
{
    // Each stored bound defaults to the current one, so a missing key leaves that bound as it is.
    FForma->SetTop(ReadInteger(QStringLiteral("TOP"), FForma->Top()));
    FForma->SetLeft(ReadInteger(QStringLiteral("LEFT"), FForma->Left()));
    FForma->SetWidth(ReadInteger(QStringLiteral("WIDTH"), FForma->Width()));
    FForma->SetHeight(ReadInteger(QStringLiteral("HEIGHT"), FForma->Height()));
    // Without a main form the stored state is always applied.
    if (TForm* main = TForm::MainForm()) {
        for (int i = 0; i < main->MDIChildCount(); ++i)
            if (main->MDIChildren(i) != FForma)
                return; // another MDI child is open: the window state stays
    }
    const int state = ReadInteger(QStringLiteral("WINDOWSTATE"), int(FForma->WindowState()));
    // Only 0 to 2 are taken as a TWindowState; any other stored number, such as 7, is logged and
    // the current state stays.
    if (state >= 0 && state <= 2)
        FForma->SetWindowState(TWindowState(state));
    else
        qCWarning(lcVorqForms) << "stored window state" << state << "of" << SectionId() << "ignored";
}

void TVorqFormStorage::EraseStorageInfo()
{
    // The form's section is erased in its main storage; the layout flag is touched only if this
    // form already opened its layout storage.
    Storage()->EraseSection(SectionId());
    if (FIniStorage) {
        // The settings folder is made first because the layout file lives in it; READ_ENABLED
        // false then makes the next layout storage skip its restores.
        TVorqEnvironment::MakeUserSettingsDir(Environment().UserSettingsDir);
        FIniStorage->WriteBool(SectionId(), QStringLiteral("READ_ENABLED"), false);
    }
}

} // namespace vorq
