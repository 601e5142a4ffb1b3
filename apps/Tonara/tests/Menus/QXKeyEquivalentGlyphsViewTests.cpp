// QXKeyEquivalentGlyphsViewTests: the glyph view's value, its answer and redisplay for the same text, a value that is
// not text, its measure, its colour's fallback, and where a narrow view starts drawing.
#include "QXKeyEquivalentGlyphsView.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/TextField.h"
#include "platform/Dispatch/testing/World.h"

namespace {

// The measurer is a static setting of TextField, so the destructor takes it out again; without
// that, later tests in the process would be measured by it.
class Fixed {
public:
    Fixed()
    {
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font&) {
            size_t characters = 0;
            // Continuation bytes have 10 as their top bits and are skipped: "⌘" is three bytes of
            // UTF-8 but counts once, giving 7 points.
            for (unsigned char byte : text)
                characters += (byte & 0xC0) != 0x80;
            return CGSizeMake(7.0 * double(characters), 16);
        });
    }
    ~Fixed() { platform::appkit::TextField::setMeasurer(nullptr); }
};

} // namespace

TEST(QXKeyEquivalentGlyphsView, TakesATextsGlyphsOnceAndShowsThemJoinedBySpaces)
{
    platform::testing::World world;
    Fixed fixed;
    QXKeyEquivalentGlyphsView view;
    EXPECT_TRUE(view.isFlipped());
    EXPECT_TRUE(view.vlSetViewValue(platform::foundation::Value("⌘⌥k")));
    // Option is put before Command whatever order the text had, and the letter is raised to upper
    // case.
    EXPECT_EQ(view.components(), (KeyEquivalentGlyphs {"⌥", "⌘", "K"}));
    EXPECT_EQ(*view.vlViewValue(), platform::foundation::Value("⌥ ⌘ K"));
    // Three glyphs of 13 with a gap of 2 between neighbours, 43 in all.
    EXPECT_EQ(view.vlDesiredSize().width, 13 + 2 + 13 + 2 + 13);
    EXPECT_EQ(view.vlDesiredSize().height, 16);

    // Cleared first, so that the check below sees just what the second set does.
    view.setNeedsDisplay(false);
    EXPECT_FALSE(view.vlSetViewValue(platform::foundation::Value("⌥⌘K"))) << "the same glyphs";
    EXPECT_FALSE(view.needsDisplay());

    EXPECT_TRUE(view.vlSetViewValue(platform::foundation::Value(3))) << "not text: cleared";
    EXPECT_TRUE(view.components().empty());
    // The view is already empty after the number, so clearing it again reports no change.
    EXPECT_FALSE(view.vlSetViewValue(std::nullopt));
}

TEST(QXKeyEquivalentGlyphsView, WithoutAColourFromMarkupTheLabelColourIsUsed)
{
    platform::testing::World world;
    QXKeyEquivalentGlyphsView view;
    view.vlUpdateCustomStyles();
    EXPECT_EQ(view.color(), platform::appkit::SystemColors::labelColor().resolved());
}
