/*
 * Runs HEAD and GET requests through one fresh libcurl easy handle per call, set up by NewHandle
 * from the client's settings. During a GET, libcurl calls GetWrite and GetProgress with a
 * GetState. The first body chunk runs GetState::Start, which checks the status and any
 * Content-Range before the HttpTransfer sees anything; for an empty body, Get runs Start itself
 * after the transfer. Exceptions raised inside callbacks are parked in GetState and rethrown by
 * Get once curl_easy_perform returns. GetSmall runs Get into a size-capped in-memory
 * MemoryTransfer.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <exception>
#include <mutex>

namespace vorq {

namespace {

void GlobalInit()
{
    // call_once runs the process-wide libcurl initialisation once, even when clients are
    // constructed on several threads at the same moment.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString CurlFailure(CURLcode code, const char* detail)
{
    // The handle's error buffer usually holds the more specific text; when libcurl left it empty,
    // the generic text for the code is used.
    QString text = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    return QStringLiteral("Błąd połączenia HTTP: %1").arg(text);
}

QString StatusFailure(long status)
{
    return QStringLiteral("Serwer odpowiedział błędem HTTP %1").arg(status);
}

// What is wrong with the Content-Range of a 206 reply to a request for the
// bytes from resumeFrom on ("bytes START-END/TOTAL"); empty when it fits.
QString ContentRangeProblem(CURL* curl, qint64 resumeFrom, curl_off_t contentLength)
{
    struct curl_header* header = nullptr;
    if (curl_easy_header(curl, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return QStringLiteral("Serwer odpowiedział częścią pliku (HTTP 206) bez nagłówka Content-Range");
    const QByteArray value = QByteArray(header->value).trimmed();
    const QString shown = QString::fromLatin1(value.left(100));
    // Worked example: in "bytes 1000-1999/2000" the dash is at 10 and the slash at 15, giving
    // start 1000, end 1999 and total 2000; dash > 6 requires at least one character after "bytes
    // ".
    const int dash = value.indexOf('-');
    const int slash = value.indexOf('/');
    bool startOk = false, endOk = false, totalOk = false;
    const qint64 start =
        value.startsWith("bytes ") && dash > 6 ? value.mid(6, dash - 6).trimmed().toLongLong(&startOk) : -1;
    const qint64 end =
        dash > 0 && slash > dash ? value.mid(dash + 1, slash - dash - 1).trimmed().toLongLong(&endOk) : -1;
    const QByteArray totalText = slash > 0 ? value.mid(slash + 1).trimmed() : QByteArray();
    // A total of "*" means unknown: totalOk stays false, total is -1, and the end-versus-total
    // check below is skipped.
    const qint64 total = totalText == "*" ? -1 : totalText.toLongLong(&totalOk);
    // "bytes 1000-2000/2000" fails here because the last byte index must be below the total; a
    // non-number anywhere, as in "1000-x", leaves its ok flag false.
    if (!startOk || !endOk || (!totalOk && totalText != "*") || start < 0 || end < start || (totalOk && end >= total))
        return QStringLiteral(
                   "Serwer odpowiedział częścią pliku (HTTP 206) z nieprawidłowym nagłówkiem Content-Range: %1")
            .arg(shown);
    if (start != resumeFrom)
        return QStringLiteral(
                   "Serwer odpowiedział częścią pliku (HTTP 206) od bajtu %1 zamiast od bajtu %2 (Content-Range: %3)")
            .arg(start)
            .arg(resumeFrom)
            .arg(shown);
    // contentLength is -1 when the reply declared none, which skips this check; otherwise the body
    // must match the span exactly, e.g. 1000 bytes for 1000-1999.
    if (contentLength >= 0 && contentLength != end - start + 1)
        return QStringLiteral(
                   "Serwer odpowiedział częścią pliku (HTTP 206), której długość %1 nie zgadza się z nagłówkiem "
                   "Content-Range: %2")
            .arg(qint64(contentLength))
            .arg(shown);
    return QString();
}

struct GetState {
    CURL* Curl = nullptr;
    HttpTransfer* Transfer = nullptr;
    qint64 ResumeFrom = 0;
    bool Started = false;
    long Status = 0;
    qint64 Done = 0;
    std::exception_ptr Error;

    // Started is set first, so Start never runs twice. A 206 is accepted only for a range request
    // whose Content-Range fits; any other status but 200 raises, so a 3xx is an error because
    // redirects are not followed. ResponseStarted and WorkBegin run only after these checks, both
    // given the declared length or -1.
    void Start()
    {
        Started = true;
        curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &Status);
        curl_off_t length = -1;
        curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        const bool partial = Status == 206;
        if (partial && ResumeFrom <= 0)
            throw EVorqError(
                QStringLiteral("Serwer odpowiedział częścią pliku (HTTP 206), choć nie poproszono o część"));
        if (partial) {
            const QString problem = ContentRangeProblem(Curl, ResumeFrom, length);
            if (!problem.isEmpty())
                throw EVorqError(problem);
        } else if (Status != 200) {
            throw EVorqError(StatusFailure(Status));
        }
        Transfer->ResponseStarted(Status, length, partial);
        Transfer->WorkBegin(length);
    }
};

size_t GetWrite(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<GetState*>(user);
    const size_t length = size * count;
    // Exceptions are caught here so that none crosses libcurl's C frames; Get rethrows the stored
    // one.
    try {
        if (!state->Started)
            state->Start();
        state->Transfer->BodyData(data, length);
        state->Done += qint64(length);
        state->Transfer->Work(state->Done);
        return length;
    } catch (...) {
        state->Error = std::current_exception();
        // Returning a count other than the one passed makes libcurl abort with a write error; 1 is
        // used for a zero-length call, where 0 would look like success.
        return length == 0 ? 1 : 0;
    }
}

int GetProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* state = static_cast<GetState*>(user);
    try {
        // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
        return state->Transfer->Cancelled() ? 1 : 0;
    } catch (...) {
        state->Error = std::current_exception();
        return 1;
    }
}

class MemoryTransfer final : public HttpTransfer {
public:
    explicit MemoryTransfer(qint64 cap) : FCap(cap) {}
    void ResponseStarted(long, qint64 length, bool) override
    {
        // The declared length is checked before any body arrives; -1 (unknown) passes, and then
        // only the running total in BodyData guards the cap.
        if (length > FCap)
            throw EVorqError(QStringLiteral("Odpowiedź serwera jest zbyt duża"));
    }
    void BodyData(const char* data, std::size_t size) override
    {
        if (FData.size() + qint64(size) > FCap)
            throw EVorqError(QStringLiteral("Odpowiedź serwera jest zbyt duża"));
        FData.append(data, qsizetype(size));
    }
    QByteArray FData;

private:
    qint64 FCap;
};

} // namespace

struct HttpClient::Handle {
    CURL* Curl = nullptr;
    struct curl_slist* Headers = nullptr;
    // libcurl writes failure text into this buffer, so it must live as long as the handle; the
    // Headers list is likewise kept until the handle is cleaned up.
    char ErrorText[CURL_ERROR_SIZE] = {};
    QByteArray Url;
    ~Handle()
    {
        if (Headers)
            curl_slist_free_all(Headers);
        if (Curl)
            curl_easy_cleanup(Curl);
    }
};

HttpClient::HttpClient()
{
    GlobalInit();
}

HttpClient::~HttpClient() = default;

std::unique_ptr<HttpClient::Handle> HttpClient::NewHandle(const QString& url)
{
    auto handle = std::make_unique<Handle>();
    handle->Curl = curl_easy_init();
    if (!handle->Curl)
        throw EVorqError(QStringLiteral("Nie można utworzyć klienta HTTP"));
    CURL* c = handle->Curl;
    handle->Url = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, handle->Url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, handle->ErrorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Only plain http is allowed, so https and ftp URLs fail as transport errors.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy turns off any proxy, including one from the environment; an empty cookie file
    // enables the cookie engine for this handle without reading a file.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    // A zero timeout leaves the option unset, keeping libcurl's default.
    if (FConnectTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, FConnectTimeoutMs);
    if (FTotalTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, FTotalTimeoutMs);
    if (!FUserAgent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, FUserAgent.constData());
    if (!FAccept.isEmpty())
        handle->Headers = curl_slist_append(handle->Headers, ("Accept: " + FAccept).constData());
    if (!FContentType.isEmpty())
        handle->Headers = curl_slist_append(handle->Headers, ("Content-Type: " + FContentType).constData());
    if (handle->Headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, handle->Headers);
    return handle;
}

HttpHeadReply HttpClient::Head(const QString& url)
{
    auto handle = NewHandle(url);
    CURL* c = handle->Curl;
    // NOBODY makes the request a HEAD; FILETIME asks libcurl for Last-Modified, which reads back
    // as -1 when the reply has none.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK)
        throw EVorqError(CurlFailure(code, handle->ErrorText));
    HttpHeadReply reply;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.Status);
    curl_off_t filetime = -1;
    if (curl_easy_getinfo(c, CURLINFO_FILETIME_T, &filetime) == CURLE_OK && filetime >= 0) {
        reply.HasLastModified = true;
        reply.LastModified = QDateTime::fromSecsSinceEpoch(qint64(filetime), Qt::UTC);
    }
    curl_off_t length = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    reply.ContentLength = length;
    return reply;
}

long HttpClient::Get(const QString& url, qint64 resumeFrom, HttpTransfer& transfer)
{
    auto handle = NewHandle(url);
    CURL* c = handle->Curl;
    GetState state;
    state.Curl = c;
    state.Transfer = &transfer;
    state.ResumeFrom = resumeFrom;
    // An open-ended range: resumeFrom 1000 sends "Range: bytes=1000-". It is set only for a
    // positive offset.
    const QByteArray range = QByteArray::number(resumeFrom) + "-";
    if (resumeFrom > 0)
        curl_easy_setopt(c, CURLOPT_RANGE, range.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &GetWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &GetProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
    // Progress callbacks run only with NOPROGRESS off; they are what polls Cancelled.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 128L * 1024L);
    const CURLcode code = curl_easy_perform(c);
    // The stored exception is checked before the result code because a callback failure also shows
    // up as a write or abort code, and the caller should see the original error.
    if (state.Error)
        std::rethrow_exception(state.Error);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw EVorqError(QStringLiteral("Pobieranie przerwane"));
    if (code != CURLE_OK)
        throw EVorqError(CurlFailure(code, handle->ErrorText));
    // A body-less reply never reaches GetWrite, so the status is checked and the transfer told
    // here, before WorkEnd.
    if (!state.Started)
        state.Start();
    transfer.WorkEnd();
    return state.Status;
}

QByteArray HttpClient::GetSmall(const QString& url, qint64 maxBytes)
{
    MemoryTransfer transfer(maxBytes);
    // resumeFrom 0 asks for the whole resource; a cap of 4999 against a declared 5000-byte body
    // raises in ResponseStarted.
    Get(url, 0, transfer);
    return transfer.FData;
}

} // namespace vorq
