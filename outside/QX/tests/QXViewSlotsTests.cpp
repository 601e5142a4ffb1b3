// QXViewSlotsTests: the members of markup views that code may add to for every class (the info, the button's info
// and value, the element's window move, the intrinsic size a class states) and the button dragger's press.
#include "QXButtonDragger.h"
#include "QXButtonView.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXLabelView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/MemberTable.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::runtime::Implementation;
using platform::runtime::MemberTable;

namespace {

std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}

// Takes its replacement out again when the test ends: the slots are the process's.
template<class Slot>
struct Installed {
    Slot& slot;
    // The restore is tied to scope exit, so a failed ASSERT that returns early still takes the
    // replacement out before the next test of the process runs.
    ~Installed() { slot.restore("test"); }
};

template<class Slot>
Installed<Slot> restoring(Slot& slot)
{
    // The braces build the guard directly in the caller's variable. A temporary copy would run its
    // destructor on the way out and restore the slot before the test had used it.
    return {slot};
}

// A view whose class is made at run time, as code that states members for a class of its own does.
class RuntimeClassView : public QXView {
public:
    // This has to be the same name the intrinsic size test declares in the class registry, since
    // the member defined there belongs to that class.
    std::string className() const override { return "QXViewSlotsTestView"; }
};

} // namespace

TEST(QXViewSlots, EveryMarkupViewsInfoPartAndAButtonsOwnPartsGoThroughTheirSlots)
{
    // Declared ahead of the guards because the replacements capture it by reference: locals are
    // destroyed in reverse, so the slots are restored while the list still exists.
    std::vector<std::string> heard;
    auto base = restoring(QXView::vlSetInfoSlot());
    // The previous implementation runs first, so the name given in the info is already set when it
    // is logged: the label is heard as "QXLabelView title", not with an empty name.
    base.slot.install("test", [&](const auto& previous, QXView& view, const std::shared_ptr<QXInfo>& info) {
        auto taken = previous(view, info);
        heard.push_back(view.className() + " " + view.vlName());
        return taken;
    });
    auto button = restoring(QXButtonView::buttonSetInfoSlot());
    // Logs before passing the call on, the reverse of the base replacement, so the list shows that
    // the button's own part leads into the base view's slot.
    button.slot.install("test", [&](const auto& previous, QXButtonView& view, const std::shared_ptr<QXInfo>& info) {
        heard.push_back("button, before its base");
        return previous(view, info);
    });
    auto value = restoring(QXButtonView::buttonSetViewValueSlot());
    value.slot.install("test", [&](const auto& previous, QXButtonView& view, const std::optional<Value>& shown) {
        heard.push_back("button value");
        return previous(view, shown);
    });

    auto label = std::make_shared<QXLabelView>();
    ASSERT_TRUE(label->vlSetInfo(infoOf(Dictionary {{"qxViewName", "title"}})));
    auto pressable = std::make_shared<QXButtonView>();
    ASSERT_TRUE(pressable->vlSetInfo(infoOf(Dictionary {{"qxViewName", "ok"}})));
    EXPECT_TRUE(pressable->vlSetViewValue(Value(1)));
    // The label gives one entry and the button's info two, its own and then its base's; the value
    // set afterwards gives the fourth.
    EXPECT_EQ(heard, (std::vector<std::string> {"QXLabelView title", "button, before its base", "QXButtonView ok", "button value"}));
}

TEST(QXViewSlots, AnElementsWindowMoveReachesItsSlot)
{
    QXView view;
    int heard = 0;
    auto moved = restoring(QXElement::viewDidMoveToWindowSlot());
    moved.slot.install("test", [&](const auto& previous, QXElement& element) {
        previous(element);
        EXPECT_EQ(&element.view(), &view);
        ++heard;
    });
    view.vlHelper().viewDidMoveToWindow();
    EXPECT_EQ(heard, 1);
}

TEST(QXViewSlots, AMarkupViewAnswersItsIntrinsicSizeFromItsClassTable)
{
    auto cls = platform::runtime::ClassRegistry::declareClass("QXViewSlotsTestView", "QXView");
    QXDeclareClasses();
    RuntimeClassView view;
    EXPECT_EQ(view.intrinsicContentSize().width, platform::appkit::kViewNoIntrinsicMetric) << "NSView's, inherited";
    // Defined after the view was made, yet the same view answers 30 next: the table is consulted
    // when the size is asked for, not when the view is built.
    MemberTable::define(*cls, "intrinsicContentSize",
        Implementation::make<QXIntrinsicContentSizeMember>([](const platform::appkit::View&) { return CGSizeMake(30, 12); }, kQXSizeMemberTypes));
    EXPECT_EQ(view.intrinsicContentSize().width, 30);
    // The registry outlives the test and no guard covers it, so the class is taken out by hand.
    platform::runtime::ClassRegistry::unregisterClass("QXViewSlotsTestView");
}

TEST(QXButtonDragger, ThePressHoldsWhileThePointerStaysOnTheButton)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100), platform::appkit::kWindowStyleMaskBorderless);
    auto button = std::make_shared<QXButtonView>(CGRectMake(10, 10, 40, 20));
    window->contentView()->addSubview(button);
    // The button covers x 10 to 50 and y 10 to 30, so (20, 20) and (30, 25) lie on it and (80, 20)
    // is past its right edge.
    auto at = [](EventType type, CGFloat x, CGFloat y) { return Event::mouseEvent(type, CGPointMake(x, y), 0, 0, 0, 1, 1); };
    QXButtonDragger dragger;
    dragger.dragStarted(at(EventType::LeftMouseDown, 20, 20), *button);
    EXPECT_TRUE(button->vlHelper().pressed());
    EXPECT_EQ(dragger.view(), button);
    dragger.dragMoved(at(EventType::LeftMouseDragged, 80, 20));
    EXPECT_FALSE(button->vlHelper().pressed());
    // Coming back onto the button presses it again within the same drag; leaving it did not end
    // the tracking.
    dragger.dragMoved(at(EventType::LeftMouseDragged, 30, 25));
    EXPECT_TRUE(button->vlHelper().pressed());
    // The pointer is still on the button here, so it is the release itself that lifts the press.
    dragger.dragEnded(at(EventType::LeftMouseUp, 30, 25));
    EXPECT_FALSE(button->vlHelper().pressed());
}
