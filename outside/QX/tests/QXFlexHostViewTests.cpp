// QXFlexHostViewTests: a host laying out its markup subtree when its size changes, labels measured by their
// text, spacers pushing their neighbours apart, hidden views given no room, and a size change animated when
// asked.
#include "QXFlexHostView.h"

#include <chrono>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextField.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/System/WindowServerScene.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXLabelView.h"
#include "QXMotion.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A sixtieth of a second is 16666.7 microseconds; rounding up makes one advance cover a whole
// frame of the 60 Hz screen.
constexpr auto kFrame = std::chrono::microseconds(16667);

Value node(const char* cls, Dictionary info)
{
    info.set(Value("nsClass"), Value(QXClass(cls)));
    return Value(std::move(info));
}

// Text of fixed advances (half the font size a byte, lines 1.25 sizes high) on a 60 Hz main screen.
class Hosting : public ::testing::Test {
protected:
    // The text measurer and the scene are set for the whole process, not for one host, so they
    // must be in place before a test makes its views, and the destructor has to take them away
    // again.
    Hosting()
    {
        platform::appkit::TextField::setMeasurer(
            [](std::string_view text, const platform::graphics::Font& font) {
                // With font size 10, "Volume" has 6 bytes and measures 6 * 10 / 2 = 30 wide and
                // 12.5 high. The widths expected in the tests below follow from this.
                return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
            });
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 60}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(
            std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }
    // The order matters: motions still running are cancelled first, then the clock moves one frame
    // while screen and measurer are still set, and these are taken away last.
    ~Hosting() override
    {
        // A test that never calls make() has no host. Views without a helper, or whose helper has
        // no motion, are passed over.
        if (host)
            vlForViewAndSubviews(*host, [](platform::appkit::View& view) {
                if (auto* element = vlHelperMaybe(view); element && element->motionIfExists())
                    element->motionIfExists()->cancel();
            });
        world.advance(kFrame);
        platform::appkit::Screen::setScene(nullptr);
        platform::appkit::TextField::setMeasurer(nullptr);
    }
    // Replaces the host of an earlier call, so a test can go through several markups in a loop.
    void make(Dictionary info)
    {
        info.set(Value("nsClass"), Value(QXClass("QXFlexHostView")));
        auto made
            = vlObjectFromInfo<QXFlexHostView>(QXInfo::infoWithDictionary(Value(std::move(info))), "QXView");
        platform::check(made.ok(), "a host");
        host = made.value();
    }
    // The name has to be in the host's tree, because the view found is read straight away.
    CGRect frameOf(const char* name) { return vlSubviewWithName(*host, name)->frame(); }

    // Declared before the host, so it outlives it, and it is still there for the destructor to
    // advance.
    platform::testing::World world;
    std::shared_ptr<QXFlexHostView> host;
};

