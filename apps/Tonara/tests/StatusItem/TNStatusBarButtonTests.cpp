// TNStatusBarButtonTests: the class change in place, file drags announced once per entry, and the whole button one
// hit target over its content.
#include "TNStatusBarButton.h"

#include <gtest/gtest.h>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/Foundation/URL.h"

#include "StatusItemTesting.h"

using namespace platform::appkit;
using namespace status_item_testing;

namespace {

// Pasteboards are looked up by name, so two drags alive in one test need different names: filling
// a second one under the same name would clear what the first drag still points to.
DraggingInfo dragOf(const std::string& pasteboardName, bool files)
{
    auto pasteboard = Pasteboard::withName(pasteboardName);
    // Whatever an earlier drag wrote under this name goes first, so a text drag can't still carry
    // a file URL.
    pasteboard->clearContents();
    if (files)
        pasteboard->writeItems({PasteboardItem::withFileURL(platform::foundation::URL::fileURL("/music/song.flac"))});
    else
        pasteboard->setData(ContentType::kUTF8PlainText, platform::foundation::Data::fromString("hi"));
    DraggingInfo info;
    info.draggingPasteboard = pasteboard;
    // The source allows all operations, which leaves the answer, copy or none, to the button.
    info.draggingSourceOperationMask = kDragOperationEvery;
    return info;
}

TEST(TNStatusBarButton, FileDragsCallTheHandlerOncePerEntry)
{
    StatusItemWorld world(false);
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    auto interaction = StatusItemInteraction::create(item);
    StatusBarButton& button = *item->button();
    // The class changes on the existing object, so the reference taken before this call stays good
    // and reports the new name.
    TNStatusBarButton::adopt(button);
    EXPECT_EQ(button.className(), "TNStatusBarButton");
    int calls = 0;
    interaction->installFileDropHandler([&] { ++calls; });
    // Installing the handler is also what registers the file URL type; installing nullptr further
    // down empties the list again.
    EXPECT_EQ(button.registeredDraggedTypes(), std::vector<std::string> {ContentType::kFileURL});

    const DraggingInfo files = dragOf("drag.files", true);
    EXPECT_EQ(button.draggingEntered(files), kDragOperationCopy);
    EXPECT_EQ(button.draggingUpdated(files), kDragOperationCopy);
    EXPECT_EQ(button.draggingEntered(files), kDragOperationCopy);   // moving inside announces nothing new
    EXPECT_EQ(calls, 1);
    // Leaving ends the hover: an update now gets no operation, and the next entry counts as a new
    // one, taking calls from 1 to 2.
    button.draggingExited(&files);
    EXPECT_EQ(button.draggingUpdated(files), kDragOperationNone);
    EXPECT_EQ(button.draggingEntered(files), kDragOperationCopy);
    EXPECT_EQ(calls, 2);
    // A drop is accepted while a drag hovers and ends that hover itself, with no exit call in
    // between.
    EXPECT_TRUE(button.performDragOperation(files));
    EXPECT_FALSE(TNStatusBarButton::isDragHovering(button));
    EXPECT_FALSE(button.performDragOperation(files));   // nothing hovers any more

    const DraggingInfo text = dragOf("drag.text", false);
    EXPECT_EQ(button.draggingEntered(text), kDragOperationNone);
    EXPECT_FALSE(button.performDragOperation(text));
    EXPECT_EQ(calls, 2);

    interaction->installFileDropHandler(nullptr);
    EXPECT_TRUE(button.registeredDraggedTypes().empty());
    // The same file drag that got a copy before is refused once the handler is gone, and calls
    // stays at 2.
    EXPECT_EQ(button.draggingEntered(files), kDragOperationNone);
    EXPECT_EQ(calls, 2);
    StatusBar::systemStatusBar().removeStatusItem(item);
}

TEST(TNStatusBarButton, PressesOnTheContentReachTheButton)
{
    StatusItemWorld world(false);
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    StatusBarButton& button = *item->button();
    auto content = View::create(CGRectMake(2, 2, 20, 20));
    button.addSubview(content);
    // The point (5, 5) lies in the content's square, which runs from 2 to 22 both ways, so before
    // the class change the subview wins.
    EXPECT_EQ(button.hitTest(CGPointMake(5, 5)), content);   // the platform's own answer
    TNStatusBarButton::adopt(button);
    EXPECT_EQ(button.hitTest(CGPointMake(5, 5)).get(), &button);
    // Taking over the content's hits must not widen the target: x = 500 is far outside the
    // 30-point item and still finds nothing.
    EXPECT_EQ(button.hitTest(CGPointMake(500, 5)), nullptr);
    StatusBar::systemStatusBar().removeStatusItem(item);
}

TEST(TNStatusBarButton, WithoutSystemSessionsAPressActsOnMouseDownOnly)
{
    StatusItemWorld world(false);
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    TNStatusBarButton::adopt(*item->button());
    int actions = 0;
    item->button()->setAction([&](StatusBarButton&) { ++actions; });
    // Even where the mask asks for releases, the class sends on the press and ignores the release.
    item->button()->sendActionOn(kEventMaskLeftMouseUp | kEventMaskRightMouseUp);
    const Event down = Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(5, 5), 0, 0, 0, 1, 1);
    const Event up = Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(5, 5), 0, 0, 0, 1, 1);
    item->button()->mouseDown(down);
    EXPECT_EQ(actions, 1);
    // Neither release may send again; if the mask were followed here, the count would pass 1.
    item->button()->mouseUp(up);
    item->button()->rightMouseUp(up);
    EXPECT_EQ(actions, 1);
    StatusBar::systemStatusBar().removeStatusItem(item);
}

} // namespace
