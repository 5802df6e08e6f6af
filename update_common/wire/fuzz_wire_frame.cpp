// Feeds arbitrary bytes to the frame reader, as a whole frame and as a stream.

#include "update_request.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class TBytesChannel : public vorq::IWireChannel {
public:
    // Serves the input bytes in order; a read asking for more than remains fails without consuming
    // anything, which ends the stream.
    TBytesChannel(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool ReadExact(void* buffer, std::size_t count) override
    {
        // FPos never exceeds FSize, so the subtraction cannot wrap.
        if (FSize - FPos < count)
            return false;
        std::memcpy(buffer, FData + FPos, count);
        FPos += count;
        return true;
    }
    bool WriteAll(const void*, std::size_t) override { return true; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// Runs both value parsers on every message; only EWireFormat is expected, so any other exception
// escapes and the fuzzer reports it.
void ReadValues(const vorq::TWireMessage& message)
{
    try {
        const vorq::TUpdateRequest request = vorq::TUpdateRequest::FromValues(message.Data);
        (void)request.IsInstall();
        (void)vorq::TUpdateReply::FromValues(message.Data);
    } catch (const vorq::EWireFormat&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    vorq::TWireMessage message;
    // Treats the whole input as one frame, then feeds the same bytes as a stream below.
    if (vorq::TWireReader::ParseFrame(bytes, message) == vorq::TWireReader::EResult::Message) {
        // A frame that parses is written back byte for byte.
        if (vorq::EncodeWireFrame(message) != bytes)
            std::abort();
        ReadValues(message);
    }
    TBytesChannel channel(data, size);
    vorq::TWireReader reader(channel);
    // At most 16 messages per input keeps each run bounded.
    for (int i = 0; i < 16; ++i) {
        vorq::TWireMessage streamed;
        if (reader.ReadMessage(streamed) != vorq::TWireReader::EResult::Message)
            break;
        ReadValues(streamed);
    }
    return 0;
}
