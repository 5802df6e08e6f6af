// Feeds arbitrary bytes to the manifest parser and to the reader of a signature file. A manifest
// that parses is written out and read back to the same text.

#include "update_manifest.h"
#include "update_signature.h"
#include "vorq_error.h"

#include <cstdint>
#include <cstdlib>

namespace {

void CheckRoundTrip(const vorq::TUpdateManifest& manifest)
{
    const QByteArray text = manifest.ToText();
    const vorq::TUpdateManifest again = vorq::TUpdateManifest::FromText(text); // raises: a fault
    if (again.ToText() != text || again.Files.size() != manifest.Files.size() ||
        again.Folders.size() != manifest.Folders.size())
        std::abort();
    for (const vorq::TManifestFile& file : manifest.Files)
        if (!vorq::IsSafeManifestPath(file.Path) || !again.FindFile(file.Path))
            std::abort();
    for (const QString& folder : manifest.Folders)
        if (!vorq::IsSafeManifestPath(folder) || !again.HasFolder(folder))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const bool signature : {false, true}) {
        vorq::TUpdateManifest manifest;
        try {
            manifest = signature ? vorq::ManifestOfSignature(bytes) : vorq::TUpdateManifest::FromText(bytes);
        } catch (const vorq::EVorqError&) {
            continue;
        }
        try {
            CheckRoundTrip(manifest);
        } catch (const vorq::EVorqError&) {
            std::abort();
        }
    }
    return 0;
}
