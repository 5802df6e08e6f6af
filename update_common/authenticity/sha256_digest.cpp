/*
 * Computes SHA-256 through OpenSSL's EVP interface. TSha256 owns one digest context and is used
 * once: updates, then Final. TSha256OnThread copies each chunk into a queue guarded by a mutex and
 * a condition variable. A TWorkOnThread runs TState::Run, which feeds the chunks to a TSha256
 * outside the lock, while Reset and Final first wait for the queue to drain.
 */
#include "sha256_digest.h"

#include "parallel_work.h"
#include "vorq_error.h"

#include <QFile>

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

namespace vorq {

namespace {

const EVP_MD* Sha256Method()
{
    // Initialized once. EVP_MD_fetch takes the implementation from the default providers, and
    // EVP_sha256 serves when fetching fails.
    static const EVP_MD* method = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return method;
}

} // namespace

void TSha256::TContextFree::operator()(void* context) const
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

TSha256::TSha256() : FContext(EVP_MD_CTX_new())
{
    // A failed allocation or a failed init both surface as std::bad_alloc.
    if (!FContext || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(FContext.get()), Sha256Method(), nullptr) != 1)
        throw std::bad_alloc();
}

TSha256::~TSha256() = default;
TSha256::TSha256(TSha256&&) noexcept = default;
TSha256& TSha256::operator=(TSha256&&) noexcept = default;

void TSha256::Update(const void* data, std::size_t count)
{
    // After Final, FDone turns every further update into a no-op.
    if (count > 0 && !FDone)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(FContext.get()), data, count);
}

QByteArray TSha256::Final()
{
    QByteArray digest(Size, '\0');
    unsigned int size = 0;
    // A second Final leaves the buffer as 32 zero bytes, so the context is finalized at most once.
    if (!FDone)
        EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(FContext.get()), reinterpret_cast<unsigned char*>(digest.data()),
                           &size);
    FDone = true;
    return digest;
}

QByteArray TSha256::Of(const QByteArray& data)
{
    TSha256 digest;
    digest.Update(data);
    return digest.Final();
}

QByteArray TSha256::OfFile(const QString& path, qint64* size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVorqError(QStringLiteral("Nie można odczytać pliku: ") + path);
    TSha256 digest;
    qint64 total = 0;
    // Reads the file in 1 MiB pieces; read returns -1 on error and 0 at the end.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            throw EVorqError(QStringLiteral("Nie można odczytać pliku: ") + path);
        if (got == 0)
            break;
        digest.Update(buffer.constData(), static_cast<std::size_t>(got));
        total += got;
    }
    if (size)
        *size = total;
    return digest.Final();
}

struct TSha256OnThread::TState {
    // Update blocks while 8 MiB or more are queued. A chunk is then added whole, so the total can
    // pass the cap by one chunk: 7.5 MiB queued plus a 1 MiB chunk gives 8.5 MiB.
    static constexpr std::size_t MaxQueued = 8u << 20;

    std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<QByteArray> Queue;
    std::size_t Queued = 0; // bytes in Queue
    bool Busy = false;      // the thread is hashing a chunk taken off Queue
    bool Stop = false;
    TSha256 Digest;
    std::unique_ptr<TWorkOnThread> Worker;

    void Run()
    {
        std::unique_lock lock(Mutex);
        for (;;) {
            Changed.wait(lock, [this] { return Stop || !Queue.empty(); });
            // This return is reached only once Stop is set. The destructor clears the queue first,
            // so the thread exits without hashing what is left.
            if (Queue.empty())
                return;
            const QByteArray chunk = std::move(Queue.front());
            Queue.pop_front();
            // Busy covers the gap in which the queue is already empty but the last chunk is still
            // being hashed. Queued drops only after hashing, so the chunk in flight still counts
            // against MaxQueued. Digest is touched without the lock only here, and Drain keeps
            // Reset and Final off it meanwhile.
            Busy = true;
            lock.unlock();
            Digest.Update(chunk);
            lock.lock();
            Queued -= std::size_t(chunk.size());
            Busy = false;
            Changed.notify_all();
        }
    }
    // With the lock held: waits until every chunk is hashed.
    void Drain(std::unique_lock<std::mutex>& lock)
    {
        Changed.wait(lock, [this] { return Queue.empty() && !Busy; });
    }
};

TSha256OnThread::TSha256OnThread() : FState(std::make_unique<TState>())
{
    FState->Worker = std::make_unique<TWorkOnThread>([state = FState.get()] { state->Run(); });
}

TSha256OnThread::~TSha256OnThread()
{
    {
        const std::lock_guard lock(FState->Mutex);
        FState->Stop = true;
        FState->Queue.clear();
    }
    FState->Changed.notify_all();
    // Resetting the worker waits for the thread, which then sees Stop with an empty queue and
    // returns.
    FState->Worker.reset();
}

void TSha256OnThread::Update(const void* data, std::size_t count)
{
    if (count == 0)
        return;
    // The copy is made before taking the lock, so the caller may reuse its buffer as soon as
    // Update returns.
    QByteArray chunk(static_cast<const char*>(data), qsizetype(count));
    std::unique_lock lock(FState->Mutex);
    FState->Changed.wait(lock, [this] { return FState->Queued < TState::MaxQueued; });
    FState->Queued += count;
    FState->Queue.push_back(std::move(chunk));
    FState->Changed.notify_all();
}

void TSha256OnThread::Reset()
{
    std::unique_lock lock(FState->Mutex);
    FState->Drain(lock);
    // Move-assigning a fresh TSha256 frees the old context and starts a new digest.
    FState->Digest = TSha256();
}

QByteArray TSha256OnThread::Final()
{
    std::unique_lock lock(FState->Mutex);
    FState->Drain(lock);
    return FState->Digest.Final();
}

} // namespace vorq
