// ModifierRuntimeTesting: a fixture that installs the modifier runtime for one test and takes it out after, and a
// driver that records what the runtime tells it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/Dispatch/testing/World.h"

#include "QXMarkupDriver.h"
#include "QXMarkupModifierRuntime.h"
#include "TNQXModifierRuntime.h"

namespace modifierruntime {

using platform::foundation::Value;

// Each test installs the runtime itself (after the classes it declares), and leaves nothing behind.
class ModifierRuntimeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        resetModifierRuntimeForTesting();
        modifierCallouts() = TNQXModifierCallouts();
        // Handed in by a test that registered the runtime, it would install it for the next markup of the process.
        setMarkupModifierRuntimeInstaller(nullptr);
    }
    platform::testing::World world;
};

// A replacement a test installs under the key "test", taken out when the test ends: the slots are the process's.
template<class Slot>
struct Installed {
    Slot& slot;
    ~Installed() { slot.restore("test"); }
};

template<class Slot>
Installed<Slot> restoring(Slot& slot)
{
    return {slot};
}

struct RecordingDriver : QXMarkupDriver {
    bool isValueDriven() const override { return valueDriven; }
    bool hasSeenValue() const override { return seenValue; }
    void takeValue(const std::optional<Value>& value) override
    {
        seenValue = true;
        heard.push_back("value " + (value ? value->description() : std::string("none")));
    }
    void runValueChange() override
    {
        seenValue = true;
        heard.push_back("value change");
    }
    bool hasHideBinding() const override { return hideBinding; }
    void refreshFromBindings() override { heard.push_back("bindings"); }
    void viewDidMoveToWindow(platform::appkit::View& view) override { heard.push_back(view.window() ? "in a window" : "out of it"); }
    void updateTrackingAreas(platform::appkit::View&) override { heard.push_back("tracking areas"); }

    bool valueDriven = true;
    bool seenValue = false;
    bool hideBinding = false;
    std::vector<std::string> heard;
};

} // namespace modifierruntime
