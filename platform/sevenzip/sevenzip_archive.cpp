/*
 * Lists and extracts a 7z archive by handing the 7-Zip library small COM-style objects: a file
 * input stream, open and extract callbacks, and per-entry output streams. ListFiles opens the
 * archive once and caches its entries; ExtractAll relies on that open archive and on RefusalOf
 * checking every entry before the library writes anything. Errors raised inside callbacks are
 * stored on the callback object, the library is stopped with E_ABORT_, and the error is raised
 * only after the library call returns. Every object starts with one reference owned by its
 * creator, who must Release it.
 */
#include "sevenzip_archive.h"

#include "folder_path.h"
#include "sevenzip_abi.h"
#include "unique_fd.h"

#include <QFile>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace vorq {

using namespace sevenzip_abi;

namespace {

// Reference counting shared by the objects handed to the library.
template <typename Self> class RefCounted {
protected:
    // The count starts at 1 for the creator, so a freshly made object must be released once by
    // whoever called new.
    UInt32 DoAddRef() { return ++FRefs; }
    UInt32 DoRelease()
    {
        // Uses the value returned by the atomic decrement, so only one thread can see zero and
        // delete the object.
        const UInt32 left = --FRefs;
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }

private:
    std::atomic<UInt32> FRefs{1};
};

class FileInStream final : public IInStream, public RefCounted<FileInStream> {
public:
    explicit FileInStream(UniqueFd fd) : FFd(std::move(fd)) {}
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Hands out an added reference, which the caller must Release; any other id yields null
        // and E_NOINTERFACE_.
        if (iid == IID_IUnknown_ || iid == IID_ISequentialInStream_ || iid == IID_IInStream_) {
            *out = static_cast<IInStream*>(this);
            AddRef();
            return S_OK_;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    UInt32 AddRef() override { return DoAddRef(); }
    UInt32 Release() override { return DoRelease(); }
    HRESULT Read(void* data, UInt32 size, UInt32* processed) override
    {
        if (processed)
            *processed = 0;
        ssize_t got;
        // Retries reads interrupted by a signal. A short read is passed back as is, and 0 bytes
        // means end of file.
        do
            got = ::read(FFd.Get(), data, size);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return E_FAIL_;
        if (processed)
            *processed = UInt32(got);
        return S_OK_;
    }
    HRESULT Seek(Int64 offset, UInt32 origin, UInt64* newPosition) override
    {
        // Maps the library's origin 0, 1, 2 to the matching lseek whence values; any higher origin
        // is rejected before indexing the table.
        static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (origin > 2)
            return E_INVALIDARG_;
        const off_t at = ::lseek(FFd.Get(), off_t(offset), whence[origin]);
        if (at < 0)
            return E_INVALIDARG_;
        if (newPosition)
            *newPosition = UInt64(at);
        return S_OK_;
    }

private:
    UniqueFd FFd;
};

class FileOutStream final : public ISequentialOutStream, public RefCounted<FileOutStream> {
public:
    explicit FileOutStream(UniqueFd fd) : FFd(std::move(fd)) {}
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (iid == IID_IUnknown_ || iid == IID_ISequentialOutStream_) {
            *out = static_cast<ISequentialOutStream*>(this);
            AddRef();
            return S_OK_;
        }
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    UInt32 AddRef() override { return DoAddRef(); }
    UInt32 Release() override { return DoRelease(); }
    HRESULT Write(const void* data, UInt32 size, UInt32* processed) override
    {
        if (processed)
            *processed = 0;
        const char* at = static_cast<const char*>(data);
        UInt32 left = size;
        // Loops until every byte is written, because write may accept only part of the buffer.
        while (left > 0) {
            const ssize_t put = ::write(FFd.Get(), at, left);
            if (put < 0 && errno == EINTR)
                continue;
            // A zero-byte write counts as failure too, so the loop cannot spin forever; Failed
            // records this for Close.
            if (put <= 0) {
                Failed = true;
                return E_FAIL_;
            }
            at += put;
            left -= UInt32(put);
        }
        if (processed)
            *processed = size;
        return S_OK_;
    }
    // True only when FFd.Close() reports success and no earlier write failed.
    bool Close() { return FFd.Close() && !Failed; }
    bool Failed = false;

private:
    UniqueFd FFd;
};

// Hands out the archive password; shared by the open and extract callbacks.
class PasswordSource {
public:
    PasswordSource(const SevenZipLibrary& library, const QString& password) : FLibrary(library), FPassword(password) {}
    HRESULT Give(BSTR* out)
    {
        // Records that the library wanted a password, so later errors can be worded as a possible
        // wrong password.
        Asked = true;
        // Copies the QString's UTF-16 code units unchanged; AllocString then makes a library-owned
        // string out of them.
        const std::u16string units(reinterpret_cast<const char16_t*>(FPassword.utf16()), size_t(FPassword.size()));
        *out = FLibrary.AllocString(units);
        return *out ? S_OK_ : E_FAIL_;
    }
    bool Asked = false;

private:
    // Stores references, so the library and the password string must outlive this object; both
    // callers keep them alive on their stack for the whole library call.
    const SevenZipLibrary& FLibrary;
    const QString& FPassword;
};

// QueryInterface of a callback that also hands out the password: its
// primary interface under IUnknown and the given ids, and the password one.
template <typename Primary, typename Self>
HRESULT QueryWithPassword(Self* self, const GUID& iid, std::initializer_list<const GUID*> primaryIds, void** out)
{
    // IUnknown and the listed ids all resolve to the primary interface.
    bool primary = iid == IID_IUnknown_;
    for (const GUID* id : primaryIds)
        primary = primary || iid == *id;
    if (primary)
        *out = static_cast<Primary*>(self);
    else if (iid == IID_ICryptoGetTextPassword_)
        *out = static_cast<ICryptoGetTextPassword*>(self);
    else {
        *out = nullptr;
        return E_NOINTERFACE_;
    }
    self->AddRef();
    return S_OK_;
}

class OpenCallback final : public IArchiveOpenCallback, public ICryptoGetTextPassword, public RefCounted<OpenCallback> {
public:
    explicit OpenCallback(PasswordSource& password) : FPassword(password) {}
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        return QueryWithPassword<IArchiveOpenCallback>(this, iid, {&IID_IArchiveOpenCallback_}, out);
    }
    UInt32 AddRef() override { return DoAddRef(); }
    UInt32 Release() override { return DoRelease(); }
    // Open progress is ignored; returning S_OK_ lets opening continue.
    HRESULT SetTotal(const UInt64*, const UInt64*) override { return S_OK_; }
    HRESULT SetCompleted(const UInt64*, const UInt64*) override { return S_OK_; }
    HRESULT CryptoGetTextPassword(BSTR* password) override { return FPassword.Give(password); }

private:
    PasswordSource& FPassword;
};

QString EntryFailure(Int32 result, const SevenZipEntry& entry, bool passwordUsed)
{
    // Turns a library operation result into a message naming the entry.
    switch (result) {
    case kOperationResultUnsupportedMethod:
        return QStringLiteral("Nieobsługiwana metoda kompresji w archiwum: %1").arg(entry.Path);
    case kOperationResultDataError:
    case kOperationResultCrcError:
        // A data or CRC error on an encrypted entry, or after a password was requested, is
        // reported as a possible wrong password.
        if (entry.Encrypted || passwordUsed)
            return QStringLiteral("Nieprawidłowe hasło archiwum lub uszkodzone dane: %1").arg(entry.Path);
        return result == kOperationResultCrcError
            ? QStringLiteral("Błąd sumy kontrolnej w archiwum: %1").arg(entry.Path)
            : QStringLiteral("Uszkodzone dane w archiwum: %1").arg(entry.Path);
    case kOperationResultWrongPassword: return QStringLiteral("Nieprawidłowe hasło archiwum: %1").arg(entry.Path);
    // An unrecognised result code is reported with its number.
    default: return QStringLiteral("Błąd rozpakowywania archiwum (%1): %2").arg(result).arg(entry.Path);
    }
}

// The entry's path as file-system names, one per folder level.
QByteArrayList NativeComponents(const QString& path)
{
    // Splits on '/' and encodes each name for the file system separately. Empty, "." and ".."
    // components are left in; RefusalOf rejects those paths first.
    QByteArrayList components;
    for (const QString& component : path.split(QLatin1Char('/')))
        components.append(QFile::encodeName(component));
    return components;
}

class ExtractCallback final : public IArchiveExtractCallback,
                              public ICryptoGetTextPassword,
                              public RefCounted<ExtractCallback> {
public:
    ExtractCallback(PasswordSource& password, const std::vector<SevenZipEntry>& entries, int root,
                    const QString& folder, const SevenZipArchive::Progress& progress)
        : FPassword(password), FEntries(entries), FRoot(root), FFolder(folder), FProgress(progress)
    {}
    // Releases an output stream still held, for example when extraction stops between GetStream
    // and SetOperationResult.
    ~ExtractCallback() { DropCurrent(); }

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        return QueryWithPassword<IArchiveExtractCallback>(this, iid, {&IID_IProgress_, &IID_IArchiveExtractCallback_},
                                                          out);
    }
    UInt32 AddRef() override { return DoAddRef(); }
    UInt32 Release() override { return DoRelease(); }
    HRESULT CryptoGetTextPassword(BSTR* password) override { return FPassword.Give(password); }

