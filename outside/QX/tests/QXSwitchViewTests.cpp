// QXSwitchViewTests: the knob gliding to the value, a drag's fraction settling on the nearer side and written
// to the model, a click toggling, and a locked switch left alone.
#include "QXSwitchView.h"

#include <chrono>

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

class Output : public QXModelTree {
public:
    Output()
    {
        setRegisteringClass("Output");
        registerKey(
            "isOn", [this] { return AnyValue(m_on); },
            [this](const AnyValue& value) {
                const auto* on = value.get<bool>();
                if (!on)
                    return false;
                m_on = *on;
                ++writes;
                return true;
            });
    }
    bool m_on = false;
    int writes = 0;
};

class Switching : public ::testing::Test {
protected:
    Switching()
    {
        auto made = vlObjectFromInfo<QXSwitchView>(
            QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("QXSwitchView"))},
                {"qxValueKey", "isOn"}, {"qxKnobPainter", Dictionary {{"qxGlideTime", 0.2}}}})),
            "QXView");
        platform::check(made.ok(), "a switch");
        toggle = made.value();
        vlAttachViewsToModel(*toggle, model);
    }
    ~Switching() override { world.advance(1s); }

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
    EXPECT_TRUE(toggle->value());
    world.advance(100ms);
    EXPECT_NEAR(toggle->knobValue(), 0.5, 1e-6);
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
    const Case cases[] = {
        {"short of half way stays off", 0.4, false, 0},
        {"past half way turns on", 0.7, true, 1},
        {"back below half way turns off", 0.2, false, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        toggle->dragToFraction(row.fraction);
        EXPECT_TRUE(toggle->dragging());
        EXPECT_EQ(toggle->knobValue(), row.fraction);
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
    toggle->dragToFraction(0);
    toggle->settleDrag();
    EXPECT_TRUE(model->m_on);
    EXPECT_EQ(model->writes, 1);
}
