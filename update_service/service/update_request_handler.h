#pragma once
// Answers one update request: command 1 (low byte) installs an unpacked,
// signed update folder into an allowed program folder.

#include "ipc_connection.h"
#include "log_every.h"
#include "wire_frame.h"

#include <QString>

#include <memory>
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
    std::optional<long> PeerPid;
    // The connection the request came on: the signature is checked in its
    // turn (TIpcConnection::WaitForTurn). Without one, at once.
    TIpcConnection* Connection = nullptr;
};

// What an install that stands leaves to do: deleting the files it replaced.
// Holds the program folder's lock and the install's journal until Run (or
// the destructor) has done it.
class TInstallCleanUp {
public:
    virtual ~TInstallCleanUp() = default;
    virtual void Run() = 0;
};

class TUpdateRequestHandler {
public:
    explicit TUpdateRequestHandler(TServicePaths paths);

    // Fills Response from Request and logs one line for it (peer, folders,
    // application and release, outcome, time taken); raises EWireFormat when
    // the request's values are malformed (the connection is then closed
    // without a reply).
    // With afterReply, an install that stands hands over the deletion of the
    // replaced files, to run once the reply is sent (the program folder stays
    // locked until then); without it they are deleted before returning.
    void OnExecuteRequest(const TRequestContext& Context, const TWireMessage& Request, TWireMessage& Response,
                          std::unique_ptr<TInstallCleanUp>* afterReply = nullptr) const;

    // Logs a connection closed because its frame did not arrive within the
    // frame time-out, in the lines that count a user's failures.
    void NoteFrameTimedOut(const TRequestContext& Context) const;

    // Where the service looks for the signature of an unpacked folder.
    static QString SignaturePathFor(const QString& sourceFolder);

private:
    // Kinds of lines a user other than root can cause again and again: each
    // logged at most once a second per user, with a count.
    enum class EFailure { None, NothingToDo, Refused, BadSignature, InstallFailed, FrameTimedOut };
    // What the log line tells of an install.
    struct TInstallNote {
        QString App;
        QString Released;
        EFailure Failure = EFailure::Refused; // the step a failure came from
    };
    // A successful install and every line of root's is written; other lines
    // as FLines allows.
    void Log(const TRequestContext& context, EFailure failure, bool warning, const QString& line) const;
    std::unique_ptr<TInstallCleanUp> Install(const QString& source, const QString& destination,
                                             const TRequestContext& context, TInstallNote& note) const;

    TServicePaths FPaths;
    mutable TLogEvery FLines;
};

} // namespace vorq
