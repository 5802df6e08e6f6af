/*
 * Moves the update request and its reply to and from TNamedValues. The order of the writes fixes
 * the order of the entries on the wire. Absent entries read back as 0, empty text or false.
 */
#include "update_request.h"

namespace vorq {

TNamedValues TUpdateRequest::ToValues() const
{
    TNamedValues values;
    values.WriteInteger(WireCommandName, Command);
    values.WriteString(WireMainParamName, MainParam);
    values.WriteString(WireSecParamName, SecParam);
    return values;
}

TUpdateRequest TUpdateRequest::FromValues(const TNamedValues& values)
{
    TUpdateRequest request;
    request.Command = values.ReadInteger(WireCommandName);
    request.MainParam = values.ReadString(WireMainParamName);
    request.SecParam = values.ReadString(WireSecParamName);
    return request;
}

TNamedValues TUpdateReply::ToValues() const
{
    TNamedValues values;
    // Error goes out only with a failed result, and WriteString also leaves it out when it is
    // empty.
    if (!Result)
        values.WriteString(WireErrorName, Error);
    values.WriteBoolean(WireResultName, Result);
    return values;
}

TUpdateReply TUpdateReply::FromValues(const TNamedValues& values)
{
    TUpdateReply reply;
    reply.Error = values.ReadString(WireErrorName);
    reply.Result = values.ReadBoolean(WireResultName);
    return reply;
}

} // namespace vorq
