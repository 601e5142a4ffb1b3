// TNQXKeyGlyphRowTests: the key glyph row and the options button as markup: the glyphs after a spacer in fixed 13-point
// cells of the secondary colour, cut at the tail, the row fixed in size and out of reach of clicks and VoiceOver; the
// options button's widths by layout, its gear and word, its tool tip and what its toggle and popover are bound to.
#include "TNQXKeyGlyphRow.h"

#include <gtest/gtest.h>

#include "QXMarkupPrinter.h"
#include "TNAppModelSource.h"
#include "TNQXSourceOptionsPopoverMarkup.h"
#include "TNSourceOptionTexts.h"
#include "platform/CoreGraphics/FontWeights.h"

namespace {

size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

} // namespace

TEST(KeyGlyphRow, GlyphsFollowASpacerInFixedCells)
{
    struct Case {
        std::vector<std::string> glyphs;
        size_t cells;
    };
    const Case cases[] = {{{}, 0}, {{"⌥", "⌘", "B"}, 3}, {{"Space"}, 1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.cells);
        const QXMarkupNode row = TNQXKeyGlyphRow::markup(test.glyphs, 55, 13, platform::graphics::kFontWeightRegular);
        ASSERT_EQ(row.children.size(), 1 + test.cells);
        const std::string first = QXMarkupPrinter::nodeText(row.children.front());
        EXPECT_NE(first.find("spacer"), std::string::npos) << first;
        const std::string text = QXMarkupPrinter::nodeText(row);
        EXPECT_NE(text.find("\"qxDenyHitTest\": 2"), std::string::npos) << text;
        EXPECT_NE(text.find("\"axIsIgnored\": true"), std::string::npos);
        EXPECT_EQ(count(text, "secondaryContent"), test.cells);
        EXPECT_EQ(count(text, "\"qxFontLocked\": true"), test.cells);
        EXPECT_EQ(count(text, "\"qxForegroundStyleLocked\": true"), test.cells);
        for (size_t index = 0; index < test.glyphs.size(); ++index) {
            const std::string cell = QXMarkupPrinter::nodeText(row.children[index + 1]);
            EXPECT_NE(cell.find("\"" + test.glyphs[index] + "\""), std::string::npos) << cell;
            EXPECT_NE(cell.find("\"sizex\": 13"), std::string::npos) << cell;
            EXPECT_NE(cell.find("\"sizey\": 13"), std::string::npos) << cell;
        }
    }
}

TEST(OptionsButton, ItsWidthsFaceAndBindings)
{
    const std::string text = QXMarkupPrinter::nodeText(TNQXSourceOptionsPopoverMarkup::optionsToggle());
    for (const char* mark : {"gearshape.2.fill", "\"Options\"", "QXMarkupPopoverHostView", "rowFace.optionsPresented", "optionsPopoverTitle",
             "Source Options", "qxToolTipKeyPath", "\"qxCompactWidth\": 48", "\"qxExpandedWidth\": 100", "\"qxCompactWidth\": 0",
             "\"qxExpandedWidth\": 50"})
        EXPECT_NE(text.find(mark), std::string::npos) << mark << "\n" << text;
    auto music = TNAppModelSource::create();
    music->setName("Music");
    EXPECT_EQ(optionsPopoverTitle(*music), "\u201CMusic\u201D Options") << "the tool tip's text";
}
