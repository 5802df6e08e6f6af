#pragma once
// The update request and its reply, as named values of a wire message.

#include "wire_frame.h"

#include <QString>

namespace vorq {

inline const QString WireCommandName = QStringLiteral("Command");
inline const QString WireMainParamName = QStringLiteral("MainParam");
inline const QString WireSecParamName = QStringLiteral("SecParam");
inline const QString WireResultName = QStringLiteral("Result");
inline const QString WireErrorName = QStringLiteral("Error");

inline constexpr qint32 UpdateCommandInstall = 1; // the service compares the low byte

struct TUpdateRequest {
    qint32 Command = 0;
    QString MainParam; // source: the unpacked update folder
    QString SecParam;  // destination: the program folder, with a trailing separator

    // Command, MainParam, SecParam in this order; empty texts are left out.
    TNamedValues ToValues() const;
    // Raises EWireFormat for a malformed entry.
    static TUpdateRequest FromValues(const TNamedValues& values);
    bool IsInstall() const { return (Command & 0xFF) == UpdateCommandInstall; }
};

struct TUpdateReply {
    bool Result = true;
    QString Error;

    // Error (only when Result is false and the text is not empty), then Result.
    TNamedValues ToValues() const;
    // Raises EWireFormat for a malformed entry.
    static TUpdateReply FromValues(const TNamedValues& values);
};

} // namespace vorq
