// TNQXMuteGlyphModelsTests: the speaker's index over the volume thresholds and muted, safe for volumes below zero and
// no number at all; the microphone's level and dots; one shared instance per glyph; the symbols, their image cache
// and the key paths a row's bindings read through.
#include "TNQXMuteGlyphModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Observation/Observable.h"

#include "QXKeyValue.h"
#include "SourceRowsTesting.h"

using platform::observation::AnyValue;

namespace {

// NaN compares false with every number, so code that only tests thresholds can fall through to any
// branch; the tables below pin down which result it must give.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A row as the bindings see it: the two glyphs under the row's keys.
class GlyphRow : public platform::observation::Observable {
public:
    // The getters capture muted and volume by value, since both parameters are gone by the time a
    // key is read.
    GlyphRow(bool muted, float volume)
    {
        // The value is the shared glyph object itself, which lets a key path such as
        // muteSpeaker.ringsPhase go on from the row into the glyph.
        registerKey("muteSpeaker", [=] { return AnyValue(TNQXMuteSpeakerModel::speakerWithMuted(muted, volume)); });
        registerKey("muteMic", [=] { return AnyValue(TNQXMuteMicModel::micWithMuted(muted, volume)); });
    }
};

} // namespace

TEST(TNQXMuteSpeakerModel, TheIndexFollowsTheThresholdsAndStaysInTheTableForAnyVolume)
{
    struct Row {
        const char* name;
        bool muted;
        float volume;
        int index;
    };
    // Muted wins over any volume and gives 0. The steps fit thirds of full volume: 0.33 is just
    // under one third and gives 1, 0.34 is just over and gives 2, 0.67 is just over two thirds and
    // gives 3. Full volume is still 3, and anything above it is 4.
    const Row rows[] = {
        {"muted at full volume", true, 1.0f, 0},
        {"muted in the boost range", true, 1.5f, 0},
        {"silent, not muted: level 0's rings", false, 0.0f, 1},
        {"33 %", false, 0.33f, 1},
        {"34 %", false, 0.34f, 2},
        {"67 %", false, 0.67f, 3},
        {"100 %", false, 1.0f, 3},
        {"101 %", false, 1.01f, 4},
        {"below zero reads as silent", false, -0.5f, 1},
        {"far below zero", false, -0.671f, 1},
        {"the lowest float", false, std::numeric_limits<float>::lowest(), 1},
        {"minus infinity", false, -kInfinity, 1},
        {"infinity is past full volume", false, kInfinity, 4},
        {"no number reads as muted", false, kNaN, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNQXMuteSpeakerModel::indexForMuted(row.muted, row.volume), row.index);
        const auto& glyph = TNQXMuteSpeakerModel::speakerWithMuted(row.muted, row.volume);
        // Checked before the comparisons, because two empty pointers would compare equal and hide
        // a missing glyph.
        ASSERT_TRUE(glyph);
        // Pointers are compared, not contents: a new glyph with equal fields would fail here.
        EXPECT_EQ(glyph, TNQXMuteSpeakerModel::shared()[size_t(row.index)]) << "the shared instance";
        EXPECT_EQ(glyph, TNQXMuteSpeakerModel::speakerWithMuted(row.muted, row.volume)) << "the same object again";
    }
}

TEST(TNQXMuteSpeakerModel, EachIndexHasItsSymbolPhaseAndOffRings)
{
    // Runs before any symbol is asked for, since the second half of the test needs the bundle's
    // art.
    sourcerows::installApplicationMarkup();
    // Index 0 is the muted glyph, 1 to 3 share the middle phase and 4 is the boost range. The off
    // rings are visible in the middle phase alone, so the two tables have to change together.
    const int phases[] = {0, 1, 1, 1, 2};
    const bool offRings[] = {false, true, true, true, false};
    for (int index = 0; index < TNQXMuteSpeakerModel::kLevels; ++index) {
        SCOPED_TRACE(index);
        const TNQXMuteSpeakerModel& glyph = *TNQXMuteSpeakerModel::shared()[size_t(index)];
        EXPECT_EQ(glyph.level(), index);
        EXPECT_EQ(glyph.symbolName(), "speaker-volume." + std::to_string(index));
        EXPECT_EQ(glyph.ringsPhase(), phases[index]);
        EXPECT_EQ(glyph.offRingsVisible(), offRings[index]);
    }
    // The key joins the name and the point size, so an image made at another size could not be
    // taken for this one.
    EXPECT_EQ(TNQXMuteSpeakerModel::ringsCacheKey("speaker-volume.3"), "speaker-volume.3:14.5");
    // Made once per name: the bundle's symbol at 14.5 points, the same image for every later ask.
    const auto rings = TNQXMuteSpeakerModel::ringsImageNamed("speaker-volume.3");
    ASSERT_TRUE(rings) << "the bundle's art";
    EXPECT_EQ(rings->name(), "speaker-volume.3");
    // The height works out at 18.125 points, the configured size times 1.25.
    EXPECT_DOUBLE_EQ(rings->size().height, 14.5 * 1.25) << "configured at 14.5 points";
    // Asking twice must give the same pointer, which shows that the second ask came from the
    // cache.
    EXPECT_EQ(TNQXMuteSpeakerModel::ringsImageNamed("speaker-volume.3"), rings);
    EXPECT_FALSE(TNQXMuteSpeakerModel::ringsImageNamed("speaker-volume.none")) << "no such symbol: no image";
}

