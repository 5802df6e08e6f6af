/*
 * Exercises HttpClient against an HttpFixtureServer whose handler builds each reply from the
 * request it received and which records those requests for later checks. RecordingTransfer logs
 * every HttpTransfer callback, so each test can compare what reached the transfer with the
 * client's contract. The tests cover HEAD reporting, transport failures, GET outcomes by status
 * and range, Content-Range diagnostics, cancellation and callback errors, and the GetSmall size
 * cap.
 */
#include "http_client.h"
#include "http_fixture_server.h"

#include <gtest/gtest.h>

#include <QTcpServer>

using vorq::EVorqError;
using vorq::HttpClient;
using vorq::test::FixturePayload;
using vorq::test::FixtureReply;
using vorq::test::FixtureRequest;
using vorq::test::HttpFixtureServer;

namespace {

class RecordingTransfer : public vorq::HttpTransfer {
public:
    void ResponseStarted(long status, qint64 length, bool partial) override
    {
        Status = status;
        Length = length;
        Partial = partial;
        ++Starts;
    }
    void BodyData(const char* data, std::size_t size) override { Body.append(data, qsizetype(size)); }
    void WorkBegin(qint64 expected) override { Expected = expected; }
    void Work(qint64 done) override
    {
        LastWork = done;
        ++WorkEvents;
    }
    void WorkEnd() override { Ended = true; }
    // A CancelAfter of -1 never cancels; otherwise the transfer is cancelled once the body holds
    // at least that many bytes, checked whenever the client polls.
    bool Cancelled() override { return CancelAfter >= 0 && Body.size() >= CancelAfter; }

    long Status = 0;
    // -2 marks a callback that never ran, distinct from -1, the length reported when a reply
    // declares none.
    qint64 Length = -2;
    bool Partial = false;
    int Starts = 0;
    QByteArray Body;
    qint64 Expected = -2;
    qint64 LastWork = 0;
    int WorkEvents = 0;
    bool Ended = false;
    qint64 CancelAfter = -1;
};

} // namespace

TEST(HttpClientHead, ReportsStatusDateAndLength)
{
    HttpFixtureServer server([](const FixtureRequest& request) {
        FixtureReply reply;
        if (request.Path == "/dated")
            reply.Header("Last-Modified", "Tue, 15 Dec 2026 10:20:30 GMT");
        if (request.Path == "/missing") {
            reply.Status = 404;
            reply.Reason = "Not Found";
        }
        reply.Body = "12345";
        return reply;
    });
    HttpClient client;
    client.SetConnectTimeoutMs(2000);
    auto dated = client.Head(server.Url("/dated"));
    EXPECT_EQ(dated.Status, 200);
    ASSERT_TRUE(dated.HasLastModified);
    EXPECT_EQ(dated.LastModified, QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30), Qt::UTC));
    EXPECT_EQ(dated.ContentLength, 5);
    EXPECT_EQ(server.Requests().first().Method, "HEAD");

    auto undated = client.Head(server.Url("/plain"));
    EXPECT_FALSE(undated.HasLastModified);
    // A 404 comes back as a status rather than an exception, since Head raises only on transport
    // failures.
    EXPECT_EQ(client.Head(server.Url("/missing")).Status, 404);
}

TEST(HttpClientHead, TransportFailuresRaise)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    HttpClient client;
    client.SetConnectTimeoutMs(2000);
    // Each URL fails differently: a refused connection, the https and ftp schemes excluded by the
    // plain-http rule, and an unparsable URL; all must raise EVorqError.
    for (const QString& url : {QStringLiteral("http://127.0.0.1:%1/a").arg(closedPort),
                               QStringLiteral("https://127.0.0.1:%1/a").arg(closedPort),
                               QStringLiteral("ftp://127.0.0.1/a"), QStringLiteral("not a url")}) {
        EXPECT_THROW(client.Head(url), EVorqError) << url.toStdString();
    }
}

TEST(HttpClientGet, AnswersAgainstThePlan)
{
    const QByteArray body = FixturePayload(100000);
    HttpFixtureServer server([&](const FixtureRequest& request) { return vorq::test::PlannedReply(request, body); });

    struct Case {
        const char* Path;
        qint64 ResumeFrom;
        bool Fails;
        bool Partial;
        qint64 Expected;
    };
    // Expected is what WorkBegin should receive: the declared length, -1 for a reply without one,
    // and 99000 for a resume at 1000 into the 100000-byte body.
    const Case cases[] = {
        {"/plain", 0, false, false, 100000},
        {"/404", 0, true, false, 0},
        {"/500", 0, true, false, 0},
        {"/nolength", 0, false, false, -1},
        {"/trickle", 0, false, false, 100000},
        {"/drop", 0, true, false, 0},
        {"/redirect", 0, true, false, 0},
        {"/range", 1000, false, true, 99000},
        {"/plain", 1000, false, false, 100000}, // a 200 to a range request: whole body
        {"/wrongrange", 1000, true, false, 0},  // 206 from another offset
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        RecordingTransfer transfer;
        // Failing cases must raise before WorkEnd runs, so Ended stays false.
        if (c.Fails) {
            EXPECT_THROW(client.Get(server.Url(c.Path), c.ResumeFrom, transfer), EVorqError);
            EXPECT_FALSE(transfer.Ended);
            continue;
        }
        client.Get(server.Url(c.Path), c.ResumeFrom, transfer);
        EXPECT_EQ(transfer.Starts, 1);
        EXPECT_EQ(transfer.Partial, c.Partial);
        EXPECT_EQ(transfer.Expected, c.Expected);
        // A partial reply must carry exactly the bytes from the resume offset on; a 200 to a range
        // request carries the whole body.
        EXPECT_EQ(transfer.Body, c.Partial ? body.mid(int(c.ResumeFrom)) : body);
        // The last Work call reports the running total, which must equal the body size.
        EXPECT_EQ(transfer.LastWork, transfer.Body.size());
        EXPECT_TRUE(transfer.Ended);
    }
    const auto requests = server.Requests();
    bool rangeAsked = false;
    // The Range header sent for /range must be the open-ended form built from the resume offset
    // 1000.
    for (const auto& request : requests)
        if (request.Path == "/range")
            rangeAsked = request.Headers.value("range") == "bytes=1000-";
    EXPECT_TRUE(rangeAsked);
}

