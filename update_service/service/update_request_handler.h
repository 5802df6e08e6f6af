#pragma once
// Answers one update request: command 1 (low byte) installs an unpacked,
// signed update folder into an allowed program folder.

#include "wire_frame.h"

#include <QString>

#include <optional>

namespace vorq {

struct TServicePaths {
    QString ProgramFoldersFile; // ProgramFolders and its "<file>.d"
    QString StateFolder;        // install journals and release records
    QString TrustedKeysFolder;  // extra trusted public keys

    // The paths from the environment (or their defaults).
    static TServicePaths FromEnvironment();
};

// What the service knows of a connection's client.
struct TRequestContext {
    std::optional<unsigned> PeerUid; // from the kernel; nothing when unknown
};

class TUpdateRequestHandler {
public:
    explicit TUpdateRequestHandler(TServicePaths paths);

    // Fills Response from Request; raises EWireFormat when the request's
    // values are malformed (the connection is then closed without a reply).
    void OnExecuteRequest(const TRequestContext& Context, const TWireMessage& Request, TWireMessage& Response) const;

    // Where the service looks for the signature of an unpacked folder.
    static QString SignaturePathFor(const QString& sourceFolder);

private:
    void Install(const QString& source, const QString& destination, std::optional<unsigned> peerUid) const;

    TServicePaths FPaths;
};

} // namespace vorq
