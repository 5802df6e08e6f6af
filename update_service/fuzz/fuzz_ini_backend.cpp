// Feeds arbitrary bytes to the ini parser: the bytes stay as they were, the fast single lookup
// agrees with the parsed file, and a value set where it can be stored reads back.

#include "ini_backend_p.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    vorq::IniBackend ini(bytes);
    Expect(ini.Data() == bytes);
    const QStringList sections = ini.SectionNames();
    for (const QString& section : sections) {
        Expect(ini.HasSection(section));
        for (const QString& key : ini.KeyNames(section))
            Expect(ini.Value(section, key) == vorq::IniBackend::FindValue(bytes, section, key));
    }
    // A section, key and value taken from the input's own names, where they can be stored.
    const QString section = sections.isEmpty() ? QStringLiteral("S") : sections.last();
    const QStringList keys = ini.KeyNames(section);
    const QString key = keys.isEmpty() ? QStringLiteral("K") : keys.first();
    const QString value = QString::fromUtf8(bytes.left(16));
    if (vorq::IniBackend::CanStoreSection(section) && vorq::IniBackend::CanStoreKey(key) &&
        vorq::IniBackend::CanStoreValue(value)) {
        ini.SetValue(section, key, value);
        Expect(ini.Value(section, key) == value);
        Expect(vorq::IniBackend(ini.Data()).Value(section, key) == value);
        Expect(vorq::IniBackend::FindValue(ini.Data(), section, key) == value);
    }
    return 0;
}
