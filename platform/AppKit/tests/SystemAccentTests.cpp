// SystemAccentTests: the simulated accent as tests set it, the light-tint answer missing until offered, and the beep recorded beside the sounds played.
#include "platform/AppKit/SystemAccent.h"

#include "platform/AppKit/Sound.h"

#include <gtest/gtest.h>

using namespace platform::appkit;
using platform::graphics::Color;

// Sets simulated system state through static calls and reads it back: the accent with its flags,
// the light-tint answer, and the record of beeps. This state belongs to the process and not to a
// test, so each test begins by putting its part back to the default.
TEST(SystemAccent, AnswersTheFlagsAndTheAccentAsSetAndABlueAccentByDefault)
{
    SystemAccent::reset();
    EXPECT_FALSE(SystemAccent::isMulticolor());
    EXPECT_FALSE(SystemAccent::isGraphite());
    EXPECT_NE(SystemAccent::effectiveAccentDescription().find("Blue"), std::string::npos);

    struct Row {
        const char* name;
        bool multicolor;
        bool graphite;
        Color color;
        const char* description;
    };
    const Row rows[] = {
        {"multicolour", true, false, Color::sRGB(0, 0.48, 1), "controlAccentColor"},
        {"graphite", false, true, Color::sRGB(0.55, 0.55, 0.55), "controlAccentColor Graphite"},
        {"a purple accent", false, false, Color::displayP3(0.6, 0.3, 0.8), "catalog color Purple"},
        {"no name in its description", false, false, Color::sRGB(0.1, 0.2, 0.3), "a colour of its own"},
    };
    // The rows run without a reset between them, so each has to replace all that the one before it
    // set.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SystemAccent::setMulticolor(row.multicolor);
        SystemAccent::setGraphite(row.graphite);
        SystemAccent::setEffectiveAccent(row.color, row.description);
        EXPECT_EQ(SystemAccent::isMulticolor(), row.multicolor);
        EXPECT_EQ(SystemAccent::isGraphite(), row.graphite);
        EXPECT_EQ(SystemAccent::effectiveAccentColor(), row.color);
        EXPECT_EQ(SystemAccent::effectiveAccentDescription(), row.description);
    }
    // Clears the last row's colour and description for whatever test follows.
    SystemAccent::reset();
    EXPECT_FALSE(SystemAccent::isGraphite());
}

TEST(AppearanceLightTint, IsMissingUntilOfferedAndThenAnswersForTheColour)
{
    AppearanceLightTint::withdraw();
    EXPECT_FALSE(AppearanceLightTint::isLightTintColor(Color::white())) << "missing by default";
    // A colour without a luminance counts as 0 and so as not light. White lies above the 0.5 limit
    // and black below it.
    AppearanceLightTint::offer([](const Color& color) { return color.luminance().value_or(0) > 0.5; });
    EXPECT_EQ(AppearanceLightTint::isLightTintColor(Color::white()), true);
    EXPECT_EQ(AppearanceLightTint::isLightTintColor(Color::black()), false);
    // Takes the function back, after which the answer has to be missing again, as at the start.
    AppearanceLightTint::withdraw();
    EXPECT_FALSE(AppearanceLightTint::isLightTintColor(Color::white()));
}

TEST(Sound, RecordsBeepsApartFromTheSoundsPlayed)
{
    // Both records may hold entries from earlier tests, and the counts below are exact.
    Sound::resetPlayed();
    Sound::beep();
    Sound::beep();
    EXPECT_EQ(Sound::beepCount(), 2u);
    EXPECT_TRUE(Sound::played().empty()) << "a beep is no played file";
    // One call empties the record of beeps along with that of the sounds played.
    Sound::resetPlayed();
    EXPECT_EQ(Sound::beepCount(), 0u);
}
