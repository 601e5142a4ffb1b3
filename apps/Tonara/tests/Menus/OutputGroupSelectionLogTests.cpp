// OutputGroupSelectionLogTests: choosing an output group whose device fails to connect writes one line to the
// "Tonara" debugger, and only when that debugger was active at the debug log's first look-up; each case runs in a
// process of its own, since the look-up is made once per process.
#include "MWDebugCenter.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupMenuView.h"
#include "apps/Tonara/tests/Devices/SelectionTestWorld.h"

using namespace selection_test;

namespace {

class GroupSelectionLog : public SelectionTest {
protected:
    ~GroupSelectionLog() override { MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Inactive); }

    // Chooses a group over a headset that refuses its link, and waits for the failure.
    void chooseRefusingGroup()
    {
        auto group = TNOutputGroup::make(headsetPlaceholder(refusedLink()));
        auto selection = DeviceSelectionController::create(std::make_shared<DeviceList>(false), false);
        auto task = platform::concurrency::runTask(TNOutputGroupMenuView::selectGroupDevice, group, selection);
        ASSERT_TRUE(finish(task));
        EXPECT_NO_THROW(task.result()) << "the failure ends in the log, not in the task";
        EXPECT_NE(selection->selectedDevice(), group->device());
    }
    // The debugger's lines about choosing a group (the engine writes its own there too).
    static std::vector<std::string> lines()
    {
        std::vector<std::string> mine;
        for (const std::string& line : MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->lines())
            if (line.starts_with("Set output group"))
                mine.push_back(line);
        return mine;
    }
};

} // namespace

TEST_F(GroupSelectionLog, AFailureIsLoggedWhenTheDebuggerWasActiveAtTheFirstLookUp)
{
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    chooseRefusingGroup();
    EXPECT_EQ(lines(), std::vector<std::string> {"Set output group device failed error: Failed to connect to Bluetooth device \u201CBuds\u201D"});
}

TEST_F(GroupSelectionLog, AFailureIsNotLoggedWhenTheDebuggerWasInactiveAtTheFirstLookUp)
{
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Inactive);
    chooseRefusingGroup();
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    chooseRefusingGroup();
    EXPECT_TRUE(lines().empty()) << "activated after the look-up: still nothing";
}
