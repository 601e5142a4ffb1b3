// TNQXMenuMeterModelTests: a source's menu-bar meter icon after sync: muted, shown, drawing and the meter's rate for
// each mute, strategy and tap activity; a passive strategy drawing again once its tap hears audio; the tool tip
// told once per distinct text, and a change announced only for a new name.
#include "TNQXMenuMeterModel.h"

#include <gtest/gtest.h>

#include "platform/CoreGraphics/Image.h"

#include "TNAudioTapActivityTracker.h"
#include "TNDeviceModelSource.h"
#include "TNMeter.h"
#include "TNQXMenuMeterIcons.h"
#include "TNQXModelChangeObserver.h"
#include "VolumeController.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"

using namespace mainmodeltesting;

namespace {

// Holds one output device source with one model over it, made with a meter that the fixture
// supplies. Icon renders are queued here instead of running, so a test can look at a model before
// its icon exists and then let the render finish with landRenders().
class MenuMeter : public MainModelTest {
protected:
    // The members are built before this body runs, so the model already exists when the image
    // builder and the executor go in. That works because the tests make their first sync() after
    // both are set.
    MenuMeter()
    {
        output->setSourceImageBuilder([] { return speakerImage(); });
        TNQXMenuMeterIconCache::removeAllForTesting();
        // Renders wait here until the test lets them land.
        TNQXMenuMeterIconCache::setRenderExecutor([this](std::function<void()> work) { pendingRenders.push_back(std::move(work)); });
    }
    // The executor is shared by the whole process and captures this fixture. It is replaced before
    // pendingRenders is destroyed, as a later render would otherwise push into a dead vector.
    // Emptying the cache keeps one test's icons from answering the next test's lookups.
    ~MenuMeter() override
    {
        TNQXMenuMeterIconCache::setRenderExecutor({});
        TNQXMenuMeterIconCache::removeAllForTesting();
    }

    static SourceImage speakerImage() { return SourceImage {std::nullopt, platform::graphics::Image::systemSymbol("speaker.wave.3.fill"), 32, false}; }

    // Application icons take the background path: sync() queues a render and the model has no icon
    // until it lands. The device source of the fixture has its icon straight after sync().
    std::shared_ptr<TNAppModelSource> drawableApplication(const std::string& name)
    {
        auto source = application(name);
        source->setSourceImageBuilder([] { return speakerImage(); });
        return source;
    }

    // Runs what is queued now, then lets the world deliver the results to the models that still
    // wait for them.
    void landRenders()
    {
        std::vector<std::function<void()>> renders;
        // The queue is emptied before anything runs. A render that asks for another one then
        // pushes into the member, not into the vector being walked, and the new one waits for the
        // next call.
        renders.swap(pendingRenders);
        for (auto& render : renders)
            render();
        system.world.runUntilIdle();
    }

    std::vector<std::function<void()>> pendingRenders;
    // The declaration order matters: the model's initialiser uses output and meter, so both must
    // stand above it.
    std::shared_ptr<TNOutputDeviceModelSource> output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    std::shared_ptr<TNMeter> meter = TNMeter::create(std::nullopt);
    std::shared_ptr<TNQXMenuMeterModel> model = TNQXMenuMeterModel::create(output, meter);
};

} // namespace

