#pragma once
// The library's base error: every failure of the suite is one of these, carrying
// its Polish message.

#include <QByteArray>
#include <QString>
#include <exception>

namespace vorq {

class EVorqError : public std::exception {
public:
    explicit EVorqError(const QString& message) : FMessage(message), FUtf8(message.toUtf8()) {}

    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

} // namespace vorq