    HRESULT SetTotal(UInt64 total) override
    {
        FTotal = total;
        return S_OK_;
    }
    // Calls the progress function with the total from SetTotal. An exception thrown by it is
    // stored and E_ABORT_ is returned, so the exception never propagates into the library;
    // ExtractAll rethrows it.
    HRESULT SetCompleted(const UInt64* completed) override
    {
        if (!completed || !FProgress)
            return S_OK_;
        try {
            FProgress(*completed, FTotal);
            return S_OK_;
        } catch (...) {
            Error = std::current_exception();
            return E_ABORT_;
        }
    }

    HRESULT GetStream(UInt32 index, ISequentialOutStream** stream, Int32 askMode) override
    {
        *stream = nullptr;
        // Test or skip modes get no stream, so nothing is written for them.
        if (askMode != kExtractAskModeExtract)
            return S_OK_;
        if (index >= FEntries.size())
            return Fail(QStringLiteral("Nieprawidłowy numer pozycji archiwum: %1").arg(index));
        const SevenZipEntry& entry = FEntries[index];
        // Set before the checks, so SetOperationResult and its messages can still name this entry.
        FCurrent = &entry;
        // Checked again here per entry, though ExtractAll has already checked the whole list.
        if (!SevenZipArchive::RefusalOf(entry).isEmpty())
            return Fail(SevenZipArchive::RefusalOf(entry));
        QByteArrayList components = NativeComponents(entry.Path);
        const QString target = FFolder + QLatin1Char('/') + entry.Path;
        // Creates directories through OpenFolderPath below FRoot instead of through the path
        // string.
        if (entry.IsDir) {
            if (!OpenFolderPath(FRoot, components, true).Valid())
                return Fail(QStringLiteral("Nie można utworzyć folderu: %1").arg(target));
            return S_OK_;
        }
        // Parent folders are opened, and created, from FRoot one component at a time; only the
        // last component becomes the file.
        const QByteArray leaf = components.takeLast();
        UniqueFd parent = OpenFolderPath(FRoot, components, true);
        if (!parent.Valid())
            return Fail(QStringLiteral("Nie można utworzyć folderu: %1").arg(target));
        // Any execute bit in the archived mode gives 0755, otherwise 0644. An entry with no Unix
        // mode (UnixMode 0) gets 0644.
        const mode_t mode = (entry.UnixMode & 0111) ? 0755 : 0644;
        UniqueFd file =
            OpenAtFd(parent.Get(), leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (file.Get() < 0)
            return Fail(QStringLiteral("Nie można zapisać pliku: %1").arg(target));
        // The new stream holds one reference, kept in FStream. The AddRef is the library's
        // reference, which it releases itself.
        FStream = new FileOutStream(std::move(file));
        FStream->AddRef();
        *stream = FStream;
        return S_OK_;
    }
    HRESULT PrepareOperation(Int32) override { return S_OK_; }
    HRESULT SetOperationResult(Int32 result) override
    {
        bool written = true;
        // Closes the file before judging the result, so a failed write or close is caught even
        // when the library reports success.
        if (FStream)
            written = FStream->Close();
        DropCurrent();
        // A bad library result takes priority over a write failure in the message.
        if (result != kOperationResultOk && FCurrent)
            return Fail(EntryFailure(result, *FCurrent, FPassword.Asked));
        if (!written && FCurrent)
            return Fail(QStringLiteral("Nie można zapisać pliku: %1/%2").arg(FFolder, FCurrent->Path));
        return S_OK_;
    }

    QString Failure;
    std::exception_ptr Error;

private:
    HRESULT Fail(const QString& text)
    {
        // Keeps the first failure message only; every call returns E_ABORT_ so the library stops
        // extracting.
        if (Failure.isEmpty())
            Failure = text;
        return E_ABORT_;
    }
    void DropCurrent()
    {
        // Drops this callback's own reference; the stream is deleted once the library has released
        // its reference too.
        if (FStream)
            FStream->Release();
        FStream = nullptr;
    }

    PasswordSource& FPassword;
    const std::vector<SevenZipEntry>& FEntries;
    int FRoot;
    QString FFolder;
    const SevenZipArchive::Progress& FProgress;
    UInt64 FTotal = 0;
    // Points into FEntries, which must outlive the callback; ExtractAll's entry vector does.
    const SevenZipEntry* FCurrent = nullptr;
    FileOutStream* FStream = nullptr;
};

QString NameFromBstr(const SevenZipLibrary& library, BSTR text)
{
    QString name;
    // Length is taken from the library, not from a terminator, so embedded NULs are kept.
    const unsigned length = library.StringLength(text);
    for (unsigned i = 0; i < length; ++i) {
        // The library's wchar_t units are widened to 32 bits. A unit above 0xFFFF becomes a UTF-16
        // surrogate pair through fromUcs4; smaller units are copied as they are.
        const auto unit = static_cast<std::uint32_t>(text[i]);
        if (unit <= 0xFFFF)
            name.append(QChar(char16_t(unit)));
        else
            name.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&unit), 1));
    }
    return name;
}

} // namespace