// The rows run over one model and one source, so each row after the first also tests the step from
// the state before it.
TEST_F(MenuMeter, MuteStrategyAndTapDecideWhatTheIconShowsAndTheMetersRate)
{
    using S = TNMeterActivationStrategy;
    struct Row {
        const char* what;
        bool muted;
        S strategy;
        bool tapActive;
        // Expected value, which follows from strategy and tap alone: true when disabled, or when
        // passive with an idle tap. Muting does not change it, as the last row shows.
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
        // A fresh tracker for each row starts without activity, so the tap heard in one row cannot
        // carry over into the next.
        auto tracker = TNAudioTapActivityTracker::create(60);
        output->setTapActivity(tracker);
        if (row.tapActive)
            tracker->setActive();
        // Work queued by the setters runs first, and sync() then reads the settled state.
        system.world.runUntilIdle();
        model->sync();
        // Taken from the source itself, so the check below tests how the model combines it with
        // muting and not how the source decides.
        const bool wanted = output->shouldEnableMeter();
        EXPECT_EQ(model->iconMuted(), row.muted);
        EXPECT_EQ(model->meterVisible(), row.muted || wanted) << "a muted source always shows its meter";
        EXPECT_EQ(model->meterDrawDisabled(), row.drawDisabled);
        // For "unmuted, active" this is true once the meter is visible, and the rate is kMeterFps.
        // For "muted, active" the first term is false, so the rate must be 0 although the meter is
        // visible.
        const bool runs = !row.muted && model->meterVisible() && !row.drawDisabled;
        EXPECT_EQ(meter->fps(), runs ? TNQXMenuMeterModel::kMeterFps : 0) << "a muted source's meter stays stopped";
        EXPECT_EQ(model->publishedToolTip(), std::string("Output, ") + (row.muted ? "Muted" : "Unmuted"));
        EXPECT_EQ(model->accessibilityValue(), row.muted ? "Muted" : "Unmuted");
        EXPECT_EQ(model->muteOverlayVisible(), row.muted);
    }
}

// Telling the tool tip and announcing a change are counted apart, because a repeated sync() must
// do neither.
TEST_F(MenuMeter, TheToolTipIsToldOncePerTextAndOnlyANewNameAnnouncesAChange)
{
    std::vector<std::string> told;
    model->setToolTipHandler([&](const std::string& text) { told.push_back(text); });
    int changes = 0;
    // The observer is kept in a local so that it lives as long as the counting does.
    auto observer = TNQXModelChangeObserver::create(model, [&] { ++changes; });
    model->sync();
    EXPECT_GE(changes, 1) << "the first name published";
    // The first sync() may announce more than one change, so the count starts again before the
    // exact checks.
    changes = 0;
    model->sync();
    model->sync();
    // Comparing the whole list checks text and number together: three syncs, one entry.
    EXPECT_EQ(told, std::vector<std::string> {"Output, Unmuted"});
    EXPECT_EQ(changes, 0) << "nothing new";

    output->setName("Speakers Out");
    model->sync();
    EXPECT_EQ(told.back(), "Speakers Out, Unmuted");
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->publishedName(), "Speakers Out");

    // Dropping this pointer ends the source, as the model does not keep it alive. The model is
    // then synced without one.
    output = nullptr;
    model->sync();
    EXPECT_EQ(changes, 1) << "the source went: nothing";
}

// The hint names the opposite of the present state, and is absent when there is no mute control or
// no source.
TEST_F(MenuMeter, TheHintOffersWhatAClickDoesOnlyWhereMuteCanBeControlled)
{
    model->sync();
    EXPECT_EQ(model->accessibilityHint(), "VO\u2013Space Bar to mute") << "an en dash after VO";
    output->volumeController()->setMuted(true);
    model->sync();
    EXPECT_EQ(model->accessibilityHint(), "VO\u2013Space Bar to unmute");

    // The fixture's microphone has no mute control.
    auto input = deviceSource<TNInputDeviceModelSource>(system.microphone(), "Mic");
    input->setSourceImageBuilder([] { return speakerImage(); });
    auto inputModel = TNQXMenuMeterModel::create(input, nullptr);
    inputModel->sync();
    EXPECT_FALSE(inputModel->muteEnabled());
    EXPECT_EQ(inputModel->accessibilityHint(), std::nullopt);

    // No sync() follows the loss of the source, so these empty answers must not depend on one.
    output = nullptr;
    EXPECT_EQ(model->sourceName(), "");
    EXPECT_FALSE(model->muteEnabled());
    EXPECT_EQ(model->accessibilityHint(), std::nullopt) << "no source: the empty state";
}

TEST_F(MenuMeter, ADeviceIconIsOneTemplateForBothBarsAndIsMadeAgainOnlyForANewImage)
{
    model->sync();
    ASSERT_TRUE(model->iconImageLight());
    EXPECT_TRUE(model->iconImageLight()->isTemplate());
    // Compares pointers: both bars get the same image object, since a template is tinted when
    // drawn.
    EXPECT_EQ(model->iconImageWithDarkMode(true), model->iconImageWithDarkMode(false));
    int changes = 0;
    auto observer = TNQXModelChangeObserver::create(model, [&] { ++changes; });
    model->sync();
    EXPECT_EQ(changes, 0);
    output->setSourceImageBuilder([] { return SourceImage {std::nullopt, platform::graphics::Image::systemSymbol("battery.75"), 32, false}; });
    // Setting a builder does not by itself replace the image; this call asks for it again. The
    // count is cleared afterwards so that what follows belongs to sync() alone.
    output->refreshSourceImage();
    changes = 0;
    model->sync();
    EXPECT_EQ(changes, 1) << "the new image";
}

