#pragma once
// A small shop on 127.0.0.1 for tests and the benchmark: it answers the
// auto-login request only when the sealed password and code open with the
// seal key and the other parameters are as expected, and serves fixed pages.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace vorq::test {

struct TShopResponse {
    int Status = 200;
    QByteArray ContentType = "text/html; charset=utf-8";
    QList<QByteArray> Headers; // whole header lines without CR LF
    QByteArray Body;
    // The length announced when it is not the body's: the body is sent and
    // the connection closed, as when it drops mid-way.
    qint64 AnnouncedLength = -1;
};

struct TShopCustomer {
    QString User;
    QString Pass;
    QString AuthSerial;
    int CustomerID = 0;
};

class TTestShop : public QTcpServer {
    Q_OBJECT
public:
    // Listens on 127.0.0.1, on a free port.
    TTestShop(QByteArray sealKey, TShopCustomer customer);

    QString BaseUrl() const; // "http://127.0.0.1:<port>"
    void AddPage(const QString& path, TShopResponse response);

    // Every request's path and query, in order, since the last ForgetRequests.
    const QList<QUrl>& Requests() const { return FRequests; }
    void ForgetRequests() { FRequests.clear(); }
    // Why the last auto-login request was refused; empty when it was accepted.
    const QStringList& LoginFaults() const { return FLoginFaults; }
    int Logins() const { return FLogins; }
    // When set, the signed-in page asks for this path once its load ends.
    void SetLoadBeacon(const QString& path) { FLoadBeacon = path; }

signals:
    void Requested(const QUrl& url);

private:
    void Serve(QTcpSocket* socket);
    TShopResponse Answer(const QUrl& url);
    TShopResponse AutoConnect(const QUrl& url);

    QByteArray FSealKey;
    TShopCustomer FCustomer;
    QHash<QString, TShopResponse> FPages;
    QList<QUrl> FRequests;
    QStringList FLoginFaults;
    int FLogins = 0;
    QString FLoadBeacon;
};

} // namespace vorq::test
