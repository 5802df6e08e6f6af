#include "http_client.h"

#include <curl/curl.h>

#include <exception>
#include <mutex>

namespace vorq {

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString CurlFailure(CURLcode code, const char* detail)
{
    QString text = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    return QStringLiteral("Błąd połączenia HTTP: %1").arg(text);
}

QString StatusFailure(long status)
{
    return QStringLiteral("Serwer odpowiedział błędem HTTP %1").arg(status);
}

// Start of "bytes START-END/TOTAL", or -1.
qint64 ContentRangeStart(CURL* curl)
{
    struct curl_header* header = nullptr;
    if (curl_easy_header(curl, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
        return -1;
    const QByteArray value = QByteArray(header->value).trimmed();
    if (!value.startsWith("bytes "))
        return -1;
    const int dash = value.indexOf('-', 6);
    if (dash < 0)
        return -1;
    bool ok = false;
    const qint64 start = value.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok ? start : -1;
}

struct GetState {
    CURL* Curl = nullptr;
    HttpTransfer* Transfer = nullptr;
    qint64 ResumeFrom = 0;
    bool Started = false;
    long Status = 0;
    qint64 Done = 0;
    std::exception_ptr Error;

    void Start()
    {
        Started = true;
        curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &Status);
        bool partial = false;
        if (Status == 206 && ResumeFrom > 0 && ContentRangeStart(Curl) == ResumeFrom)
            partial = true;
        else if (Status != 200)
            throw EVorqError(StatusFailure(Status));
        curl_off_t length = -1;
        curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        Transfer->ResponseStarted(Status, length, partial);
        Transfer->WorkBegin(length);
    }
};

size_t GetWrite(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<GetState*>(user);
    const size_t length = size * count;
    try {
        if (!state->Started)
            state->Start();
        state->Transfer->BodyData(data, length);
        state->Done += qint64(length);
        state->Transfer->Work(state->Done);
        return length;
    } catch (...) {
        state->Error = std::current_exception();
        return length == 0 ? 1 : 0;
    }
}

int GetProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* state = static_cast<GetState*>(user);
    try {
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
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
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
    const QByteArray range = QByteArray::number(resumeFrom) + "-";
    if (resumeFrom > 0)
        curl_easy_setopt(c, CURLOPT_RANGE, range.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &GetWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &GetProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 128L * 1024L);
    const CURLcode code = curl_easy_perform(c);
    if (state.Error)
        std::rethrow_exception(state.Error);
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw EVorqError(QStringLiteral("Pobieranie przerwane"));
    if (code != CURLE_OK)
        throw EVorqError(CurlFailure(code, handle->ErrorText));
    if (!state.Started)
        state.Start();
    transfer.WorkEnd();
    return state.Status;
}

QByteArray HttpClient::GetSmall(const QString& url, qint64 maxBytes)
{
    MemoryTransfer transfer(maxBytes);
    Get(url, 0, transfer);
    return transfer.FData;
}

} // namespace vorq
