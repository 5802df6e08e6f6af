/*
 * Loads the 7-Zip shared library with dlopen, binds its exported functions into Exports, and
 * refuses libraries that lack required exports or report an interface layout other than 0. Other
 * code goes through this object to create the 7z archive reader and to allocate, measure, free and
 * clear the library's strings and property values, so each allocation is released by the same
 * library. The object must outlive every archive object it has created.
 */
#include "sevenzip_library.h"

#include "sevenzip_abi.h"

#include <dlfcn.h>

namespace vorq {

using namespace sevenzip_abi;

// Function pointers looked up in the loaded library; GetModuleProp may stay null, and the
// constructor then refuses the library.
struct SevenZipLibrary::Exports {
    CreateObjectFunc CreateObject = nullptr;
    GetNumberOfFormatsFunc GetNumberOfFormats = nullptr;
    GetModulePropFunc GetModuleProp = nullptr;
    SysAllocStringLenFunc SysAllocStringLen = nullptr;
    SysFreeStringFunc SysFreeString = nullptr;
    SysStringLenFunc SysStringLen = nullptr;
    VariantClearFunc VariantClear = nullptr;
};

namespace {

// The library calls its own string and variant helpers through the PLT;
// they must bind to the library, not to a same-named function of the host.
const char* const kOwnHelpers[] = {"SysAllocString",   "SysAllocStringLen", "SysFreeString", "SysStringLen",
                                   "SysStringByteLen", "VariantClear",      "VariantCopy"};

int OpenFlags()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer runtime refuses RTLD_DEEPBIND; the host-symbol check
    // below guards against interposition instead.
    return RTLD_NOW | RTLD_LOCAL;
#else
    // RTLD_DEEPBIND makes the library resolve its own symbols before those of the host program.
    return RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
}

template <typename F> F Symbol(void* handle, const char* name)
{
    // Returns null when the symbol is absent; the constructor checks the required ones.
    return reinterpret_cast<F>(::dlsym(handle, name));
}

} // namespace

QString SevenZipLibrary::DefaultPath()
{
    return QStringLiteral("/usr/lib/p7zip/7z.so");
}

SevenZipLibrary::SevenZipLibrary(const QString& path) : FPath(path), FExports(std::make_unique<Exports>())
{
    // Refuses to load when any of these names already resolves in the global scope, because the
    // library could then bind to that definition instead of its own.
    for (const char* name : kOwnHelpers)
        if (::dlsym(RTLD_DEFAULT, name))
            throw EVorqError(QStringLiteral("Program definiuje funkcję biblioteki 7-Zip: %1").arg(QLatin1String(name)));

    ::dlerror();
    // dlerror was cleared just before, so the message read after a failure belongs to this dlopen.
    FHandle = ::dlopen(path.toLocal8Bit().constData(), OpenFlags());
    if (!FHandle) {
        const char* detail = ::dlerror();
        throw EVorqError(QStringLiteral("Nie można załadować biblioteki 7-Zip: %1")
                             .arg(QString::fromLocal8Bit(detail ? detail : "")));
    }
    Exports& e = *FExports;
    e.CreateObject = Symbol<CreateObjectFunc>(FHandle, "CreateObject");
    e.GetNumberOfFormats = Symbol<GetNumberOfFormatsFunc>(FHandle, "GetNumberOfFormats");
    e.GetModuleProp = Symbol<GetModulePropFunc>(FHandle, "GetModuleProp");
    e.SysAllocStringLen = Symbol<SysAllocStringLenFunc>(FHandle, "SysAllocStringLen");
    e.SysFreeString = Symbol<SysFreeStringFunc>(FHandle, "SysFreeString");
    e.SysStringLen = Symbol<SysStringLenFunc>(FHandle, "SysStringLen");
    e.VariantClear = Symbol<VariantClearFunc>(FHandle, "VariantClear");
    // The destructor does not run when the constructor throws, so the handle is closed here by
    // hand before each throw.
    if (!e.CreateObject || !e.GetNumberOfFormats || !e.SysAllocStringLen || !e.SysFreeString || !e.SysStringLen ||
        !e.VariantClear) {
        ::dlclose(FHandle);
        throw EVorqError(QStringLiteral("Biblioteka 7-Zip nie ma wymaganych funkcji: %1").arg(path));
    }

    // Interface layout: 0 = IUnknown without a virtual destructor (the layout
    // declared here); a library without GetModuleProp has the destructor.
    UInt32 layout = 1;
    // Without GetModuleProp, layout stays 1 and the library is refused below. Property 0 gives the
    // layout; property 1, when it is a 32-bit value, gives the version kept in FVersion.
    if (e.GetModuleProp) {
        PROPVARIANT value{};
        if (e.GetModuleProp(0, &value) == S_OK_ && value.vt == VT_UI4_)
            layout = value.ulVal;
        e.VariantClear(&value);
        PROPVARIANT version{};
        if (e.GetModuleProp(1, &version) == S_OK_ && version.vt == VT_UI4_)
            FVersion = version.ulVal;
        e.VariantClear(&version);
    }
    if (layout != 0) {
        ::dlclose(FHandle);
        throw EVorqError(QStringLiteral("Nieobsługiwana wersja biblioteki 7-Zip: %1").arg(path));
    }
}

SevenZipLibrary::~SevenZipLibrary()
{
    if (FHandle)
        ::dlclose(FHandle);
}

// The caller owns the returned reference and must Release it; a failure raises instead of
// returning null.
IInArchive* SevenZipLibrary::CreateInArchive() const
{
    void* out = nullptr;
    if (FExports->CreateObject(&CLSID_Format7z_, &IID_IInArchive_, &out) != S_OK_ || !out)
        throw EVorqError(QStringLiteral("Biblioteka 7-Zip nie obsługuje archiwów 7z: %1").arg(FPath));
    return static_cast<IInArchive*>(out);
}

wchar_t* SevenZipLibrary::AllocString(const std::u16string& text) const
{
    // Each UTF-16 unit is widened to one wchar_t, and surrogate pairs stay as two units.
    std::wstring wide(text.begin(), text.end()); // UTF-16 code units, one per wchar_t
    return FExports->SysAllocStringLen(wide.data(), UInt32(wide.size()));
}

void SevenZipLibrary::FreeString(wchar_t* text) const
{
    FExports->SysFreeString(text);
}

unsigned SevenZipLibrary::StringLength(wchar_t* text) const
{
    return FExports->SysStringLen(text);
}

void SevenZipLibrary::ClearVariant(PROPVARIANT& value) const
{
    FExports->VariantClear(&value);
}

} // namespace vorq
