/*
 * Randomized property tests drive the mask engine with generated masks and one of two regional
 * presets. Each test seeds std::mt19937 from the MASK_SEED environment variable plus its own
 * constant, so a run can be repeated exactly and the tests draw different sequences. It wraps the
 * generator as a ChoiceSource returning 0..n-1. Every round hands its inputs to a checker from
 * mask_scenario.h, which returns an empty string on success or a reason, and the reason is
 * reported with the mask. Each test stops after five reported failures.
 */
#include "mask_scenario.h"

#include <gtest/gtest.h>

#include <random>

namespace vorq {
namespace {

TEST(MaskRandom, InvariantsHoldAfterEveryStep)
{
    // An unset MASK_SEED reads as 0, so a plain run always uses the same sequence; setting it
    // shifts every draw in this test.
    std::mt19937 rng(qEnvironmentVariableIntValue("MASK_SEED") + 20240512);
    // rng() % n yields 0..n-1, so n must be positive; pick(2) is a coin flip between the two
    // presets.
    const test::ChoiceSource pick = [&](int n) { return int(rng() % unsigned(n)); };
    int failures = 0;
    // The limit is re-read each round: MASK_ROUNDS overrides the default of 400, and the loop also
    // ends at the fifth failure.
    for (int round = 0;
         round < (qEnvironmentVariableIsSet("MASK_ROUNDS") ? qEnvironmentVariableIntValue("MASK_ROUNDS") : 400) &&
         failures < 5;
         ++round) {
        const QString mask = test::RandomMask(pick);
        const RegionalSettings rs = pick(2) ? test::DottedPreset() : test::IsoPreset();
        // Rounds take the MaskStart values in turn by round index, whatever the random draws are.
        const auto start = test::MaskStart(round % int(test::MaskStart::Count));
        // The last argument is drawn from 0 to RandomMaskLength(mask, rs) + 1.
        test::MaskScenario scenario(mask, rs, start, pick(test::RandomMaskLength(mask, rs) + 2));
        const QString initial = test::CheckText(scenario.Mask(), scenario.Host().Text);
        // A masked scenario must begin in a state CheckText accepts; if it does not, the round
        // counts as a failure and its steps are skipped.
        if (scenario.Mask().IsMasked() && !initial.isEmpty()) {
            ADD_FAILURE() << mask.toStdString() << ": " << initial.toStdString();
            ++failures;
            continue;
        }
        // Up to 80 random steps run per round; the first non-empty reason is reported with the
        // mask, start, decimal separator and step number, and it ends the round.
        for (int step = 0; step < 80; ++step) {
            const QString why = scenario.Step(pick);
            if (!why.isEmpty()) {
                ADD_FAILURE() << "mask \"" << mask.toStdString() << "\" start " << int(start) << " decimal "
                              << QString(rs.DecimalSeparator).toStdString() << ", step " << step << ": "
                              << why.toStdString();
                ++failures;
                break;
            }
        }
    }
}

TEST(MaskRandom, EveryCharacterTypedAfterAClickIsKeptInOrder)
{
    std::mt19937 rng(qEnvironmentVariableIntValue("MASK_SEED") + 20261217);
    const test::ChoiceSource pick = [&](int n) { return int(rng() % unsigned(n)); };
    int failures = 0;
    // The count is a fixed 4000 rounds that MASK_ROUNDS does not change; the checker gets pick, so
    // its own choices follow the same seed.
    for (int round = 0; round < 4000 && failures < 5; ++round) {
        const QString mask = test::RandomMask(pick);
        const QString why =
            test::CheckTypingAfterAClick(mask, pick(2) ? test::DottedPreset() : test::IsoPreset(), pick);
        if (!why.isEmpty()) {
            ADD_FAILURE() << "mask \"" << mask.toStdString() << "\": " << why.toStdString();
            ++failures;
        }
    }
}

TEST(MaskRandom, ShortTextsOfStringMasksFormatToThemselves)
{
    std::mt19937 rng(qEnvironmentVariableIntValue("MASK_SEED") + 20241216);
    const test::ChoiceSource pick = [&](int n) { return int(rng() % unsigned(n)); };
    int failures = 0;
    for (int round = 0; round < 2000 && failures < 5; ++round) {
        const QString mask = test::RandomMask(pick, true);
        TVorqStandardMask m(pick(2) ? test::DottedPreset() : test::IsoPreset());
        m.SetMask(mask);
        // The text length is bounded by MaxChars of the compiled mask, so SetMask must come first.
        const QString why = test::CheckShortTextFormat(m, test::RandomShortText(pick, m.MaxChars()));
        if (!why.isEmpty()) {
            ADD_FAILURE() << "mask \"" << mask.toStdString() << "\": " << why.toStdString();
            ++failures;
        }
    }
}

TEST(MaskRandom, AcceptedTextsFormatStably)
{
    std::mt19937 rng(qEnvironmentVariableIntValue("MASK_SEED") + 20261216);
    const test::ChoiceSource pick = [&](int n) { return int(rng() % unsigned(n)); };
    int failures = 0;
    const int rounds = qEnvironmentVariableIsSet("MASK_ROUNDS") ? qEnvironmentVariableIntValue("MASK_ROUNDS") : 20000;
    for (int round = 0; round < rounds && failures < 5; ++round) {
        // Odd rounds use RandomUnusualMask and even rounds use RandomMask.
        const QString mask = round % 2 ? test::RandomUnusualMask(pick) : test::RandomMask(pick);
        TVorqStandardMask m(pick(2) ? test::DottedPreset() : test::IsoPreset());
        m.SetMask(mask);
        // For a numeric mask pick(4) is non-zero three times in four, so most rounds use numeric
        // text; the rest, and all other masks, get short text up to two characters past MaxChars,
        // so overlong input is also checked.
        const QString text = m.MaskEdyTyp() == u'N' && pick(4) ? test::RandomNumericText(pick)
                                                               : test::RandomShortText(pick, m.MaxChars() + 2);
        const QString why = test::CheckFormatStable(m, text);
        if (!why.isEmpty()) {
            ADD_FAILURE() << "mask \"" << mask.toStdString() << "\": " << why.toStdString();
            ++failures;
        }
    }
}

} // namespace
} // namespace vorq
