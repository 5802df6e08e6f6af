/*
 * Runs a small HTTP server on the loopback address. Each connection's bytes are gathered until the
 * header ends; then the request target is logged and answered, and the connection is closed after
 * one response. Answers come from a generated PNG icon, the auto-login check, pages added with
 * AddPage, or a 404. The auto-login check counts each attempt and compares every query parameter
 * with the expected customer and version. It also opens the sealed password and code with the seal
 * key, then either refuses with the list of faults or sets a cookie and returns a signed-in page.
 */
#include "test_shop.h"

#include "string_sealing.h"
#include "vorq_version.h"

#include <QBuffer>
#include <QImage>
#include <QTcpSocket>
#include <QUrlQuery>

namespace vorq::test {

TTestShop::TTestShop(QByteArray sealKey, TShopCustomer customer)
    : FSealKey(std::move(sealKey)), FCustomer(std::move(customer))
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection())
            Serve(socket);
    });
    // Port 0 lets the system choose a free port, which BaseUrl reads back through serverPort.
    // Because listening starts here, the shop answers as soon as it is constructed.
    listen(QHostAddress::LocalHost, 0);
}

QString TTestShop::BaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void TTestShop::AddPage(const QString& path, TShopResponse response)
{
    // Adding a page for a path that is already present replaces the earlier response.
    FPages.insert(path, std::move(response));
}

void TTestShop::Serve(QTcpSocket* socket)
{
    // Parenting each socket to the server ties its lifetime to the server, and the disconnected
    // connection below frees it earlier with deleteLater.
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // Anything that reaches 64 KiB without a complete header is dropped with no answer.
        if (buffer->size() > 64 * 1024) {
            socket->abort();
            return;
        }
        if (!buffer->contains("\r\n\r\n"))
            return;
        // Only the request line is parsed; for example, "GET /a?x=1 HTTP/1.1" splits into three
        // parts, with the target in the middle. Any other shape gets a 400, and the headers and
        // body are ignored.
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        TShopResponse response;
        if (requestLine.size() == 3) {
            const QUrl url(QString::fromLatin1(requestLine[1]));
            FRequests.append(url);
            response = Answer(url);
            emit Requested(url);
        } else {
            response.Status = 400;
        }
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.Status) + (response.Status == 200 ? " OK" : " Error") + "\r\n";
        head += "Content-Type: " + response.ContentType + "\r\n";
        // A non-negative AnnouncedLength replaces the real size. For example, announcing 1000 for
        // a 10-byte body leaves the client waiting for bytes that never come before the close.
        head += "Content-Length: " +
            QByteArray::number(response.AnnouncedLength >= 0 ? response.AnnouncedLength : response.Body.size()) +
            "\r\n";
        head += "Cache-Control: no-store\r\nConnection: close\r\n";
        for (const QByteArray& line : response.Headers)
            head += line + "\r\n";
        socket->write(head + "\r\n" + response.Body);
        // The Connection: close header and this disconnect limit every connection to one request.
        socket->disconnectFromHost();
        buffer->clear();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

TShopResponse TTestShop::Answer(const QUrl& url)
{
    // The icon is generated on each request as a 16×16 dark-green PNG, written into the response
    // body through a buffer.
    if (url.path() == QLatin1String("/favicon.png")) {
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::darkGreen);
        TShopResponse response;
        QBuffer buffer(&response.Body);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        response.ContentType = "image/png";
        return response;
    }
    // The auto-login page is matched by its ending, so any path prefix works. Other pages need
    // their exact path; the query is ignored when looking them up.
    if (url.path().endsWith(QLatin1String("/autoconnect.aspx")))
        return AutoConnect(url);
    const auto page = FPages.constFind(url.path());
    if (page != FPages.constEnd())
        return *page;
    TShopResponse missing;
    missing.Status = 404;
    missing.Body = "<html><head><title>brak</title></head></html>";
    return missing;
}

TShopResponse TTestShop::AutoConnect(const QUrl& url)
{
    ++FLogins;
    // Faults belong to the latest request only, so an accepted login leaves the list empty.
    FLoginFaults.clear();
    const QUrlQuery query(url);
    auto expect = [this, &query](const QString& name, const QString& value) {
        // As a server reads it: every escape undone.
        const QString got = query.queryItemValue(name, QUrl::FullyDecoded);
        if (got != value)
            FLoginFaults << name + "=" + got;
    };
    expect("user", FCustomer.User);
    expect("page", "default.aspx");
    expect("app", "ordanaviewer");
    expect("appv1", QString::number(VORQ_VERSION_MAJOR));
    expect("appv2", QString::number(VORQ_VERSION_MINOR));
    expect("appv3", QString::number(VORQ_VERSION_PATCH));
    expect("appv4", QString::number(VORQ_VERSION_TWEAK));
    expect("customer", QString::number(FCustomer.CustomerID));
    try {
        // Sealed values are compared only after opening. Any exception from UnsealText, on either
        // value, ends the check with the single "not hexadecimal" fault.
        if (UnsealText(FSealKey, query.queryItemValue("password")) != FCustomer.Pass)
            FLoginFaults << "password";
        const QString serial = UnsealText(FSealKey, query.queryItemValue("authserial"));
        // The opened code must be the expected code, a bar, and at least one more character. For
        // example, with "AB12" expected, "AB12|x" passes, while "AB12|" and "AB12" fail.
        if (!serial.startsWith(FCustomer.AuthSerial + "|") || serial.size() <= FCustomer.AuthSerial.size() + 1)
            FLoginFaults << "authserial=" + serial;
    } catch (...) {
        FLoginFaults << "not hexadecimal";
    }

    TShopResponse response;
    if (!FLoginFaults.isEmpty()) {
        response.Status = 403;
        response.Body =
            "<html><head><title>odmowa</title></head><body>" + FLoginFaults.join(", ").toUtf8() + "</body></html>";
        return response;
    }
    // The cookie value is the user name's UTF-8 bytes in hex. The page then HTML-escapes both the
    // beacon path and the user name before they enter the markup, and it adds the onload fetch
    // only when a beacon is set.
    response.Headers << "Set-Cookie: ordana_sesja=" + FCustomer.User.toUtf8().toHex() + "; Path=/";
    // An icon, and a script error that names the page's address: what a real
    // shop page brings, and what must neither be stored nor printed.
    response.Body = "<html><head><title>zalogowany</title><link rel=\"icon\" href=\"/favicon.png\">"
                    "<script>console.error('adres: ' + location.href); nieznanaFunkcja();</script>"
                    "</head><body" +
        (FLoadBeacon.isEmpty() ? QByteArray() : " onload=\"fetch('" + FLoadBeacon.toHtmlEscaped().toUtf8() + "')\"") +
        "><h1>Witaj, " + FCustomer.User.toHtmlEscaped().toUtf8() + "</h1></body></html>";
    return response;
}

} // namespace vorq::test
