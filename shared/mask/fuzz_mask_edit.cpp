// Masks from the grammar (or raw mask texts) edited by the fuzzer's keys and
// pastes through the mode's one edit path (the one the masked edit widget
// calls), from the states a user starts in; the invariants of the grammar's
// masks must hold after every step (among them:
// short texts format to themselves, every accepted text formats stably, and a
// "*" blank never reads as a value that did not fit).

#include "mask_scenario.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype kMaxCompiledLength = 256;

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    int Pick(int n)
    {
        if (FPos >= FSize)
            return 0;
        return int(FData[FPos++]) % n;
    }
    bool Empty() const { return FPos >= FSize; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes(data, size);
    const vorq::test::ChoiceSource pick = [&](int n) { return bytes.Pick(n); };
    const bool raw = bytes.Pick(4) == 0;
    QString mask;
    if (raw) {
        const int n = bytes.Pick(24);
        int digits = 0; // a longer run would give a size in the millions
        for (int i = 0; i < n; ++i) {
            const QChar c(u"09#LlAaCc-()/:.;\\!<>BNDTZS 1u"[bytes.Pick(29)]);
            digits = c.isDigit() ? digits + 1 : 0;
            if (digits <= 2)
                mask += c;
        }
    } else {
        mask = vorq::test::RandomMask(pick);
    }
    const vorq::RegionalSettings rs = bytes.Pick(2) ? vorq::test::DottedPreset() : vorq::test::IsoPreset();
    if (!raw && bytes.Pick(4) == 0) {
        // A string mask with literals: short texts format to themselves.
        const QString stringMask = vorq::test::RandomMask(pick, true);
        vorq::TVorqStandardMask m(rs);
        m.SetMask(stringMask);
        const QString why = vorq::test::CheckShortTextFormat(m, vorq::test::RandomShortText(pick, m.MaxChars()));
        if (!why.isEmpty()) {
            std::fprintf(stderr, "mask \"%s\": %s\n", qPrintable(stringMask), qPrintable(why));
            std::abort();
        }
    }
    if (!raw && bytes.Pick(4) == 0) {
        // Formatting a text the mask accepts, and formatting the result again, agree.
        vorq::TVorqStandardMask m(rs);
        m.SetMask(mask);
        const QString text = m.MaskEdyTyp() == u'N' && bytes.Pick(4)
            ? vorq::test::RandomNumericText(pick)
            : vorq::test::RandomShortText(pick, m.MaxChars() + 2);
        const QString why = vorq::test::CheckFormatStable(m, text);
        if (!why.isEmpty()) {
            std::fprintf(stderr, "mask \"%s\": %s\n", qPrintable(mask), qPrintable(why));
            std::abort();
        }
    }
    // A short mask text may compile to thousands of positions (large counts);
    // editing them is slow but not wrong, and real masks are short.
    if (vorq::CompileMask(mask, rs).size() > kMaxCompiledLength)
        return 0;
    if (!raw && bytes.Pick(4) == 0) {
        // Typed after a click anywhere, every character is kept in order.
        const QString why = vorq::test::CheckTypingAfterAClick(mask, rs, pick);
        if (!why.isEmpty()) {
            std::fprintf(stderr, "mask \"%s\": %s\n", qPrintable(mask), qPrintable(why));
            std::abort();
        }
    }
    const auto start = vorq::test::MaskStart(bytes.Pick(int(vorq::test::MaskStart::Count)));
    vorq::test::MaskScenario scenario(mask, rs, start, bytes.Pick(int(vorq::CompileMask(mask, rs).size()) + 2));
    for (int step = 0; step < 200 && !bytes.Empty(); ++step) {
        const QString why = scenario.Step(pick);
        if (!raw && !why.isEmpty()) {
            std::fprintf(stderr, "mask \"%s\": %s\n", qPrintable(mask), qPrintable(why));
            std::abort();
        }
    }
    return 0;
}
