// TNQXInlineLinkLabelViewTests: a plain label whenever the link cannot be laid out, the first occurrence coloured and
// clickable, the spoken forms, the static text's value, a URL without a rectangle, and clicks tested against the
// rectangle reported to assistive software, flipped and not.
#include "TNQXInlineLinkLabelView.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "QXClasses.h"
#include "QXInfo.h"
#include "WidgetTextTesting.h"
#include "platform/AppKit/URLOpening.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"

using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace widgettext;

namespace {

Dictionary stringPainter()
{
    return Dictionary{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 10}, {"qxLineBreakMode", 0}};
}

// The list of opened URLs is shared by the whole process, so it is emptied before and after a
// test; otherwise a link opened in one test would count in the next.
class LinkLabelTest : public ::testing::Test {
protected:
    LinkLabelTest()
    {
        platform::appkit::resetOpenedURLs();
        window = Window::create(CGRectMake(0, 0, 300, 100));
    }
    ~LinkLabelTest() override { platform::appkit::resetOpenedURLs(); }

    // "Read the guide to the guide." with the link "guide" unless told otherwise, 200 × 30 at (20, 40) in the window.
    std::shared_ptr<TNQXInlineLinkLabelView> label(Dictionary extra = {}, std::string text = "Read the guide to the guide.")
    {
        // The defaults come first and the caller's keys are set over them, so a row needs to name
        // only what it changes, for example tnLinkText alone.
        Dictionary info{{"qxForePainter", Value(stringPainter())}, {"qxDefaultValue", Value(text)},
            {"tnLinkText", "guide"}, {"tnLinkURL", "https://example.com/guide"}};
        for (const auto& [key, value] : extra)
            info.set(key, value);
        auto made = std::make_shared<TNQXInlineLinkLabelView>(CGRectMake(20, 40, 200, 30));
        // A non-fatal check, because Google Test's fatal assertions work only in functions that
        // return void and this one returns the view.
        EXPECT_TRUE(made->vlSetInfo(QXInfo::infoWithDictionary(Value(info))).ok());
        // The label has to be in the window before a click: clickAt converts through the window's
        // coordinates, and the accessibility frame needs the window's place on the screen.
        window->contentView()->addSubview(made);
        return made;
    }
    // A click at a point of the label's own coordinates.
    void clickAt(const TNQXInlineLinkLabelView& view, CGPoint point)
    {
        // A null target view means window coordinates, which is what a mouse event carries. The
        // label turns them back itself, so the test also covers that conversion.
        const CGPoint inWindow = view.convertPointToView(point, nullptr);
        // mouseDown is not const, while the helper takes a const reference. The cast is valid
        // because label() creates the views as non-const objects.
        const_cast<TNQXInlineLinkLabelView&>(view).mouseDown(click(*window, inWindow));
    }

    // Members are built in this order and destroyed in reverse, so the world exists before the
    // window and outlives it.
    platform::testing::World world;
    FixedAdvances advances;
    std::shared_ptr<Window> window;
};

