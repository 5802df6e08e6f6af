/*
 * Declares the 7-Zip library's interfaces, result codes, interface and class ids, property ids and
 * exported function types in the shapes the loader and archive reader call through. Each interface
 * is a pure abstract struct whose virtual functions must keep the library's order, because calls
 * go through vtable slots by position. Derived interfaces add their slots after those of their
 * base. Property values the library fills are released through its own VariantClear, which the
 * exported function types let the loader bind.
 */
#pragma once
// The binary interface of the 7-Zip library (7z.so) as this loader uses it.
// Interfaces are declared without a virtual destructor: the library reports
// that layout through GetModuleProp(0) == 0, and the loader refuses others.

#include <cstdint>

namespace vorq::sevenzip_abi {

using HRESULT = std::int32_t;
using UInt32 = std::uint32_t;
using Int32 = std::int32_t;
using UInt64 = std::uint64_t;
using Int64 = std::int64_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = wchar_t*;

// Result codes as signed 32-bit values; the unsigned literals are converted so that they compare
// equal to the codes the library returns.
constexpr HRESULT S_OK_ = 0;
constexpr HRESULT S_FALSE_ = 1;
constexpr HRESULT E_NOINTERFACE_ = HRESULT(0x80004002u);
constexpr HRESULT E_ABORT_ = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL_ = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG_ = HRESULT(0x80070057u);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

// Compares field by field, so padding bytes inside the struct never affect the result.
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// {23170F69-40C1-278A-0000-00gg00ss0000}
constexpr GUID SevenZipIid(std::uint8_t group, std::uint8_t sub)
{
    // Ids built here differ only in two bytes: group goes to Data4[3] and sub to Data4[5]. For
    // example, group 0x06 and sub 0x60 give the IInArchive id below.
    return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0x00, 0x00, 0x00, group, 0x00, sub, 0x00, 0x00}};
}

