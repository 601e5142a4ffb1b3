// The Audio Unit editor view's size from its editor, and its filter strip's opening, pixels and keys.
#include <gtest/gtest.h>

#include <cmath>

#include "PXAudioUnitViewRules.h"

using namespace PXAudioUnitViewRules;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// A size counts only when both its sides reach 40 points. A custom editor's frame is tried first,
// then the container's intrinsic size, then the container's frame.
TEST(AudioUnitViewSize, FromTheContainerOrTheEditorNeverBelowFortyPoints)
{
    struct Case {
        const char* what;
        CGSize intrinsic;
        CGSize frame;
        bool generic;
        std::optional<CGSize> editor;
        std::optional<CGSize> expected;
    };
    // {400, 39} fails on its height alone and gives way to the frame of 500 by 200; {640, 20}
    // gives way to the intrinsic 400 by 300. In the sixth case 39.5 is still too low, so no size
    // is left and the result is empty.
    const Case cases[] = {
        {"the container's intrinsic size", {400, 300}, {10, 10}, true, std::nullopt, CGSize {400, 300}},
        {"its frame while the intrinsic size is not laid out", {400, 39}, {500, 200}, true, std::nullopt, CGSize {500, 200}},
        {"a custom editor's own frame", {400, 300}, {500, 200}, false, CGSize {640, 480}, CGSize {640, 480}},
        {"a custom editor not laid out yet", {400, 300}, {500, 200}, false, CGSize {640, 20}, CGSize {400, 300}},
        {"the generic list ignores the editor's frame", {400, 300}, {500, 200}, true, CGSize {640, 480}, CGSize {400, 300}},
        {"nothing laid out", {0, 0}, {40, 39.5}, true, std::nullopt, std::nullopt},
        {"forty points is enough", {40, 40}, {0, 0}, true, std::nullopt, CGSize {40, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editorSize(c.intrinsic, c.frame, c.generic, c.editor), c.expected) << c.what;
}

TEST(AudioUnitViewFilterStrip, MetricsFromTheFieldsInfo)
{
    // The default metrics include insets, which is why their full height of 42 is larger than the
    // 28 expected without any info.
    const FilterFieldMetrics defaults;
    EXPECT_EQ(defaults.fullHeight(), 42);
    // Without the info there are no insets.
    const auto none = FilterFieldMetrics::fromInfo(nullptr);
    EXPECT_EQ(none.insets, QXEdgeInsets());
    EXPECT_EQ(none.fullHeight(), 28);
}

TEST(AudioUnitViewFilterStrip, EasesOpenOnDevicePixels)
{
    EXPECT_EQ(easedStripHeight(0, 42, 0), 0);
    // Seven eighths of the way at half the time.
    EXPECT_DOUBLE_EQ(easedStripHeight(0, 42, 0.1), 42 * 0.875);
    // The easing lasts 0.2 s, and later times stay at the target instead of running past it.
    EXPECT_EQ(easedStripHeight(0, 42, 0.2), 42);
    EXPECT_EQ(easedStripHeight(0, 42, 5), 42);
    // Closing follows the same curve: at half the time 1 - 0.875 of the height is left, 5.25 of
    // 42.
    EXPECT_DOUBLE_EQ(easedStripHeight(42, 0, 0.1), 42 * 0.125);

    // In half points 36.75 is 73.5, which rounds up to 74 and gives 37.
    EXPECT_EQ(pixelAligned(36.75, 0), 37);     // No backing scale: half points.
    EXPECT_EQ(pixelAligned(36.2, 0), 36);
    EXPECT_EQ(pixelAligned(36.3, 0), 36.5);
    EXPECT_EQ(pixelAligned(36.3, 1), 36);
    // At three pixels a point 36.3 becomes 108.9, rounds to 109 and comes back as 36 and a third.
    EXPECT_DOUBLE_EQ(pixelAligned(36.3, 3), 36 + 1.0 / 3);
    // Halves are exact in a double, so doubling an aligned height must give a whole number with no
    // tolerance.
    for (double t = 0; t <= 0.2; t += 0.01) {
        const double height = pixelAligned(easedStripHeight(0, 42, t), 0);
        EXPECT_EQ(height * 2, std::round(height * 2)) << t;
    }

    EXPECT_EQ(fieldAlpha(0, 42), 0);
    EXPECT_EQ(fieldAlpha(21, 42), 0.5);
    EXPECT_EQ(fieldAlpha(50, 42), 1);
    // A strip without height counts as fully open, which avoids dividing zero by zero.
    EXPECT_EQ(fieldAlpha(0, 0), 1);
    // The field slides down from above the strip.
    EXPECT_EQ(fieldTop(10, 42, 0), -32);
    // The top is moved up by the part not yet open: 42 - 0 gives 10 - 42 = -32 above, and 42 - 42
    // leaves 10 here.
    EXPECT_EQ(fieldTop(10, 42, 42), 10);
}

TEST(AudioUnitViewFilterStrip, FindAndEscapeKeys)
{
    // Fills in just the fields these two checks are tested on: type, key code, unmodified
    // characters and flags.
    auto key = [](uint16_t code, const char* characters, platform::appkit::EventModifierFlags flags) {
        Event event {};
        event.type = EventType::KeyDown;
        event.keyCode = code;
        event.charactersIgnoringModifiers = characters;
        event.modifierFlags = flags;
        return event;
    };
    using namespace platform::appkit;
    EXPECT_TRUE(isFindKey(key(3, "f", kEventModifierFlagCommand)));
    // Caps Lock and the capital it produces don't matter, while an added Shift makes it another
    // shortcut.
    EXPECT_TRUE(isFindKey(key(3, "F", kEventModifierFlagCommand | kEventModifierFlagCapsLock)));
    EXPECT_FALSE(isFindKey(key(3, "f", kEventModifierFlagCommand | kEventModifierFlagShift)));
    EXPECT_FALSE(isFindKey(key(3, "f", 0)));
    EXPECT_FALSE(isFindKey(key(3, "g", kEventModifierFlagCommand)));
    EXPECT_TRUE(isFilterEscape(key(53, "\x1b", 0)));
    // The function flag is tolerated with Escape, but Option is not.
    EXPECT_TRUE(isFilterEscape(key(53, "\x1b", kEventModifierFlagFunction)));
    EXPECT_FALSE(isFilterEscape(key(53, "\x1b", kEventModifierFlagOption)));
    EXPECT_FALSE(isFilterEscape(key(36, "\r", 0)));
}

} // namespace
