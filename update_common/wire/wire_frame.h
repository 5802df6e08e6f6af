#pragma once
// The message frame on the service socket: 8-byte ID length, UTF-16LE ID,
// 8-byte data size, the named-value block; little-endian. An ID length of -1
// in place of the next frame ends the connection.

#include "named_values.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <exception>

namespace vorq {

inline constexpr qint64 WireEndOfConnection = -1;
inline constexpr qint64 WireChunkBytes = 65536; // largest single read or write of data

struct TWireMessage {
    QString ID;
    TNamedValues Data;
};

// The byte channel a frame travels on (a socket connection). Each call moves
// exactly the count given or reports failure.
class IWireChannel {
public:
    virtual ~IWireChannel() = default;
    virtual bool ReadExact(void* buffer, std::size_t count) = 0;
    virtual bool WriteAll(const void* buffer, std::size_t count) = 0;
};

// Adapts any object with ReadExact/WriteAll of the same shape (the socket
// connection of the IPC layer) to IWireChannel.
template <class T> class TWireChannelOn : public IWireChannel {
public:
    explicit TWireChannelOn(T& channel) : FChannel(channel) {}
    bool ReadExact(void* buffer, std::size_t count) override { return FChannel.ReadExact(buffer, count); }
    bool WriteAll(const void* buffer, std::size_t count) override { return FChannel.WriteAll(buffer, count); }

private:
    T& FChannel;
};

// The step at which reading or writing a frame stopped.
enum class EWireStep {
    None,
    WriteId, // ID length and ID
    WriteDataSize,
    WriteChunk,
    ReadIdLength,
    ReadId,
    ReadDataSize,
    ReadData,
};

// The client's description of a failed step of the wire ("WriteFile failed while
// writing message ID", ...); empty for None.
QString WireStepDescription(EWireStep step);

// The whole frame as bytes (golden tests, fuzzing, the end marker).
QByteArray EncodeWireFrame(const TWireMessage& message);
QByteArray EncodeWireEndOfConnection();

class TWireWriter {
public:
    explicit TWireWriter(IWireChannel& channel) : FChannel(channel) {}
    // ID length and ID in one write, the data size in a second, then the data
    // in writes of at most WireChunkBytes. False on a failed write.
    bool WriteMessage(const TWireMessage& message);
    bool WriteEndOfConnection();
    EWireStep FailedStep() const { return FFailed; }

private:
    IWireChannel& FChannel;
    EWireStep FFailed = EWireStep::None;
};

class TWireReader {
public:
    enum class EResult {
        Message,         // a well-formed frame was read
        EndOfConnection, // the peer sent the end marker
        ReadFailed,      // the channel failed or closed (see FailedStep)
        Malformed,       // lengths or block broke the format or the caps
    };

    // maxDataBytes (at most WireMaxDataBytes) caps the data block of each
    // frame read; a larger one is Malformed before any of it is read.
    explicit TWireReader(IWireChannel& channel, qint64 maxDataBytes = WireMaxDataBytes)
        : FChannel(channel), FMaxDataBytes(maxDataBytes)
    {}
    EResult ReadMessage(TWireMessage& message);
    EWireStep FailedStep() const { return FFailed; }

    // Parses one whole frame from bytes; Malformed also when bytes are left over
    // or missing (used by tests and the fuzz target).
    static EResult ParseFrame(const QByteArray& bytes, TWireMessage& message);

private:
    IWireChannel& FChannel;
    qint64 FMaxDataBytes;
    EWireStep FFailed = EWireStep::None;
};

} // namespace vorq
