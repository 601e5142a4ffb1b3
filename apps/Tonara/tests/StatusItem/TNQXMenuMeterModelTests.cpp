// TNQXMenuMeterModelTests: a source's menu-bar meter icon after sync: muted, shown, drawing and the meter's rate for
// each mute, strategy and tap activity; a passive strategy drawing again once its tap hears audio; the tool tip
// told once per distinct text, and a change announced only for a new name.
#include "TNQXMenuMeterModel.h"

#include <gtest/gtest.h>

#include "TNAudioTapActivityTracker.h"
#include "TNDeviceModelSource.h"
#include "TNMeter.h"
#include "TNQXModelChangeObserver.h"
#include "VolumeController.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"

using namespace mainmodeltesting;

namespace {

class MenuMeter : public MainModelTest {
protected:
    std::shared_ptr<TNOutputDeviceModelSource> output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    std::shared_ptr<TNMeter> meter = TNMeter::create(std::nullopt);
    std::shared_ptr<TNQXMenuMeterModel> model = TNQXMenuMeterModel::create(output, meter);
};

} // namespace

TEST_F(MenuMeter, MuteStrategyAndTapDecideWhatTheIconShowsAndTheMetersRate)
{
    using S = TNMeterActivationStrategy;
    struct Row {
        const char* what;
        bool muted;
        S strategy;
        bool tapActive;
        bool drawDisabled;
    };
    const Row rows[] = {
        {"muted, active", true, S::alwaysActive, true, false},
        {"unmuted, active", false, S::alwaysActive, false, false},
        {"unmuted, passive and idle", false, S::passive, false, true},
        {"unmuted, passive and hearing audio", false, S::passive, true, false},
        {"unmuted, disabled", false, S::disabled, true, true},
        {"muted, passive and idle", true, S::passive, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        output->volumeController()->setMuted(row.muted);
        output->setMeterActivationStrategy(row.strategy);
        auto tracker = TNAudioTapActivityTracker::create(60);
        output->setTapActivity(tracker);
        if (row.tapActive)
            tracker->setActive();
        system.world.runUntilIdle();
        model->sync();
        const bool wanted = output->shouldEnableMeter();
        EXPECT_EQ(model->iconMuted(), row.muted);
        EXPECT_EQ(model->meterVisible(), row.muted || wanted) << "a muted source always shows its meter";
        EXPECT_EQ(model->meterDrawDisabled(), row.drawDisabled);
        const bool runs = !row.muted && model->meterVisible() && !row.drawDisabled;
        EXPECT_EQ(meter->fps(), runs ? TNQXMenuMeterModel::kMeterFps : 0) << "a muted source's meter stays stopped";
        EXPECT_EQ(model->publishedToolTip(), std::string("Output, ") + (row.muted ? "Muted" : "Unmuted"));
    }
}

TEST_F(MenuMeter, TheToolTipIsToldOncePerTextAndOnlyANewNameAnnouncesAChange)
{
    std::vector<std::string> told;
    model->setToolTipHandler([&](const std::string& text) { told.push_back(text); });
    int changes = 0;
    auto observer = TNQXModelChangeObserver::create(model, [&] { ++changes; });
    model->sync();
    EXPECT_GE(changes, 1) << "the first name published";
    changes = 0;
    model->sync();
    model->sync();
    EXPECT_EQ(told, std::vector<std::string> {"Output, Unmuted"});
    EXPECT_EQ(changes, 0) << "nothing new";

    output->setName("Speakers Out");
    model->sync();
    EXPECT_EQ(told.back(), "Speakers Out, Unmuted");
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->publishedName(), "Speakers Out");

    output = nullptr;
    model->sync();
    EXPECT_EQ(changes, 1) << "the source went: nothing";
}
