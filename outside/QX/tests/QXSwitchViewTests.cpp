// QXSwitchViewTests: the knob gliding to the value, a drag's fraction settling on the nearer side and written
// to the model, a click toggling, and a locked switch left alone; the space bar and an assistive press toggling and
// announcing, and the value they hear; the update that was forced, as the view sees it.
#include "QXSwitchView.h"

#include <chrono>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelTree.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// Runs a switch against a small observable model and checks both directions: a model change
// reaching the view's value and its gliding knob, and a drag, click, key or assistive press
// written back through the registered key. The fixture binds a fresh view to a fresh model on a
// virtual clock, so each test starts switched off with no writes counted. Tests move the clock by
// hand to catch a glide part way. The write count tells an unneeded write from no write, which the
// model's state alone would not show.
class Output : public QXModelTree {
public:
    Output()
    {
        setRegisteringClass("Output");
        registerKey(
            "isOn", [this] { return AnyValue(m_on); },
            [this](const AnyValue& value) {
                // A value of another type gives null here and is refused, leaving the state and
                // the count as they were.
                const auto* on = value.get<bool>();
                if (!on)
                    return false;
                m_on = *on;
                ++writes;
                return true;
            });
    }
    // Tests set this directly to play a change on the model's side. That skips the write count,
    // and the view hears of it through modelChanged().
    bool m_on = false;
    int writes = 0;
};

class Switching : public ::testing::Test {
protected:
    Switching()
    {
        // The timings below rest on this 0.2 s glide: 100 ms is half of a full run from 0 to 1.
        auto made = vlObjectFromInfo<QXSwitchView>(
            QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("QXSwitchView"))},
                {"qxValueKey", "isOn"}, {"qxKnobPainter", Dictionary {{"qxGlideTime", 0.2}}}})),
            "QXView");
        platform::check(made.ok(), "a switch");
        toggle = made.value();
        vlAttachViewsToModel(*toggle, model);
    }
    // Runs the clock past the 0.2 s glide, so a knob still moving when a test ends comes to rest
    // while the members exist.
    ~Switching() override { world.advance(1s); }

    // Declared first, so the clock is built before the model and the view and destroyed after
    // them.
    platform::testing::World world;
    std::shared_ptr<Output> model = std::make_shared<Output>();
    std::shared_ptr<QXSwitchView> toggle;
};

} // namespace

TEST_F(Switching, TheKnobGlidesToTheValue)
{
    EXPECT_FALSE(toggle->value());
    EXPECT_EQ(toggle->knobValue(), 0);
    model->m_on = true;
    model->modelChanged();
    // The value turns at once; the knob alone lags behind it.
    EXPECT_TRUE(toggle->value());
    world.advance(100ms);
    EXPECT_NEAR(toggle->knobValue(), 0.5, 1e-6);
    // Brings the total to 210 ms, just past the 200 ms glide, so the end can be compared exactly.
    world.advance(110ms);
    EXPECT_EQ(toggle->knobValue(), 1);
}

TEST_F(Switching, ADragSettlesOnTheNearerSide)
{
    struct Case {
        const char* name;
        double fraction;
        bool on;
        int writes;
    };
    // The rows share one switch and depend on their order: each starts where the last one settled,
    // and writes is a running total.
    const Case cases[] = {
        {"short of half way stays off", 0.4, false, 0},
        {"past half way turns on", 0.7, true, 1},
        {"back below half way turns off", 0.2, false, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        toggle->dragToFraction(row.fraction);
        EXPECT_TRUE(toggle->dragging());
        // Read before the clock moves, so a dragged knob must follow the fraction without gliding.
        EXPECT_EQ(toggle->knobValue(), row.fraction);
        // Writes when the nearer side differs from the model: 0.4 is nearer to off, which it
        // already is, so the count stays 0.
        toggle->settleDrag();
        EXPECT_FALSE(toggle->dragging());
        EXPECT_EQ(model->m_on, row.on);
        EXPECT_EQ(model->writes, row.writes);
        world.advance(1s);
        EXPECT_EQ(toggle->knobValue(), row.on ? 1 : 0);
    }
}

TEST_F(Switching, AClickTogglesUnlessLocked)
{
    toggle->toggle();
    EXPECT_TRUE(model->m_on);
    toggle->vlHelper().setLocked(true);
    toggle->toggle();
    // Unlocked, a drag to 0 would settle on off, so this would expose a lock that dragging
    // ignores.
    toggle->dragToFraction(0);
    toggle->settleDrag();
    EXPECT_TRUE(model->m_on);
    EXPECT_EQ(model->writes, 1);
}

TEST_F(Switching, TheSpaceBarAndAnAssistivePressToggleAndAnnounce)
{
    using platform::appkit::AccessibilityNotifications;
    EXPECT_EQ(toggle->accessibilityValue(), Value("Off"));
    // The posted notices are shared state, so they are emptied for the count below to cover this
    // test alone.
    AccessibilityNotifications::reset();
    EXPECT_TRUE(toggle->accessibilityPerformPress());
    EXPECT_TRUE(model->m_on);
    EXPECT_EQ(toggle->accessibilityValue(), Value("On"));
    toggle->keyDown(platform::appkit::Event::keyEvent(
        platform::appkit::EventType::KeyDown, CGPointZero, 0, 0, 0, " ", " ", false, 49));
    EXPECT_FALSE(model->m_on);
    toggle->keyDown(platform::appkit::Event::keyEvent(
        platform::appkit::EventType::KeyDown, CGPointZero, 0, 0, 0, "a", "a", false, 0));
    EXPECT_FALSE(model->m_on) << "other keys go on";
    const auto posted = AccessibilityNotifications::posted();
    // One notice for the press and one for the space bar; the "a" key adds none.
    ASSERT_EQ(posted.size(), 2u);
    for (const auto& notice : posted) {
        EXPECT_EQ(notice.name, platform::appkit::kAccessibilityValueChangedNotification);
        EXPECT_EQ(notice.element.viewElement(), toggle);
    }
    toggle->vlHelper().setLocked(true);
    EXPECT_FALSE(toggle->accessibilityPerformPress());
    EXPECT_FALSE(model->m_on);
    EXPECT_EQ(AccessibilityNotifications::posted().size(), 2u);
}

TEST_F(Switching, AForcedUpdateIsToldToTheViewWhileItRuns)
{
    // A switch that notes whether the update showing its value was forced.
    struct Noting : QXSwitchView {
        std::vector<bool> forced;
        bool vlSetViewValue(const std::optional<Value>& value) override
        {
            // Read before the base class runs, while the update is still under way.
            forced.push_back(vlHelper().forcingFullUpdate());
            return QXSwitchView::vlSetViewValue(value);
        }
    };
    auto noting = std::make_shared<Noting>();
    ASSERT_TRUE(noting->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxValueKey", "isOn"}}))).ok());
    vlAttachViewsToModel(*noting, model);
    // Drops whatever attaching recorded, leaving the two updates below.
    noting->forced.clear();
    noting->vlHelper().forceFullUpdate();
    EXPECT_TRUE(noting->vlHelper().updateView()) << "a forced update counts as a change";
    EXPECT_FALSE(noting->vlHelper().forcingFullUpdate()) << "cleared once it ran";
    noting->vlHelper().updateView();
    // The second update still reaches the view, but no longer as a forced one.
    EXPECT_EQ(noting->forced, (std::vector<bool>{true, false}));
}
