#pragma once
// Settings storage: named sections of named keys whose values are kept as
// text (integers in decimal, Booleans "1"/"0", floats in the general float
// text with the user's decimal separator, dates as YYYYMMDD). A missing
// section or key is never an error: every typed read takes its caller's
// default. While Enabled is off, writes are dropped and typed reads give the
// default; what else each storage still does is its own (see below).

#include "vorq_object.h"
#include "vorq_string_list.h"

#include "date_time.h"
#include "ini_file.h"

#include <QString>

#include <memory>

namespace vorq {

class TVorqStoragePrototyp : public TObject {
public:
    TVorqStoragePrototyp();
    ~TVorqStoragePrototyp() override;
    VORQ_CLASS_NAME(TVorqStoragePrototyp)

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled) { FEnabled = enabled; }

    virtual void EraseSection(const QString& ASecName) = 0;
    virtual bool SectionExists(const QString& ASecName) const = 0;
    // Key names of the section, in file or write order.
    virtual void ReadSection(const QString& ASecName, TStringList& AStrings) const = 0;
    // The section's lines of key, "=" and value, in order.
    virtual void ReadSectionValues(const QString& ASecName, TStringList& AStrings) const = 0;
    virtual void DeleteKey(const QString& ASecName, const QString& AKeyName) = 0;
    virtual void WriteInteger(const QString& ASecName, const QString& AKeyName, int AValue) = 0;
    virtual void WriteString(const QString& ASecName, const QString& AKeyName, const QString& AValue) = 0;
    virtual void WriteBool(const QString& ASecName, const QString& AKeyName, bool AValue) = 0;
    virtual void WriteFloat(const QString& ASecName, const QString& AKeyName, double AValue) = 0;
    virtual void WriteDate(const QString& ASecName, const QString& AKeyName, TDateTime AValue) = 0;
    virtual int ReadInteger(const QString& ASecName, const QString& AKeyName, int ADefaultValue) const = 0;
    virtual QString ReadString(const QString& ASecName, const QString& AKeyName,
                               const QString& ADefaultValue) const = 0;
    virtual bool ReadBool(const QString& ASecName, const QString& AKeyName, bool ADefaultValue) const = 0;
    virtual double ReadFloat(const QString& ASecName, const QString& AKeyName, double ADefaultValue) const = 0;
    virtual TDateTime ReadDate(const QString& ASecName, const QString& AKeyName, TDateTime ADefaultValue) const = 0;

private:
    bool FEnabled = true;
};

// A class reference: makes a new storage of one class with its no-argument
// constructor.
using TVorqStoragePrototypClass = std::unique_ptr<TVorqStoragePrototyp> (*)();

template <class T> std::unique_ptr<TVorqStoragePrototyp> CreateStorageOf()
{
    return std::make_unique<T>();
}

template <class T> constexpr TVorqStoragePrototypClass StorageClassOf()
{
    return &CreateStorageOf<T>;
}

// Values in an ini file, read and written on every call (no cache); names
// compare without regard to case. Constructing never creates the file: the
// first write does. A refused write raises "Unable to write to <path>".
// Disabled, it still deletes keys and still lists sections from the file.
class TVorqIniStorage : public TVorqStoragePrototyp {
public:
    // The library's settings file: ConfIniFileName ("STAINI.INI") in the
    // user's settings folder of the environment object, which the first write
    // makes private to the user.
    TVorqIniStorage();
    explicit TVorqIniStorage(const QString& AIniFilePath);
    // The given file in a folder that the first write makes, private to the user.
    TVorqIniStorage(const QString& AIniFilePath, const QString& APrivateFolder);
    static std::unique_ptr<TVorqIniStorage> CreateNamed(const QString& AIniFilePath);
    ~TVorqIniStorage() override;
    VORQ_CLASS_NAME(TVorqIniStorage)

    QString FileName() const { return FIniFile.FileName(); }

