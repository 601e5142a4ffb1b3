// QXScrollerTests: a click in the slot pages the enclosing scroll view towards the click, a page at a time down the
// document, whether its clip is flipped or not.
#include "QXScroller.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Event;
using platform::appkit::EventType;

TEST(QXScroller, AClickBelowTheKnobPagesDownTheDocumentFlippedOrNot)
{
    platform::testing::World world;
    struct Row {
        const char* what;
        bool flipped;
        CGFloat top, pageDown;   // The clip's origin with the document's top in view, and a knob's length further down.
    };
    // A page is the knob's share (a tenth) of the 900 points the clip travels.
    for (const Row& row : {Row {"flipped", true, 0, 90}, Row {"unflipped", false, 900, 810}}) {
        SCOPED_TRACE(row.what);
        auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100), platform::appkit::kWindowStyleMaskBorderless);
        auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 200, 100));
        scroll->setScrollerStyle(platform::appkit::ScrollerStyle::Legacy);
        auto bar = std::make_shared<QXScroller>();
        scroll->setVerticalScroller(bar);
        scroll->setHasVerticalScroller(true);
        auto document = platform::appkit::View::create(CGRectMake(0, 0, 185, 1000));
        document->setFlipped(row.flipped);
        scroll->contentView()->setFlipped(row.flipped);
        scroll->setDocumentView(document);
        window->contentView()->addSubview(scroll);
        scroll->contentView()->scrollToPoint(CGPointMake(0, row.top));
        scroll->reflectScrolledClipView();
        ASSERT_DOUBLE_EQ(bar->doubleValue(), 0) << "the document's top in view";

        // Near the bottom of the bar, well below its knob at the top.
        const CGRect slot = bar->convertRectToView(bar->rectForPart(platform::appkit::ScrollerPart::KnobSlot), nullptr);
        const CGPoint below = CGPointMake(CGRectGetMidX(slot), window->contentView()->isFlipped() ? CGRectGetMaxY(slot) - 5 : CGRectGetMinY(slot) + 5);
        bar->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, below, {}, 0, window->windowNumber(), 1, 1));
        EXPECT_EQ(scroll->contentView()->bounds().origin.y, row.pageDown);
        EXPECT_NEAR(bar->doubleValue(), 0.1, 1e-9);
        window->close();
    }
    world.runUntilIdle();
}