// State behind SevenZipArchive: the library handle, the path, the 7-Zip archive object (created on
// first use), whether Open succeeded, and the cached entries.
struct SevenZipArchive::Impl {
    const SevenZipLibrary& Library;
    QString Path;
    IInArchive* Archive = nullptr;
    bool Opened = false;
    std::vector<SevenZipEntry> Entries;

    // Close is called only after a successful Open, and the reference from CreateInArchive is
    // always released.
    ~Impl()
    {
        if (Archive) {
            if (Opened)
                Archive->Close();
            Archive->Release();
        }
    }

    PROPVARIANT Property(UInt32 index, PROPID id)
    {
        PROPVARIANT value{};
        // On failure any partly filled value is cleared and an empty value (VT_EMPTY_) is
        // returned, so callers can simply test vt.
        if (Archive->GetProperty(index, id, &value) != S_OK_) {
            Library.ClearVariant(value);
            value = PROPVARIANT{};
        }
        return value;
    }
    // Only 32- and 64-bit unsigned values are read; any other tag gives 0.
    UInt64 Number(const PROPVARIANT& value)
    {
        if (value.vt == VT_UI4_)
            return value.ulVal;
        if (value.vt == VT_UI8_)
            return value.uhVal;
        return 0;
    }
    // Reads the archive-level error flags, or 0 when the property is unavailable; the value is
    // always cleared through the library.
    UInt32 ErrorFlags()
    {
        PROPVARIANT value{};
        UInt32 flags = 0;
        if (Archive->GetArchiveProperty(kpidErrorFlags, &value) == S_OK_)
            flags = UInt32(Number(value));
        Library.ClearVariant(value);
        return flags;
    }
};