TEST(HttpClientGet, PartialReplyThatDoesNotFitSaysWhatIsWrong)
{
    struct Case {
        const char* Path;
        const char* ContentRange; // null: none
        int BodyBytes;
        qint64 ResumeFrom;
        const char* Cause;
    };
    // Each case breaks one check in ContentRangeProblem or Start: no header, a non-number end, end
    // before start, an end not below the total, a start other than the resume offset, 500 body
    // bytes against a 1000-byte span, and a 206 when no range was asked.
    const Case cases[] = {
        {"/none", nullptr, 500, 1000, "bez nagłówka Content-Range"},
        {"/garbled", "bytes 1000-x/2000", 500, 1000, "nieprawidłowym nagłówkiem Content-Range: bytes 1000-x/2000"},
        {"/backwards", "bytes 1500-1000/2000", 500, 1000, "nieprawidłowym nagłówkiem Content-Range"},
        {"/pasttotal", "bytes 1000-2000/2000", 1001, 1000, "nieprawidłowym nagłówkiem Content-Range"},
        {"/elsewhere", "bytes 0-499/2000", 500, 1000,
         "od bajtu 0 zamiast od bajtu 1000 (Content-Range: bytes 0-499/2000)"},
        {"/short", "bytes 1000-1999/2000", 500, 1000, "długość 500 nie zgadza się"},
        {"/unasked", "bytes 0-499/2000", 500, 0, "nie poproszono o część"},
    };
    HttpFixtureServer server([&](const FixtureRequest& request) {
        FixtureReply reply;
        for (const Case& c : cases) {
            if (request.Path != c.Path)
                continue;
            reply.Status = 206;
            reply.Reason = "Partial Content";
            if (c.ContentRange)
                reply.Header("Content-Range", c.ContentRange);
            reply.Body = QByteArray(c.BodyBytes, 'x');
        }
        return reply;
    });
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        RecordingTransfer transfer;
        QString message;
        try {
            client.Get(server.Url(c.Path), c.ResumeFrom, transfer);
        } catch (const EVorqError& error) {
            message = error.Message();
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Cause))) << message.toStdString();
        // The message must not be the generic status wording containing "błędem": a 206 is
        // diagnosed by its own checks, not treated as a bad status.
        EXPECT_FALSE(message.contains(QStringLiteral("błędem"))) << message.toStdString();
        // Start raises before ResponseStarted, so the transfer never sees the reply.
        EXPECT_EQ(transfer.Starts, 0); // nothing of the body is taken
    }
}

TEST(HttpClientGet, CallbackErrorsAndCancelEndTheTransfer)
{
    const QByteArray body = FixturePayload(200000);
    HttpFixtureServer server([&](const FixtureRequest&) {
        FixtureReply reply;
        reply.Body = body;
        // Sending the body in 10000-byte pieces 5 ms apart gives the client several chances to
        // poll Cancelled before the transfer ends.
        reply.TrickleChunk = 10000;
        reply.TrickleDelayMs = 5;
        return reply;
    });
    HttpClient client;
    RecordingTransfer cancelled;
    cancelled.CancelAfter = 1;
    // Cancellation surfaces as EVorqError, and fewer than all 200000 bytes arrive.
    EXPECT_THROW(client.Get(server.Url("/a"), 0, cancelled), EVorqError);
    EXPECT_LT(cancelled.Body.size(), body.size());

    struct Failing : RecordingTransfer {
        void BodyData(const char*, std::size_t) override { throw EVorqError("disk full"); }
    } failing;
    try {
        client.Get(server.Url("/a"), 0, failing);
        FAIL();
    } catch (const EVorqError& error) {
        // The exception from BodyData is rethrown by Get unchanged, not replaced by a transport
        // error.
        EXPECT_EQ(error.Message(), "disk full");
    }
}

TEST(HttpClientGet, SmallResourceIsCapped)
{
    HttpFixtureServer server([](const FixtureRequest&) {
        FixtureReply reply;
        reply.Body = QByteArray(5000, 'x');
        return reply;
    });
    HttpClient client;
    // A body exactly at the cap is accepted; a cap one byte smaller raises.
    EXPECT_EQ(client.GetSmall(server.Url("/sig"), 5000).size(), 5000);
    EXPECT_THROW(client.GetSmall(server.Url("/sig"), 4999), EVorqError);
}