// A row: a label "Volume" (font 10: 30×13), a growing spacer, a 20×20 view.
Dictionary row()
{
    // The insets take 4 points on the left and 4 on the right. With the label's 30 and the knob's
    // 20, a host of width W leaves the spacer W - 58.
    return Dictionary {
        {"qxFlex",
            Dictionary {{"flow", "left"}, {"insets", Dictionary {{"l", 4}, {"t", 0}, {"r", 4}, {"b", 0}}}}},
        {"qxChildren",
            Array {node("QXLabelView",
                       {{"qxViewName", "label"}, {"qxDefaultDisplayValue", "Volume"},
                           {"qxForePainter",
                               Dictionary {
                                   {"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 10}}}}),
                node("QXFlexSpacerView",
                    {{"qxViewName", "spacer"}, {"qxFlex", Dictionary {{"grow", 1}, {"sizex", 0}}}}),
                node("QXDrawView",
                    {{"qxViewName", "knob"}, {"qxFlex", Dictionary {{"sizex", 20}, {"sizey", 20}}}})}}};
}

} // namespace

TEST_F(Hosting, AHostLaysItsTreeOutWheneverItsSizeChanges)
{
    make(row());
    host->setFrame(CGRectMake(0, 0, 200, 20));
    // The text's height is rounded up to whole points.
    EXPECT_TRUE(CGRectEqualToRect(frameOf("label"), CGRectMake(4, 3.5, 30, 13)));
    // The spacer gets 200 - 4 - 30 - 20 - 4 = 142. It has no height, so centring it in a 20 point
    // row puts it at y 10; the label's y is (20 - 13) / 2 = 3.5 by the same rule.
    EXPECT_TRUE(CGRectEqualToRect(frameOf("spacer"), CGRectMake(34, 10, 142, 0)));
    EXPECT_TRUE(CGRectEqualToRect(frameOf("knob"), CGRectMake(176, 0, 20, 20)));
    host->setFrame(CGRectMake(0, 0, 100, 20));
    // The knob keeps to the right inset: 100 - 4 - 20 = 76. The spacer gave up the 100 points.
    EXPECT_EQ(frameOf("knob").origin.x, 76);
}

TEST_F(Hosting, AViewBelowAsksForALayoutWhenItsContentChanges)
{
    make(row());
    host->setFrame(CGRectMake(0, 0, 200, 20));
    auto label = std::static_pointer_cast<QXLabelView>(vlSubviewWithName(*host, "label"));
    label->vlSetViewValue(Value("Volume level"));
    // The new text has 12 bytes and so measures 12 * 5 = 60. The host's frame is unchanged here,
    // so this request from the label is what brings the new layout.
    label->vlTriggerLayout();
    EXPECT_EQ(frameOf("label").size.width, 60);
    auto knob = vlSubviewWithName(*host, "knob");
    // No layout is asked for afterwards: hiding the view has to bring one by itself. The spacer
    // had 200 - 8 - 60 - 20 = 112 and gains the knob's 20.
    knob->vlSetHidden(true, false);
    EXPECT_EQ(frameOf("spacer").size.width, 132); // The knob's room goes to the spacer.
}

TEST_F(Hosting, TheNextBoundaryChangeGlidesWhenAsked)
{
    make(row());
    host->setFrame(CGRectMake(0, 0, 200, 20));
    // Must come before the frame change it is meant for. The knob then stays at 176 until the
    // clock moves, is somewhere between after one frame, and has come to rest exactly at 76 after
    // a second.
    host->animateNextBoundaryChange();
    host->setFrame(CGRectMake(0, 0, 100, 20));
    EXPECT_EQ(frameOf("knob").origin.x, 176);
    world.advance(kFrame);
    EXPECT_LT(frameOf("knob").origin.x, 176);
    EXPECT_GT(frameOf("knob").origin.x, 76);
    world.advance(1s);
    EXPECT_EQ(frameOf("knob").origin.x, 76);
    // Spent: the next change is placed at once.
    host->setFrame(CGRectMake(0, 0, 150, 20));
    // 150 - 4 - 20 = 126, read without advancing the clock: a glide would still show 76 here.
    EXPECT_EQ(frameOf("knob").origin.x, 126);
}

TEST_F(Hosting, ALabelMeasuresItsTextAndWritesItsClickValue)
{
    make(Dictionary {{"qxFlex", Dictionary {{"sizex", 40}}},
        {"qxChildren",
            Array {node("QXLabelView",
                {{"qxViewName", "label"}, {"qxDefaultDisplayValue", "one two three four"},
                    {"qxFlex", Dictionary {{"stretch", Dictionary {{"x", 1}}}}}, {"qxClickValue", 3},
                    {"qxForePainter",
                        Dictionary {{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 10},
                            {"qxLineBreakMode", 0}}}})}}});
    auto label = std::static_pointer_cast<QXLabelView>(vlSubviewWithName(*host, "label"));
    EXPECT_EQ(label->displayValue(), Value("one two three four"));
    EXPECT_EQ(label->clickValue(), Value(3));
    // 18 bytes of 5 points each make 90 on one line when the height is left open.
    EXPECT_EQ(label->contentWidthForHeight(QXFlexLayout::kOpen), 90);
    // Wrapped in the 40 points the host gives it: more than one line.
    EXPECT_GT(label->contentHeightForWidth(40), 13);
    host->setFrame(CGRectMake(0, 0, 40, 100));
    // The label stretches across the host, so its width is the host's 40. Its height is what the
    // text needs at that width and not the host's 100, since nothing stretches it downwards.
    EXPECT_EQ(frameOf("label").size.width, 40);
    EXPECT_EQ(frameOf("label").size.height, label->contentHeightForWidth(40));
}

TEST_F(Hosting, AMarkedHostLaysOutOnceAtTheNextTurn)
{
    // Counts the passes. With markAgain set it marks itself from inside the pass, before the base
    // class lays out, to show that such a mark is not lost when the pass ends.
    struct Counting : QXFlexHostView {
        void layout() override
        {
            ++passes;
            if (markAgain)
                setNeedsLayout(true);
            QXFlexHostView::layout();
        }
        int passes = 0;
        bool markAgain = false;
    };
    auto counted = std::make_shared<Counting>();
    counted->setNeedsLayout(true);
    counted->setNeedsLayout(true);
    EXPECT_EQ(counted->passes, 0) << "not before the turn";
    world.runUntilIdle();
    EXPECT_EQ(counted->passes, 1) << "two marks, one pass";
    EXPECT_FALSE(counted->needsLayout());

    // Marked and unmarked before the turn: no pass; marked during its pass: one more at the next turn.
    counted->setNeedsLayout(true);
    // Taking the mark back before the turn leaves that turn nothing to do, so the count stays at
    // 1.
    counted->setNeedsLayout(false);
    world.runUntilIdle();
    EXPECT_EQ(counted->passes, 1);
    counted->markAgain = true;
    counted->setNeedsLayout(true);
    // Runs the marked pass at once instead of waiting for the turn. The mark made during that pass
    // is not worked off here; it stays for the next turn, which brings the count from 2 to 3.
    counted->layoutIfNeeded();
    EXPECT_EQ(counted->passes, 2);
    // Lowered before the turn runs, as otherwise every pass would mark the host for another one.
    counted->markAgain = false;
    world.runUntilIdle();
    EXPECT_EQ(counted->passes, 3);
    counted->layoutIfNeeded();
    EXPECT_EQ(counted->passes, 3) << "nothing marked";

    // A host gone before the turn is not kept for it.
    std::weak_ptr<Counting> weak = counted;
    // The mark leaves work waiting for the next turn. That work must not own the host: dropping
    // the one strong pointer ends it at once, and running the turn afterwards has to cope with the
    // host being gone.
    counted->setNeedsLayout(true);
    counted.reset();
    EXPECT_TRUE(weak.expired());
    world.runUntilIdle();
}

TEST_F(Hosting, AHostWantsWhatItsTreeMeasuresInTheFrameItsMarkupGaveItAndKeepsThatAsItsLayoutsSize)
{
    // Takes the dictionary by value, so the caller's copy stays without a frame and can be used
    // again unframed, as the rows below do.
    auto framed = [](Dictionary info) {
        info.set(Value("qxFrameRect"), Value(Dictionary {{"x", 0}, {"y", 0}, {"w", 300}, {"h", 40}}));
        return info;
    };
    make(framed(row()));
    // The markup's frame goes to the layout node as its size, while the view's own frame stays
    // empty until someone sets it.
    EXPECT_EQ(host->vlFlexLayout()->size().width, 300);
    EXPECT_EQ(host->vlFlexLayout()->size().height, 40);
    EXPECT_TRUE(CGRectEqualToRect(host->frame(), CGRectZero)) << "the frame stays the hosting's to set";
    host->setFrame(CGRectMake(0, 0, 200, 20));
    (void)host->vlDesiredSize();
    // The knob is where a 200 wide host puts it, 200 - 4 - 20. Had the measuring placed the tree
    // in the markup's 300, it would be at 276.
    EXPECT_EQ(frameOf("knob").origin.x, 176) << "asking the size leaves the placed tree as it was";
    EXPECT_EQ(host->vlFlexLayout()->size().width, 300) << "laying out keeps the markup's size";

    struct Row {
        const char* name;
        Dictionary info;
        double width;
        double height;
    };
    // This replaces the whole flex dictionary, so the insets are gone too. That is why the natural
    // width below is 30 + 20 = 50 and not 58.
    Dictionary stretching = row();
    stretching.set(Value("qxFlex"), Value(Dictionary {{"flow", "left"}, {"stretch", Dictionary {{"x", 1}}}}));
    // Hugging content ignores the wider frame and wants 58; stretching content takes the frame's
    // 300 if there is one and its natural 50 if not. The height of 20 is the knob's, the tallest
    // in the row. A host without children has nothing to measure and answers -1 on both axes.
    const Row rows[] = {
        // Insets, the label, no room for the spacer, the knob.
        {"hugging content in a wider frame: its own size", framed(row()), 4 + 30 + 0 + 20 + 4, 20},
        {"stretching content: its frame's width", framed(stretching), 300, 20},
        {"stretching content without a frame: its natural width", stretching, 30 + 20, 20},
        {"a host without children, whose node is a leaf", Dictionary {}, -1, -1},
    };
    for (const Row& each : rows) {
        SCOPED_TRACE(each.name);
        make(each.info);
        EXPECT_EQ(host->vlDesiredSize().width, each.width);
        EXPECT_EQ(host->vlDesiredSize().height, each.height);
    }
}