constexpr GUID IID_IUnknown_ = {0x00000000u, 0x0000u, 0x0000u, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IProgress_ = SevenZipIid(0x00, 0x05);
constexpr GUID IID_ISequentialInStream_ = SevenZipIid(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream_ = SevenZipIid(0x03, 0x02);
constexpr GUID IID_IInStream_ = SevenZipIid(0x03, 0x03);
constexpr GUID IID_ICryptoGetTextPassword_ = SevenZipIid(0x05, 0x10);
constexpr GUID IID_IArchiveOpenCallback_ = SevenZipIid(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback_ = SevenZipIid(0x06, 0x20);
constexpr GUID IID_IInArchive_ = SevenZipIid(0x06, 0x60);
// {23170F69-40C1-278A-1000-000110070000}
constexpr GUID CLSID_Format7z_ = {0x23170F69u, 0x40C1u, 0x278Au, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// A property value: a 2-byte type tag vt, three reserved 2-byte fields, then an 8-byte union whose
// member is chosen by vt.
struct PROPVARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int16_t boolVal;
        std::uint32_t ulVal;
        std::uint64_t uhVal;
        BSTR bstrVal;
        std::uint64_t filetime;
    };
};
// 8 header bytes plus the 8-byte union. Any other size would misplace the fields the library
// writes.
static_assert(sizeof(PROPVARIANT) == 16);

// Only the type tags this code reads; the archive reader treats any other tag as no value.
constexpr VARTYPE VT_EMPTY_ = 0;
constexpr VARTYPE VT_BSTR_ = 8;
constexpr VARTYPE VT_BOOL_ = 11;
constexpr VARTYPE VT_UI4_ = 19;
constexpr VARTYPE VT_UI8_ = 21;

// Property ids passed to GetProperty and GetArchiveProperty; their numbers are fixed by the
// library, not chosen here.
constexpr PROPID kpidPath = 3;
constexpr PROPID kpidIsDir = 6;
constexpr PROPID kpidSize = 7;
constexpr PROPID kpidAttrib = 9;
constexpr PROPID kpidEncrypted = 15;
constexpr PROPID kpidErrorFlags = 71;

// askMode and operation-result values exchanged with IArchiveExtractCallback.
constexpr Int32 kExtractAskModeExtract = 0;
constexpr Int32 kOperationResultOk = 0;
constexpr Int32 kOperationResultUnsupportedMethod = 1;
constexpr Int32 kOperationResultDataError = 2;
constexpr Int32 kOperationResultCrcError = 3;
constexpr Int32 kOperationResultWrongPassword = 9;

// Has no virtual destructor, so the first vtable slot is QueryInterface, matching the layout the
// loader accepts. Objects are freed only through Release.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual UInt32 AddRef() = 0;
    virtual UInt32 Release() = 0;
};

// Each derived interface appends its methods after those of its base, so Read occupies the slot
// right after Release.
struct ISequentialInStream : IUnknown {
    virtual HRESULT Read(void* data, UInt32 size, UInt32* processed) = 0;
};

struct IInStream : ISequentialInStream {
    virtual HRESULT Seek(Int64 offset, UInt32 origin, UInt64* newPosition) = 0;
};

struct ISequentialOutStream : IUnknown {
    virtual HRESULT Write(const void* data, UInt32 size, UInt32* processed) = 0;
};

struct IProgress : IUnknown {
    virtual HRESULT SetTotal(UInt64 total) = 0;
    virtual HRESULT SetCompleted(const UInt64* completed) = 0;
};

struct IArchiveOpenCallback : IUnknown {
    virtual HRESULT SetTotal(const UInt64* files, const UInt64* bytes) = 0;
    virtual HRESULT SetCompleted(const UInt64* files, const UInt64* bytes) = 0;
};

struct ICryptoGetTextPassword : IUnknown {
    virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;
};

// Extends IProgress, so its vtable begins with SetTotal and SetCompleted, ahead of GetStream.
struct IArchiveExtractCallback : IProgress {
    virtual HRESULT GetStream(UInt32 index, ISequentialOutStream** stream, Int32 askMode) = 0;
    virtual HRESULT PrepareOperation(Int32 askMode) = 0;
    virtual HRESULT SetOperationResult(Int32 result) = 0;
};

// The method order is the slot order the library uses; reordering or inserting a method would make
// calls land on the wrong function.
struct IInArchive : IUnknown {
    virtual HRESULT Open(IInStream* stream, const UInt64* maxCheckStart, IArchiveOpenCallback* callback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(UInt32* count) = 0;
    virtual HRESULT GetProperty(UInt32 index, PROPID propId, PROPVARIANT* value) = 0;
    virtual HRESULT Extract(const UInt32* indices, UInt32 count, Int32 testMode, IArchiveExtractCallback* callback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propId, PROPVARIANT* value) = 0;
    virtual HRESULT GetNumberOfProperties(UInt32* count) = 0;
    virtual HRESULT GetPropertyInfo(UInt32 index, BSTR* name, PROPID* propId, VARTYPE* type) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(UInt32* count) = 0;
    virtual HRESULT GetArchivePropertyInfo(UInt32 index, BSTR* name, PROPID* propId, VARTYPE* type) = 0;
};

using CreateObjectFunc = HRESULT (*)(const GUID* clsid, const GUID* iid, void** out);
using GetNumberOfFormatsFunc = HRESULT (*)(UInt32* count);
using GetModulePropFunc = HRESULT (*)(PROPID propId, PROPVARIANT* value);
using SysAllocStringLenFunc = BSTR (*)(const wchar_t* text, UInt32 length);
using SysFreeStringFunc = void (*)(BSTR text);
using SysStringLenFunc = UInt32 (*)(BSTR text);
using VariantClearFunc = HRESULT (*)(PROPVARIANT* value);

} // namespace vorq::sevenzip_abi