// One render serves both bars, and its result is kept for later models of the same application.
TEST_F(MenuMeter, AnApplicationsIconArrivesFromTheBackgroundOnceAndFillsBothCaches)
{
    auto app = drawableApplication("Music");
    auto first = TNQXMenuMeterModel::create(app, nullptr);
    int changes = 0;
    auto observer = TNQXModelChangeObserver::create(first, [&] { ++changes; });
    first->sync();
    EXPECT_FALSE(first->iconImageLight());
    EXPECT_FALSE(first->iconImageDark());
    // One queued piece of work, though two icons are awaited.
    ASSERT_EQ(pendingRenders.size(), 1u);
    changes = 0;
    landRenders();
    EXPECT_EQ(changes, 1) << "one change as the icons land";
    ASSERT_TRUE(first->iconImageLight());
    ASSERT_TRUE(first->iconImageDark());
    EXPECT_NE(first->iconImageLight(), first->iconImageDark()) << "each bar its own ink";
    EXPECT_EQ(first->iconImageLight()->size().width, TNQXMenuMeterIconCache::kIconSide);

    // A second model of the same application must find both icons at once, with nothing queued,
    // and share the very same image objects.
    auto second = TNQXMenuMeterModel::create(app, nullptr);
    second->sync();
    EXPECT_TRUE(pendingRenders.empty()) << "the caches answer";
    EXPECT_EQ(second->iconImageLight(), first->iconImageLight());
    EXPECT_EQ(second->iconImageDark(), first->iconImageDark());
}

TEST_F(MenuMeter, ARenderLandingAfterItsModelWentFillsOnlyTheCaches)
{
    auto app = drawableApplication("Podcasts");
    auto released = TNQXMenuMeterModel::create(app, nullptr);
    released->sync();
    // The model goes while its render is still queued. The render must cope with that and still
    // store its result under the application.
    released = nullptr;
    landRenders();
    EXPECT_TRUE(TNQXMenuMeterIconCache::light().find(*app));
    EXPECT_TRUE(TNQXMenuMeterIconCache::dark().find(*app));

    // A model whose source went while its render ran keeps no icons of it.
    auto other = drawableApplication("Radio");
    auto orphan = TNQXMenuMeterModel::create(other, nullptr);
    orphan->sync();
    // Here the model outlives its source, the reverse of the case above. The render still runs,
    // but its result must not reach the model.
    other = nullptr;
    landRenders();
    EXPECT_FALSE(orphan->iconImageLight());
}

// The form of create() without a meter makes one under the source's address and follows the
// source's changes, so the test never calls sync().
TEST_F(MenuMeter, MadeForASourceItRegistersItsMeterAndFollowsTheSource)
{
    std::vector<std::string> told;
    auto following = TNQXMenuMeterModel::create(output);
    ASSERT_TRUE(following->meter());
    EXPECT_EQ(following->meter()->address(), TNMeterAddress::forSource(*output));
    // The handler goes in after create(), and the list later holds just the muted text, so
    // installing a handler does not replay an earlier one.
    following->setToolTipHandler([&](const std::string& text) { told.push_back(text); });
    output->volumeController()->setMuted(true);
    system.world.runUntilIdle();
    EXPECT_TRUE(following->iconMuted()) << "the mute reached the model without a sync of the caller's";
    EXPECT_EQ(told, std::vector<std::string> {"Output, Muted"});
    EXPECT_EQ(following->meter()->fps(), 0);
    // Two changes are made before the world runs. Only the last text is checked, so an
    // intermediate one between them is allowed.
    output->volumeController()->setMuted(false);
    output->setName("Desk");
    system.world.runUntilIdle();
    EXPECT_EQ(following->sourceName(), "Desk");
    EXPECT_EQ(told.back(), "Desk, Unmuted");
}
