#pragma once
// Loader of the 7-Zip library (7z.so) with dlopen. The library is refused
// unless it has the exports this loader needs and the interface layout it
// was built for.

#include "vorq_error.h"

#include <QString>

#include <memory>
#include <string>

namespace vorq {

namespace sevenzip_abi {
struct IInArchive;
struct PROPVARIANT;
} // namespace sevenzip_abi

class SevenZipLibrary {
public:
    static QString DefaultPath();

    explicit SevenZipLibrary(const QString& path = DefaultPath()); // raises
    ~SevenZipLibrary();
    SevenZipLibrary(const SevenZipLibrary&) = delete;
    SevenZipLibrary& operator=(const SevenZipLibrary&) = delete;

    const QString& Path() const { return FPath; }
    quint32 Version() const { return FVersion; } // e.g. 0x001A0002 for 26.02

    // A new 7z archive handler with one reference held by the caller.
    sevenzip_abi::IInArchive* CreateInArchive() const;
    // A string the library may free: it frees the password it asks for.
    wchar_t* AllocString(const std::u16string& text) const;
    void FreeString(wchar_t* text) const;
    unsigned StringLength(wchar_t* text) const;
    void ClearVariant(sevenzip_abi::PROPVARIANT& value) const;

private:
    struct Exports;
    QString FPath;
    void* FHandle = nullptr;
    std::unique_ptr<Exports> FExports;
    quint32 FVersion = 0;
};

} // namespace vorq
