#pragma once
// The request settings every HTTP request of the update client carries (the
// date check, the signature and the archive), so that a server sees one
// client.

namespace vorq {

class HttpClient;

void ApplyUpdateClientHeaders(HttpClient& http);

} // namespace vorq