// No file is opened here; opening waits for ListFiles.
SevenZipArchive::SevenZipArchive(const SevenZipLibrary& library, const QString& archivePath)
    : FImpl(new Impl{library, archivePath, nullptr, false, {}})
{}

SevenZipArchive::~SevenZipArchive() = default;

const std::vector<SevenZipEntry>& SevenZipArchive::ListFiles()
{
    Impl& d = *FImpl;
    // Returns the cached list once opened, so later calls cost nothing and always return the same
    // vector.
    if (d.Opened)
        return d.Entries;
    UniqueFd fd = OpenFd(QFile::encodeName(d.Path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd.Get() < 0)
        throw EVorqError(QStringLiteral("Nie można otworzyć archiwum: %1").arg(d.Path));
    // Created once and reused if a failed open is tried again.
    if (!d.Archive)
        d.Archive = d.Library.CreateInArchive();

    PasswordSource password(d.Library, FPassword);
    auto* stream = new FileInStream(std::move(fd));
    auto* callback = new OpenCallback(password);
    // 8 MiB, passed to Open as maxCheckStart.
    const UInt64 maxCheckStart = 1 << 23;
    const HRESULT opened = d.Archive->Open(stream, &maxCheckStart, callback);
    // Flags are read while the open result is still fresh, before anything else is done with the
    // archive.
    const UInt32 flags = d.ErrorFlags();
    // Released right after Open; the library takes its own references if it keeps these objects.
    callback->Release();
    stream->Release();
    if (opened != S_OK_) {
        d.Archive->Close();
        // The failure is explained in order: a password was requested, then the error flag 0x20
        // (reported as incomplete), then not a 7z archive.
        if (password.Asked)
            throw EVorqError(
                QStringLiteral("Nie można otworzyć archiwum: nieprawidłowe hasło lub uszkodzone archiwum: %1")
                    .arg(d.Path));
        if (flags & 0x20)
            throw EVorqError(QStringLiteral("Archiwum jest niekompletne: %1").arg(d.Path));
        throw EVorqError(QStringLiteral("Plik nie jest prawidłowym archiwum 7-Zip: %1").arg(d.Path));
    }
    // Set before the flag check, so the destructor closes the archive even when this call throws.
    d.Opened = true;
    if (flags != 0)
        throw EVorqError(QStringLiteral("Archiwum jest uszkodzone: %1").arg(d.Path));

    UInt32 count = 0;
    d.Archive->GetNumberOfItems(&count);
    d.Entries.reserve(count);
    for (UInt32 i = 0; i < count; ++i) {
        SevenZipEntry entry;
        entry.Index = i;
        PROPVARIANT path = d.Property(i, kpidPath);
        // A missing or non-string path leaves Path empty, which RefusalOf then rejects.
        if (path.vt == VT_BSTR_ && path.bstrVal)
            entry.Path = NameFromBstr(d.Library, path.bstrVal);
        d.Library.ClearVariant(path);
        PROPVARIANT isDir = d.Property(i, kpidIsDir);
        entry.IsDir = isDir.vt == VT_BOOL_ && isDir.boolVal != 0;
        PROPVARIANT encrypted = d.Property(i, kpidEncrypted);
        entry.Encrypted = encrypted.vt == VT_BOOL_ && encrypted.boolVal != 0;
        entry.Size = d.Number(d.Property(i, kpidSize));
        const UInt64 attrib = d.Number(d.Property(i, kpidAttrib));
        // When bit 0x8000 is set, the high 16 bits are taken as a Unix mode. For example,
        // 0x81A48000 gives mode 0x81A4 (octal 100644), a regular file.
        if (attrib & 0x8000) {
            entry.UnixMode = UInt32(attrib >> 16);
            const UInt32 type = entry.UnixMode & S_IFMT;
            entry.IsLink = type == S_IFLNK;
            // Type 0 means no type was recorded and is not treated as special.
            entry.IsSpecial = type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK;
        }
        d.Entries.push_back(entry);
    }
    return d.Entries;
}

QString SevenZipArchive::RefusalOf(const SevenZipEntry& entry)
{
    const QString& name = entry.Path;
    // Links and special files are refused whatever their name.
    if (entry.IsLink)
        return QStringLiteral("Archiwum zawiera dowiązanie, którego nie wolno rozpakować: %1").arg(name);
    if (entry.IsSpecial)
        return QStringLiteral("Archiwum zawiera plik specjalny, którego nie wolno rozpakować: %1").arg(name);
    // Absolute paths, backslashes and unpaired UTF-16 surrogates make the name unsafe.
    bool unsafe = name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        !QStringView(name).isValidUtf16();
    for (const QChar c : name)
        unsafe = unsafe || c.unicode() < 0x20 || c.unicode() == 0x7F;
    const QStringList components = name.split(QLatin1Char('/'));
    for (const QString& component : components)
        unsafe = unsafe || component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..");
    if (unsafe)
        return QStringLiteral("Archiwum zawiera niedozwoloną nazwę pliku: %1").arg(name);
    return QString();
}

void SevenZipArchive::ExtractAll(const QString& folder)
{
    const std::vector<SevenZipEntry>& entries = ListFiles();
    // Every entry is checked before the folder is even opened, so a single bad entry means nothing
    // is written.
    for (const SevenZipEntry& entry : entries) {
        const QString refusal = RefusalOf(entry);
        if (!refusal.isEmpty())
            throw EVorqError(refusal);
    }
    // O_NOFOLLOW makes opening fail when the target folder itself is a symbolic link; all creation
    // then goes through this descriptor.
    UniqueFd root = OpenFd(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root.Get() < 0)
        throw EVorqError(QStringLiteral("Nie można otworzyć folderu: %1").arg(folder));

    PasswordSource password(FImpl->Library, FPassword);
    auto* callback = new ExtractCallback(password, entries, root.Get(), folder, FProgress);
    // Null indices with count 0xFFFFFFFF ask for every item; testMode 0 writes real files.
    const HRESULT result = FImpl->Archive->Extract(nullptr, 0xFFFFFFFFu, 0, callback);
    // Copied before Release, because Release may delete the callback.
    const QString failure = callback->Failure;
    const std::exception_ptr error = callback->Error;
    callback->Release();
    // A stored exception from the progress function comes first, then the first callback failure,
    // then a bare failing result.
    if (error)
        std::rethrow_exception(error);
    if (!failure.isEmpty())
        throw EVorqError(failure);
    if (result != S_OK_)
        throw EVorqError(QStringLiteral("Błąd rozpakowywania archiwum: %1").arg(FImpl->Path));
}

} // namespace vorq