    void EraseSection(const QString& ASecName) override;
    bool SectionExists(const QString& ASecName) const override;
    void ReadSection(const QString& ASecName, TStringList& AStrings) const override;
    void ReadSectionValues(const QString& ASecName, TStringList& AStrings) const override;
    void DeleteKey(const QString& ASecName, const QString& AKeyName) override;
    void WriteInteger(const QString& ASecName, const QString& AKeyName, int AValue) override;
    void WriteString(const QString& ASecName, const QString& AKeyName, const QString& AValue) override;
    void WriteBool(const QString& ASecName, const QString& AKeyName, bool AValue) override;
    void WriteFloat(const QString& ASecName, const QString& AKeyName, double AValue) override;
    void WriteDate(const QString& ASecName, const QString& AKeyName, TDateTime AValue) override;
    int ReadInteger(const QString& ASecName, const QString& AKeyName, int ADefaultValue) const override;
    QString ReadString(const QString& ASecName, const QString& AKeyName, const QString& ADefaultValue) const override;
    bool ReadBool(const QString& ASecName, const QString& AKeyName, bool ADefaultValue) const override;
    double ReadFloat(const QString& ASecName, const QString& AKeyName, double ADefaultValue) const override;
    TDateTime ReadDate(const QString& ASecName, const QString& AKeyName, TDateTime ADefaultValue) const override;

private:
    void PrepareWrite();

    QString FPrivateFolder; // made before the first write, when set; set before FIniFile
    IniFile FIniFile;
};

// Values in memory: sections in order of first writing, each a list of lines
// key "=" value; names compare without regard to case. A section exists from
// its first write until it is erased, even with no keys left. A key holding
// "=" cannot be stored and raises "Unable to write to TVorqMemStorage".
// Disabled, it does nothing but answer SectionExists.
class TVorqMemStorage : public TVorqStoragePrototyp {
public:
    TVorqMemStorage();
    ~TVorqMemStorage() override;
    VORQ_CLASS_NAME(TVorqMemStorage)

    // Removes every section, from the last to the first.
    void Clear();

    void EraseSection(const QString& ASecName) override;
    bool SectionExists(const QString& ASecName) const override;
    // Appends the names to what AStrings holds; a missing section leaves it untouched.
    void ReadSection(const QString& ASecName, TStringList& AStrings) const override;
    // Replaces AStrings with the section's lines; a missing section leaves it untouched.
    void ReadSectionValues(const QString& ASecName, TStringList& AStrings) const override;
    void DeleteKey(const QString& ASecName, const QString& AKeyName) override;
    void WriteInteger(const QString& ASecName, const QString& AKeyName, int AValue) override;
    void WriteString(const QString& ASecName, const QString& AKeyName, const QString& AValue) override;
    void WriteBool(const QString& ASecName, const QString& AKeyName, bool AValue) override;
    void WriteFloat(const QString& ASecName, const QString& AKeyName, double AValue) override;
    void WriteDate(const QString& ASecName, const QString& AKeyName, TDateTime AValue) override;
    int ReadInteger(const QString& ASecName, const QString& AKeyName, int ADefaultValue) const override;
    QString ReadString(const QString& ASecName, const QString& AKeyName, const QString& ADefaultValue) const override;
    bool ReadBool(const QString& ASecName, const QString& AKeyName, bool ADefaultValue) const override;
    double ReadFloat(const QString& ASecName, const QString& AKeyName, double ADefaultValue) const override;
    TDateTime ReadDate(const QString& ASecName, const QString& AKeyName, TDateTime ADefaultValue) const override;

private:
    TStringList* SectionLines(const QString& ASecName) const;
    int FindLine(const TStringList& lines, const QString& AKeyName) const;
    bool ReadValue(const QString& ASecName, const QString& AKeyName, QString& value) const;
    void WriteValue(const QString& ASecName, const QString& AKeyName, const QString& value);

    TObjStringList FSections; // section names, each with its owned list of lines
};

} // namespace vorq
