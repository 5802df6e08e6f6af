/*
 * Sets the user agent, accepted types and content type that the update client's requests share.
 */
#include "update_http_setup.h"

#include "http_client.h"

namespace vorq {

void ApplyUpdateClientHeaders(HttpClient& http)
{
    http.SetUserAgent(QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    http.SetAccept(QStringLiteral("text/html, */*"));
    http.SetContentType(QStringLiteral("text/html"));
}

} // namespace vorq
