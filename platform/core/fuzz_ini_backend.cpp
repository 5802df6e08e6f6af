// Feeds arbitrary bytes to the ini parser: the bytes stay as they were, the fast single lookup
// agrees with the parsed file, and a value set where it can be stored reads back.

#include "ini_backend_p.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A name the interface can address: a listed name that ends in a carriage return or another
// space the parser keeps is trimmed away by a lookup.
bool Addressable(const QString& name, bool section)
{
    return name.trimmed() == name &&
        (section ? vorq::IniBackend::CanStoreSection(name) : vorq::IniBackend::CanStoreKey(name));
}

void Expect(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    vorq::IniBackend ini(bytes);
    Expect(ini.Data() == bytes, "the bytes stay");
    const QStringList sections = ini.SectionNames();
    for (const QString& section : sections) {
        if (!Addressable(section, true))
            continue;
        Expect(ini.HasSection(section), "a listed section is there");
        for (const QString& key : ini.KeyNames(section))
            if (Addressable(key, false))
                Expect(ini.Value(section, key) == vorq::IniBackend::FindValue(bytes, section, key),
                       "the fast lookup agrees");
    }
    // A section, key and value taken from the input's own names, where they can be stored.
    const QString section = sections.isEmpty() ? QStringLiteral("S") : sections.last();
    const QStringList keys = ini.KeyNames(section);
    const QString key = keys.isEmpty() ? QStringLiteral("K") : keys.first();
    // Blanks around a value and one pair of quotes are dropped when it is read, as on Windows: the
    // value has neither.
    const QString value =
        QString::fromUtf8(bytes.left(16)).remove(QLatin1Char('"')).remove(QLatin1Char('\'')).trimmed();
    if (Addressable(section, true) && Addressable(key, false) && vorq::IniBackend::CanStoreValue(value)) {
        ini.SetValue(section, key, value);
        Expect(ini.Value(section, key) == value, "the set value reads back");
        Expect(vorq::IniBackend(ini.Data()).Value(section, key) == value, "the set value reads back from the bytes");
        Expect(vorq::IniBackend::FindValue(ini.Data(), section, key) == value, "the fast lookup finds the set value");
    }
    return 0;
}
