/*
 * Implements the settings storage twice over a shared set of typed read and write calls. One
 * version is backed by an INI file, and the other is an in-memory map of sections to "key=value"
 * lines. In both, Enabled() gates reads, which then return the default, and writes, which then do
 * nothing. Values are written as text: integers in decimal, booleans as "1" or "0", floats through
 * FloatToStr and dates through DateToYmd. The in-memory reads parse that text back and fall back
 * to the default when parsing fails.
 */
#include "vorq_storage.h"

#include "vorq_error.h"
#include "vorq_general_tools.h"
#include "vorq_system.h"

#include "regional_settings.h"
#include "variant.h"

namespace vorq {

namespace {

// An integer as the settings files hold it: decimal, or hexadecimal after
// "$" or "0x"; blanks around the number are allowed.
bool TextToInteger(const QString& text, int& value)
{
    // Surrounding blanks are dropped first: " 42 " reads as 42, "0x1F" and "$1F" both as 31.
    const QString t = text.trimmed();
    bool ok = false;
    // A bare "0x" or "$" is too short for the hex branches, falls through to decimal parsing and
    // fails.
    if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X'))
        value = int(t.mid(2).toUInt(&ok, 16));
    else if (t.size() > 1 && t.startsWith(u'$'))
        value = int(t.mid(1).toUInt(&ok, 16));
    else
        value = t.toInt(&ok, 10);
    return ok;
}

TDateTime DateFromText(const QString& text, TDateTime def)
{
    // A blank text, or one YmdToDate rejects, gives def.
    if (IsBlank(text))
        return def;
    TDateTime date = def;
    return YmdToDate(text, date, false) ? date : def;
}

QString BoolText(bool value)
{
    // Gives "1" or "0", the only two texts that TVorqMemStorage::ReadBool accepts.
    return VarIif(value, Variant("1"), Variant("0")).AsText();
}

QString DefaultIniPath(QString& privateFolder)
{
    const TVorqEnvironment fallback;
    // Without a global environment, a default-constructed one supplies the folder and file name.
    const TVorqEnvironment& env = VorqEnvironment ? *VorqEnvironment : fallback;
    // The settings folder is handed back through privateFolder, so writes can create it first.
    privateFolder = env.UserSettingsDir;
    return BuildFilePath(env.UserSettingsDir, env.ConfIniFileName, QString());
}

} // namespace

// ---- TVorqStoragePrototyp ----

TVorqStoragePrototyp::TVorqStoragePrototyp() = default;
TVorqStoragePrototyp::~TVorqStoragePrototyp() = default;

// ---- TVorqIniStorage ----

TVorqIniStorage::TVorqIniStorage() : FIniFile(DefaultIniPath(FPrivateFolder)) {}

TVorqIniStorage::TVorqIniStorage(const QString& AIniFilePath) : FIniFile(AIniFilePath) {}

TVorqIniStorage::TVorqIniStorage(const QString& AIniFilePath, const QString& APrivateFolder)
    : FPrivateFolder(APrivateFolder), FIniFile(AIniFilePath)
{}

std::unique_ptr<TVorqIniStorage> TVorqIniStorage::CreateNamed(const QString& AIniFilePath)
{
    // Only a path is given and no private folder, so PrepareWrite never creates a folder for this
    // storage.
    return std::make_unique<TVorqIniStorage>(AIniFilePath);
}

TVorqIniStorage::~TVorqIniStorage() = default;

void TVorqIniStorage::PrepareWrite()
{
    // Runs before every write, so the user settings folder exists before the file is written.
    if (!FPrivateFolder.isEmpty())
        TVorqEnvironment::MakeUserSettingsDir(FPrivateFolder);
}

void TVorqIniStorage::EraseSection(const QString& ASecName)
{
    if (Enabled())
        FIniFile.EraseSection(ASecName);
}

bool TVorqIniStorage::SectionExists(const QString& ASecName) const
{
    // Unlike reads and writes, this does not check Enabled.
    return FIniFile.SectionExists(ASecName);
}

void TVorqIniStorage::ReadSection(const QString& ASecName, TStringList& AStrings) const
{
    const QStringList names = FIniFile.ReadSection(ASecName);
    // Clears the output first, so the result holds only this section's key names.
    AStrings.Clear();
    AStrings.AddStringList(names);
}

void TVorqIniStorage::ReadSectionValues(const QString& ASecName, TStringList& AStrings) const
{
    const QStringList names = FIniFile.ReadSection(ASecName);
    AStrings.Clear();
    for (const QString& name : names)
        AStrings.Add(name + u'=' + FIniFile.ReadString(ASecName, name, QString()));
}

void TVorqIniStorage::DeleteKey(const QString& ASecName, const QString& AKeyName)
{
    FIniFile.DeleteKey(ASecName, AKeyName);
}

void TVorqIniStorage::WriteInteger(const QString& ASecName, const QString& AKeyName, int AValue)
{
    // Routed through WriteString, so Enabled and PrepareWrite apply to every typed write.
    WriteString(ASecName, AKeyName, QString::number(AValue));
}

void TVorqIniStorage::WriteString(const QString& ASecName, const QString& AKeyName, const QString& AValue)
{
    if (!Enabled())
        return;
    PrepareWrite();
    FIniFile.WriteString(ASecName, AKeyName, AValue);
}

void TVorqIniStorage::WriteBool(const QString& ASecName, const QString& AKeyName, bool AValue)
{
    WriteString(ASecName, AKeyName, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TVorqIniStorage::WriteFloat(const QString& ASecName, const QString& AKeyName, double AValue)
{
    WriteString(ASecName, AKeyName, FloatToStr(AValue));
}

void TVorqIniStorage::WriteDate(const QString& ASecName, const QString& AKeyName, TDateTime AValue)
{
    WriteString(ASecName, AKeyName, DateToYmd(AValue));
}

int TVorqIniStorage::ReadInteger(const QString& ASecName, const QString& AKeyName, int ADefaultValue) const
{
    return Enabled() ? FIniFile.ReadInteger(ASecName, AKeyName, ADefaultValue) : ADefaultValue;
}

QString TVorqIniStorage::ReadString(const QString& ASecName, const QString& AKeyName,
                                    const QString& ADefaultValue) const
{
    return Enabled() ? FIniFile.ReadString(ASecName, AKeyName, ADefaultValue) : ADefaultValue;
}

bool TVorqIniStorage::ReadBool(const QString& ASecName, const QString& AKeyName, bool ADefaultValue) const
{
    return Enabled() ? FIniFile.ReadBool(ASecName, AKeyName, ADefaultValue) : ADefaultValue;
}

double TVorqIniStorage::ReadFloat(const QString& ASecName, const QString& AKeyName, double ADefaultValue) const
{
    if (!Enabled())
        return ADefaultValue;
    double value = 0;
    // The raw text is read with an empty default. An empty or non-numeric value fails
    // TryStrToFloat and gives ADefaultValue.
    return TryStrToFloat(FIniFile.ReadString(ASecName, AKeyName, QString()), value) ? value : ADefaultValue;
}

TDateTime TVorqIniStorage::ReadDate(const QString& ASecName, const QString& AKeyName, TDateTime ADefaultValue) const
{
    if (!Enabled())
        return ADefaultValue;
    return DateFromText(ReadString(ASecName, AKeyName, QString()), ADefaultValue);
}

// ---- TVorqMemStorage ----

TVorqMemStorage::TVorqMemStorage() = default;

TVorqMemStorage::~TVorqMemStorage()
{
    // The destructor releases the sections through Clear.
    Clear();
}

void TVorqMemStorage::Clear()
{
    // Deletes from the end so the indices still to be visited stay valid.
    for (int i = FSections.Count() - 1; i >= 0; --i)
        FSections.DeleteObj(i);
}

// Returns null for a section never written or already erased.
TStringList* TVorqMemStorage::SectionLines(const QString& ASecName) const
{
    const int index = FSections.IndexOf(ASecName);
    return index < 0 ? nullptr : static_cast<TStringList*>(FSections.Objects(index));
}

int TVorqMemStorage::FindLine(const TStringList& lines, const QString& AKeyName) const
{
    // A linear scan. The key is the text before the first '=', compared with case ignored, and a
    // line without '=' is compared whole.
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Strings(i);
        const qsizetype at = line.indexOf(u'=');
        if (QString::compare(at < 0 ? line : line.left(at), AKeyName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TVorqMemStorage::ReadValue(const QString& ASecName, const QString& AKeyName, QString& value) const
{
    if (!Enabled())
        return false;
    const TStringList* lines = SectionLines(ASecName);
    if (!lines)
        return false;
    const int index = FindLine(*lines, AKeyName);
    if (index < 0)
        return false;
    const QString line = lines->Strings(index);
    // The value is everything after the first '=', so a value may itself contain '='.
    value = line.mid(line.indexOf(u'=') + 1);
    return true;
}

void TVorqMemStorage::WriteValue(const QString& ASecName, const QString& AKeyName, const QString& value)
{
    if (!Enabled())
        return;
    // FindLine splits at the first '=', so a key holding '=' could never be found again. Such a
    // write throws instead.
    if (AKeyName.contains(u'='))
        throw EVorqError(QStringLiteral("Unable to write to %1").arg(ClassName()));
    const QString line = AKeyName + u'=' + value;
    TStringList* lines = SectionLines(ASecName);
    // The first write to a section creates its line list, which FSections then holds.
    if (!lines) {
        auto fresh = std::make_unique<TStringList>();
        lines = fresh.get();
        FSections.AddObject(ASecName, fresh.release());
    }
    const int index = FindLine(*lines, AKeyName);
    // A new key is appended. An existing key is replaced in place, which keeps the line order.
    if (index < 0)
        lines->Add(line);
    else
        lines->SetStrings(index, line);
}

void TVorqMemStorage::EraseSection(const QString& ASecName)
{
    if (!Enabled())
        return;
    const int index = FSections.IndexOf(ASecName);
    // Removes the whole section with its lines. Erasing a section that does not exist does
    // nothing.
    if (index >= 0)
        FSections.DeleteObj(index);
}

bool TVorqMemStorage::SectionExists(const QString& ASecName) const
{
    return FSections.IndexOf(ASecName) >= 0;
}

void TVorqMemStorage::ReadSection(const QString& ASecName, TStringList& AStrings) const
{
    if (!Enabled())
        return;
    const TStringList* lines = SectionLines(ASecName);
    if (!lines)
        return;
    // Appends to AStrings without clearing it.
    for (int i = 0; i < lines->Count(); ++i)
        AStrings.Add(lines->Names(i));
}

void TVorqMemStorage::ReadSectionValues(const QString& ASecName, TStringList& AStrings) const
{
    if (!Enabled())
        return;
    const TStringList* lines = SectionLines(ASecName);
    // Copies the stored lines as they are, in their "key=value" form.
    if (lines)
        AStrings.Assign(*lines);
}

void TVorqMemStorage::DeleteKey(const QString& ASecName, const QString& AKeyName)
{
    if (!Enabled())
        return;
    TStringList* lines = SectionLines(ASecName);
    if (!lines)
        return;
    const int index = FindLine(*lines, AKeyName);
    // A missing section or key is ignored.
    if (index >= 0)
        lines->Delete(index);
}

void TVorqMemStorage::WriteInteger(const QString& ASecName, const QString& AKeyName, int AValue)
{
    WriteValue(ASecName, AKeyName, QString::number(AValue));
}

void TVorqMemStorage::WriteString(const QString& ASecName, const QString& AKeyName, const QString& AValue)
{
    WriteValue(ASecName, AKeyName, AValue);
}

void TVorqMemStorage::WriteBool(const QString& ASecName, const QString& AKeyName, bool AValue)
{
    WriteValue(ASecName, AKeyName, BoolText(AValue));
}

void TVorqMemStorage::WriteFloat(const QString& ASecName, const QString& AKeyName, double AValue)
{
    WriteValue(ASecName, AKeyName, FloatToStr(AValue));
}

void TVorqMemStorage::WriteDate(const QString& ASecName, const QString& AKeyName, TDateTime AValue)
{
    // WriteString checks Enabled again through WriteValue.
    if (Enabled())
        WriteString(ASecName, AKeyName, DateToYmd(AValue));
}

int TVorqMemStorage::ReadInteger(const QString& ASecName, const QString& AKeyName, int ADefaultValue) const
{
    QString text;
    int value = 0;
    // A missing key or unparsable text gives the default: "$10" reads as 16, "abc" as
    // ADefaultValue.
    return ReadValue(ASecName, AKeyName, text) && TextToInteger(text, value) ? value : ADefaultValue;
}

QString TVorqMemStorage::ReadString(const QString& ASecName, const QString& AKeyName,
                                    const QString& ADefaultValue) const
{
    QString text;
    return ReadValue(ASecName, AKeyName, text) ? text : ADefaultValue;
}

bool TVorqMemStorage::ReadBool(const QString& ASecName, const QString& AKeyName, bool ADefaultValue) const
{
    QString text;
    if (!ReadValue(ASecName, AKeyName, text))
        return ADefaultValue;
    // Only the exact texts "1" and "0" count. Anything else, such as "true", gives the default.
    if (text == u"1")
        return true;
    if (text == u"0")
        return false;
    return ADefaultValue;
}

double TVorqMemStorage::ReadFloat(const QString& ASecName, const QString& AKeyName, double ADefaultValue) const
{
    QString text;
    double value = 0;
    return ReadValue(ASecName, AKeyName, text) && TryStrToFloat(text, value) ? value : ADefaultValue;
}

TDateTime TVorqMemStorage::ReadDate(const QString& ASecName, const QString& AKeyName, TDateTime ADefaultValue) const
{
    // Reads with an empty default, so a missing key, or any read while disabled, arrives blank and
    // DateFromText returns ADefaultValue.
    return DateFromText(ReadString(ASecName, AKeyName, QString()), ADefaultValue);
}

} // namespace vorq
