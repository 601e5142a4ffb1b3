// TNQXGenericAUGroupHeaderViewTests: a parameter group's header read as a disclosure triangle by its group's state,
// collapsed without a model; a press through accessibility toggling and announcing; and a drag from the header handed
// once to the enclosing list's marquee at the drag's own mouse-down point, or kept as the button's without one.
#include "TNQXGenericAUGroupHeaderView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"

#include "QXDrawView.h"
#include "QXElement.h"
#include "QXEventHook.h"
#include "QXModelTree.h"
#include "QXScope.h"
#include "QXSliderMarqueeDragger.h"

using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

class ParameterGroup : public QXModelTree {
public:
    // The closure reads the member when the key is asked for, so a later change of the name is
    // seen. It holds this object's address, so the group has to stay where it was made.
    ParameterGroup() { registerKey("name", [this] { return platform::observation::AnyValue(name); }); }
    std::string className() const override { return "ParameterGroup"; }
    std::string name = "Filter";
};

// A parameter list whose drags sweep a marquee; it counts the marquees it makes.
class MarqueeList : public QXDrawView, public QXSliderMarqueeHost {
public:
    // Each dragger made is kept, so the size of the list tells how often a marquee was asked for
    // and a test can look at the marquee itself.
    std::shared_ptr<QXSliderMarqueeDragger> makeMarqueeDragger() override
    {
        made.push_back(std::make_shared<QXSliderMarqueeDragger>());
        return made.back();
    }
    std::vector<std::shared_ptr<QXSliderMarqueeDragger>> made;
};

Event mouse(EventType type, CGPoint at)
{
    return Event::mouseEvent(type, at, 0, 0, 0, 1, 1);
}

class GroupHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)platform::appkit::Application::shared();
        // The posted notifications are shared by the whole process; clearing them makes the last
        // one posted belong to the running test.
        platform::appkit::AccessibilityNotifications::reset();
        header = std::make_shared<TNQXGenericAUGroupHeaderView>(CGRectMake(0, 0, 200, 30));
    }
    // The registered hook is process-wide as well. A drag that became a marquee leaves it
    // registered, and the test that expects no hook would fail if it ran afterwards.
    void TearDown() override { QXEventHook::registerHook(nullptr); }

    // The header shows a group of its own root, its expansion kept by the root's scope.
    std::shared_ptr<ParameterGroup> grouped()
    {
        auto group = std::make_shared<ParameterGroup>();
        // The fixture holds the scope, so the expansion that the header reads stays available for
        // the rest of the test.
        scope = QXScope::registerScopeForRoot(*group);
        header->vlHelper().setModel(group);
        return group;
    }

    std::shared_ptr<TNQXGenericAUGroupHeaderView> header;
    std::shared_ptr<QXScope> scope;
};

} // namespace

TEST_F(GroupHeader, ReadsAsADisclosureTriangleByItsGroupsState)
{
    EXPECT_EQ(header->accessibilityRole(), platform::appkit::kAccessibilityDisclosureTriangleRole);
    EXPECT_EQ(header->accessibilityRoleDescription(),
        platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityDisclosureTriangleRole, std::nullopt));

    struct Reading {
        const char* name;
        std::optional<std::string> label;
        int64_t value;
        bool expanded;
        std::string help;
    };
    // The value and the help are dereferenced without a check, so the header must supply both even
    // when it has no model; only the label may be missing.
    auto read = [&] {
        return Reading {"", header->accessibilityLabel(), *header->accessibilityValue()->integerValue(),
            header->isAccessibilityExpanded(), *header->accessibilityHelp()};
    };
    const Reading without = read();
    EXPECT_EQ(without.label, std::nullopt) << "no model, no label";
    EXPECT_EQ(without.value, 0);
    EXPECT_FALSE(without.expanded);
    EXPECT_EQ(without.help, "Shows the parameters in this group");

    auto group = grouped();
    // The state is changed in the scope, not through the header, so the next reading shows that
    // the header looks it up by its group's uid.
    scope->setExpanded(group->uid(), true);
    const Reading open = read();
    EXPECT_EQ(open.label, "Filter");
    EXPECT_EQ(open.value, 1);
    EXPECT_TRUE(open.expanded);
    EXPECT_EQ(open.help, "Hides the parameters in this group");

    scope->setExpanded(group->uid(), false);
    const Reading closed = read();
    EXPECT_EQ(closed.value, 0);
    EXPECT_EQ(closed.help, "Shows the parameters in this group");
}

TEST_F(GroupHeader, APressThroughAccessibilityTogglesAndAnnouncesTheValue)
{
    bool clicked = false;
    header->setClickHandler([&](QXButtonView&) { clicked = true; });
    EXPECT_TRUE(header->accessibilityPerformPress());
    EXPECT_TRUE(clicked);
    const auto posted = platform::appkit::AccessibilityNotifications::posted();
    // This has to stop the test, because back() on an empty list is undefined.
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().name, platform::appkit::kAccessibilityValueChangedNotification);
    EXPECT_EQ(posted.back().element.viewElement(), header);
}

TEST_F(GroupHeader, ADragFromTheHeaderBecomesTheListsMarqueeOnce)
{
    auto list = std::make_shared<MarqueeList>();
    // A plain view stands between the header and the list, so the marquee's host must be found
    // further up than the direct superview.
    auto row = platform::appkit::View::create(CGRectMake(0, 0, 200, 30));
    list->addSubview(row);
    row->addSubview(header);

    auto dragger = header->makeDragger();
    const Event down = mouse(EventType::LeftMouseDown, CGPointMake(12, 8));
    dragger->dragStarted(down, *header);
    dragger->dragMoved(mouse(EventType::LeftMouseDragged, CGPointMake(14, 40)));
    ASSERT_EQ(list->made.size(), 1u);
    // This reference points into the list's vector. It is read only before the second move, since
    // another marquee added there could move the elements.
    const auto& marquee = list->made[0];
    // The marquee must begin at the press, 12 by 8, and not at 14 by 40, where the first move was
    // reported; otherwise the stretch between the two would be left out of the sweep.
    EXPECT_EQ(marquee->startLocation(), CGPointMake(12, 8)) << "from the drag's own mouse-down";
    EXPECT_EQ(marquee->currentLocation(), CGPointMake(14, 40)) << "following the pointer at once";
    EXPECT_EQ(QXEventHook::registeredHook(), marquee);

    // The move goes straight to the header's dragger, past the registered hook, so it is the
    // dragger itself that must remember having handed the drag over.
    dragger->dragMoved(mouse(EventType::LeftMouseDragged, CGPointMake(16, 60)));
    EXPECT_EQ(list->made.size(), 1u) << "not again within the same drag";
}

TEST_F(GroupHeader, WithoutAMarqueeAboveTheDragStaysTheButtons)
{
    // The points are the same as in the marquee test; the difference is an enclosing view that is
    // no marquee host, so the outcome rests on that alone.
    auto plain = std::make_shared<QXDrawView>(CGRectMake(0, 0, 300, 300));
    plain->addSubview(header);
    // The cast to the header's own dragger type gives access to mouseDown, which shows whether the
    // press is still held.
    auto dragger = std::static_pointer_cast<TNQXGenericAUGroupHeaderDragger>(header->makeDragger());
    dragger->dragStarted(mouse(EventType::LeftMouseDown, CGPointMake(12, 8)), *header);
    dragger->dragMoved(mouse(EventType::LeftMouseDragged, CGPointMake(14, 40)));
    EXPECT_TRUE(dragger->mouseDown()) << "still the button's press";
    EXPECT_FALSE(QXEventHook::registeredHook());
}