TEST(TNQXMuteMicModel, TheLevelRoundsHalvesUpAndStaysWithinTheFourDots)
{
    struct Row {
        const char* name;
        float volume;
        int level;
    };
    // The level is the volume times four, rounded and held to 0 to 4: 0.125 gives 0.5 and rounds
    // to 1, 0.1 gives 0.4 and rounds to 0, 0.9 gives 3.6 and rounds to 4. The 1e30 row is far
    // beyond what an int can hold, so the limit has to apply before the value becomes one.
    const Row rows[] = {
        {"an eighth rounds up", 0.125f, 1},
        {"a tenth rounds down", 0.1f, 0},
        {"90 %", 0.9f, 4},
        {"the boost range", 2.0f, 4},
        {"below zero", -3.0f, 0},
        {"far past the range", 1e30f, 4},
        {"no number", kNaN, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNQXMuteMicModel::levelForVolume(row.volume), row.level);
        // Muting leaves the level as it is, so both states are checked against the same expected
        // number.
        for (bool muted : {false, true}) {
            const auto& glyph = TNQXMuteMicModel::micWithMuted(muted, row.volume);
            EXPECT_EQ(glyph->level(), row.level);
            EXPECT_EQ(glyph->muted(), muted);
            EXPECT_EQ(glyph, TNQXMuteMicModel::micWithMuted(muted, row.volume)) << "the same object again";
            // Dots fill from index 0 upwards: level 1 lights dot 0 alone, level 4 lights dots 0 to
            // 3.
            for (int dot = 0; dot < TNQXMuteMicModel::kDots; ++dot)
                EXPECT_EQ(glyph->dotActive(dot), dot < row.level) << dot;
        }
        // The muted state is part of what picks the shared instance; level alone would hand both
        // states the same object.
        EXPECT_NE(TNQXMuteMicModel::micWithMuted(false, row.volume), TNQXMuteMicModel::micWithMuted(true, row.volume));
    }
    const auto& muted = *TNQXMuteMicModel::micWithMuted(true, 1.0f);
    EXPECT_EQ(muted.styles(), std::vector<std::string>{"muted"}) << "all four dots lit, in the muted style";
    EXPECT_TRUE(TNQXMuteMicModel::micWithMuted(false, 1.0f)->styles().empty());
}

TEST(TNQXMuteGlyphModels, ARowsBindingsReadTheGlyphsThroughKeyPaths)
{
    sourcerows::installApplicationMarkup();
    // Half volume gives speaker index 2, which is in phase 1, and microphone level 2, which lights
    // dots 0 and 1 but not dot 2.
    const GlyphRow loud(false, 0.5f);
    EXPECT_EQ(QXValueForKeyPath(loud, "muteSpeaker.ringsPhase"), platform::foundation::Value(1));
    EXPECT_EQ(QXValueForKeyPath(loud, "muteSpeaker.offRingsVisible"), platform::foundation::Value(true));
    const auto image = QXValueForKeyPath(loud, "muteSpeaker.ringsImage");
    // The key path yields a boxed object, so it is checked for presence and type before the name
    // is read from it.
    ASSERT_TRUE(image && image->objectAs<const platform::appkit::SymbolImage>());
    EXPECT_EQ(image->objectAs<const platform::appkit::SymbolImage>()->name(), "speaker-volume.2");
    EXPECT_EQ(QXValueForKeyPath(loud, "muteMic.dot1Active"), platform::foundation::Value(true));
    EXPECT_EQ(QXValueForKeyPath(loud, "muteMic.dot2Active"), platform::foundation::Value(false));
    // The result itself must be empty here. That differs from the line before, where a value
    // exists and is false.
    EXPECT_FALSE(QXValueForKeyPath(loud, "muteMic.dot4Active")) << "there are four dots";

    // Muted at full volume sets the two glyphs apart: the speaker drops to phase 0, while the
    // microphone keeps level 4 and so still lights dot 3.
    const GlyphRow silent(true, 1.0f);
    EXPECT_EQ(QXValueForKeyPath(silent, "muteSpeaker.ringsPhase"), platform::foundation::Value(0));
    EXPECT_EQ(QXValueForKeyPath(silent, "muteMic.dot3Active"), platform::foundation::Value(true));
    const auto styles = QXValueForKeyPath(silent, "muteMic.styles");
    ASSERT_TRUE(styles && styles->array());
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(styles->array()->size(), 1u);
    EXPECT_EQ((*styles->array())[0], platform::foundation::Value("muted"));
}