TEST_F(LinkLabelTest, ALabelWithoutALinkItCanLayOutIsAPlainLabel)
{
    struct Row {
        const char* name;
        Dictionary extra;
        std::string text;
    } rows[] = {
        {"no link text", Dictionary{{"tnLinkText", ""}}, "Read the guide."},
        {"a link text the label does not hold", Dictionary{{"tnLinkText", "manual"}}, "Read the guide."},
        {"a fore painter that draws no text", Dictionary{{"qxForePainter", Value(Dictionary{{"nsClass", Value(QXClass("QXPainter"))}})}},
            "Read the guide."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = label(row.extra, row.text);
        EXPECT_FALSE(view->linkLayout().has_value());
        EXPECT_FALSE(view->linkRect().has_value());
        // Either no value or an empty list is accepted as having no children.
        EXPECT_FALSE(view->accessibilityChildren().has_value() && !view->accessibilityChildren()->empty());
        // The qualified call reaches the base class's answer, so the check asks for unchanged
        // behaviour instead of fixing true or false.
        EXPECT_EQ(view->isAccessibilityElement(), view->QXLabelView::isAccessibilityElement());
        EXPECT_FALSE(view->staticTextValue().has_value());
        // The point lies on the word "guide", which spans 45 to 70 across and 0 to 12.5 down in
        // this text, so it would open a link if one had been laid out.
        clickAt(*view, CGPointMake(50, 5));
        EXPECT_TRUE(platform::appkit::openedURLs().empty());
    }
}

TEST_F(LinkLabelTest, OnlyTheFirstOccurrenceIsTheLinkAndOnlyAClickOnItsGlyphsWithAURLOpensIt)
{
    auto view = label();   // flipped, as markup views are
    ASSERT_TRUE(view->isFlipped());
    // "Read the " has 9 characters, 9 × 5 = 45, and "guide" has 5, 5 × 5 = 25; the first line is
    // 12.5 high and starts at the top of the flipped view.
    const auto rect = view->linkRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_TRUE(CGRectEqualToRect(*rect, CGRectMake(45, 0, 25, 12.5))) << "\"Read the \" is 45 points";
    // What the accessibility host reads of it.
    auto* peer = dynamic_cast<QXAccessibilityLinkLabel*>(view.get());
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->hasLinkURL());
    EXPECT_TRUE(CGRectEqualToRect(*peer->linkRects(), *rect));

    // "Read the guide to the " has 22 characters, so the second "guide" spans 110 to 135 and 120
    // falls inside it; "the" spans 25 to 40 and holds 30. Neither may open anything, though both
    // are on the link's line.
    clickAt(*view, CGPointMake(120, 5));   // the second "guide"
    clickAt(*view, CGPointMake(30, 5));    // "the"
    EXPECT_TRUE(platform::appkit::openedURLs().empty());
    clickAt(*view, CGPointMake(50, 5));
    ASSERT_EQ(platform::appkit::openedURLs().size(), 1u);
    EXPECT_EQ(platform::appkit::openedURLs().front(), *platform::foundation::URL::fromString("https://example.com/guide"));

    // Neither string gives a linkURL. The text is still the default one, so the click lands on the
    // link's glyphs and it is the missing URL alone that stops it; pressing through accessibility
    // is refused for the same reason.
    for (const char* url : {"", "not a url"}) {
        platform::appkit::resetOpenedURLs();
        auto without = label(Dictionary{{"tnLinkURL", url}});
        EXPECT_FALSE(without->linkURL().has_value());
        clickAt(*without, CGPointMake(50, 5));
        EXPECT_TRUE(platform::appkit::openedURLs().empty()) << url;
        EXPECT_FALSE(without->accessibilityPerformPress());
        EXPECT_FALSE(without->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
    }
}

TEST_F(LinkLabelTest, ALabelThatIsNotFlippedIsHitWhereItsReportedRectangleIs)
{
    // Its bounds run y upwards: the first line, at the top, is 17.5 to 30.
    auto view = label();
    // Turning the view over moves the line from 0–12.5 to 30 − 12.5 = 17.5 and up to 30, while x
    // stays 45. The change is made after the info was set, so the rectangle has to follow the
    // current orientation.
    view->setFlipped(false);
    const auto rect = view->linkRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_TRUE(CGRectEqualToRect(*rect, CGRectMake(45, 17.5, 25, 12.5)));
    EXPECT_TRUE(view->linkContainsPoint(CGPointMake(50, 25)));
    EXPECT_FALSE(view->linkContainsPoint(CGPointMake(50, 5))) << "the glyphs' unturned place";
    clickAt(*view, CGPointMake(50, 5));
    EXPECT_TRUE(platform::appkit::openedURLs().empty());
    clickAt(*view, CGPointMake(50, 25));
    // The list was not emptied after the click that missed, so a count of exactly 1 covers both
    // clicks.
    EXPECT_EQ(platform::appkit::openedURLs().size(), 1u);

    // The link element's frame is that rectangle on the screen.
    window->setFrameOrigin(CGPointMake(100, 200));
    // Asked for after the window has moved to (100, 200); a frame left in window coordinates would
    // differ from the expected one by that offset.
    auto children = view->accessibilityChildren();
    ASSERT_TRUE(children && children->size() == 2);
    const CGRect screen = (*children)[1]->accessibilityFrame();
    EXPECT_TRUE(CGRectEqualToRect(screen, window->convertRectToScreen(view->convertRectToView(*rect, nullptr))));
}

TEST_F(LinkLabelTest, VoiceOverSeesTheTextThenThePressableLinkSpokenWithoutItsTrailingMarks)
{
    struct Row {
        const char* name;
        std::string text;
        std::string link;
        std::string value;
        std::string spoken;
    } rows[] = {
        {"a full stop after the link", "  Read the guide. ", "guide", "Read the", "guide"},
        {"more after the link", "Read the guide to start.", "guide", "Read the guide to start.", "guide"},
        {"a link ending in an ellipsis", "Open More\u2026", "More\u2026", "Open", "More"},
        {"a link ending in a full stop", "See the manual.", "manual.", "See the", "manual"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = label(Dictionary{{"tnLinkText", Value(row.link)}}, row.text);
        EXPECT_EQ(view->spokenLinkText(), row.spoken);
        // The label steps back as an element so that its two children are met instead; otherwise
        // the text would be offered twice.
        EXPECT_FALSE(view->isAccessibilityElement());
        auto children = view->accessibilityChildren();
        ASSERT_TRUE(children && children->size() == 2);
        EXPECT_EQ((*children)[0]->accessibilityRole(), platform::appkit::kAccessibilityStaticTextRole);
        EXPECT_EQ((*children)[0]->accessibilityValue(), Value(row.value));
        EXPECT_EQ((*children)[1]->accessibilityRole(), platform::appkit::kAccessibilityLinkRole);
        EXPECT_EQ((*children)[1]->accessibilityLabel(), row.spoken);
        // Compares pointers: a second request has to hand out the same element object, so that
        // assistive software holding one keeps a valid reference.
        EXPECT_EQ(view->accessibilityChildren()->front(), children->front()) << "made once";
        EXPECT_EQ(view->accessibilityHelp(), "VO\u2014Space Bar to open " + row.spoken);
        auto actions = view->accessibilityCustomActions();
        ASSERT_TRUE(actions && actions->size() == 1);
        EXPECT_EQ(actions->front()->name(), "Open " + row.spoken);
    }

    // Starts the count afresh, because the three presses below (the link element, the custom
    // action and the label itself) must each open the URL once, 3 in total.
    platform::appkit::resetOpenedURLs();
    auto view = label();
    auto children = view->accessibilityChildren();
    EXPECT_TRUE((*children)[1]->accessibilityPerformPress());
    EXPECT_TRUE(view->accessibilityCustomActions()->front()->perform());
    EXPECT_TRUE(view->accessibilityPerformPress());
    EXPECT_TRUE(view->isAccessibilitySelectorAllowed("accessibilityPerformPress"));
    EXPECT_EQ(platform::appkit::openedURLs().size(), 3u);
}

TEST_F(LinkLabelTest, AURLWithoutALinkRectangleKeepsItsHelpAndActionButHasNoChildren)
{
    auto view = label();
    // Zero width leaves the text layout in place but no room for a rectangle. Children depend on
    // the rectangle, while the help and the action depend on the layout and the URL, so only the
    // children go.
    view->setFrameSize(CGSizeMake(0, 30));
    EXPECT_TRUE(view->linkLayout().has_value());
    EXPECT_FALSE(view->linkRect().has_value());
    EXPECT_FALSE(view->accessibilityChildren().has_value() && !view->accessibilityChildren()->empty());
    EXPECT_EQ(view->isAccessibilityElement(), view->QXLabelView::isAccessibilityElement());
    EXPECT_EQ(view->accessibilityHelp(), "VO\u2014Space Bar to open guide");
    EXPECT_TRUE(view->accessibilityCustomActions().has_value());
}

TEST_F(LinkLabelTest, TheLinkIsDrawnInItsColourAndTheRestAsBefore)
{
    platform::appkit::TextField::setMeasurer(nullptr);   // pango's glyphs
    auto view = label({}, "Read the guide.");
    // Drawn at scale 2, two pixels to a point, which is why the link's edges are doubled before
    // they are scanned.
    auto bitmap = view->cacheDisplayInRect(view->bounds(), 2).value();
    // Some pixel of the link is mostly blue; none of "Read" is.
    auto blueIn = [&](int fromX, int toX) {
        // Goes through the full height and the columns from fromX up to but not including toX, and
        // stops at the first match.
        for (int y = 0; y < bitmap.height(); ++y) {
            for (int x = fromX; x < toX; ++x) {
                // Rows are stepped by the stride and not by width × 4, since a bitmap row may be
                // padded.
                const uint8_t* p = bitmap.data() + y * bitmap.stride() + x * 4;   // B, G, R, A
                // The alpha limit skips faint edge pixels, and the margin of 60 over red keeps
                // grey or black text, whose channels are about equal, from counting as blue.
                if (p[3] > 128 && p[0] > p[2] + 60)
                    return true;
            }
        }
        return false;
    };
    // With the measurer cleared, the 45 and 25 of the fixed advances no longer hold, so the range
    // to scan is read from the view.
    const auto rect = view->linkRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_TRUE(blueIn(int(CGRectGetMinX(*rect) * 2), int(CGRectGetMaxX(*rect) * 2)));
    EXPECT_FALSE(blueIn(0, 40));
    // The picture is written only when the variable is set, for looking at by eye; the checks
    // above do not need it.
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        EXPECT_TRUE(bitmap.writePNG(std::string(folder) + "/inline-link-label.png").ok());
    }
}

} // namespace
