// TNQXCountingLabelViewTests: texts parsed and rendered (decimals from the new text, no minus zero, shapes that differ
// not counted), the count paths at the screen's rate (Shift alone slowing only a set count time, the animation
// context's curve, fade mode landing and its cap), counts continuing from the number on screen, snap styles and the
// conditions that make a change jump; and a scripted count's frames printed for a person to read.
#include "TNQXCountingLabelView.h"

#include <cmath>
#include <iostream>

#include "platform/AppKit/AnimationContext.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXElement.h"
#include "TNContentsSweep.h"
#include "TNSweeps.h"
#include "TNVolumeFade.h"
#include "ValueWidgetsTesting.h"

using namespace valuewidgets;
using Numbers = TNQXCountingLabelView::Numbers;
using Count = TNQXCountingLabelView::Count;

namespace {

// The label under test is bound to this model, and a test changes the text through `show`. Each
// test gets a fresh one.
class CountingLabel : public ValueWidgetsTest {
protected:
    std::shared_ptr<Readout> model = std::make_shared<Readout>();
};

// A count from `from` to `to` as the label makes it.
Count countOf(const std::string& from, const std::string& to, bool lands = false)
{
    auto old = Numbers::parsing(from);
    auto target = Numbers::parsing(to);
    platform::check(old && target, "a test's count texts");
    // Just the old numbers are kept; the literal text and the decimals come from the target, so a
    // count reads in the new text's format from its first frame.
    return Count{*target, old->values, lands};
}

} // namespace

TEST(CountingLabelNumbers, TextsParseIntoSegmentsValuesAndDecimalsOrNotAtAll)
{
    struct Row {
        const char* text;
        std::optional<Numbers> parsed;
    };
    // There is one more segment than there are values, since text can stand before, between and
    // after the numbers; empty segments are kept. A minus sign belongs to its number, and a point
    // with no digit after it to the text that follows.
    const Row rows[] = {
        {"42%", Numbers{{"", "%"}, {42}, {0}}},
        {"-6.5 dB", Numbers{{"", " dB"}, {-6.5}, {1}}},
        {"L 20 R 1.25", Numbers{{"L ", " R ", ""}, {20, 1.25}, {0, 2}}},
        {"1.", Numbers{{"", "."}, {1}, {0}}},
        {"No number", std::nullopt},
        {"", std::nullopt},
        // Past the range of a double: the whole parse fails rather than count to infinity.
        {"1e5 is fine but this is not: "
         "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999",
            std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Numbers::parsing(row.text), row.parsed);
    }
}

TEST(CountingLabelNumbers, ValuesRenderWithTheTargetsDecimalsAndNeverAMinusZero)
{
    struct Row {
        const char* name;
        const char* from;
        const char* to;
        double p;
        const char* shown;
    };
    // Each number is interpolated, then rounded to the target's decimals. 42 to 57 at 0.5 is 49.5,
    // shown as 50; 2 to 1.5 at 0.25 is 1.875, shown as 1.9. -0.4 to 0.4 at 0.45 is -0.04, which
    // rounds to a minus zero and must lose its sign, as must -0.02 with no decimals.
    const Row rows[] = {
        {"42% to 57% half way", "42%", "57%", 0.5, "50%"},
        {"1.5 to 2 prints no decimals between", "1.5", "2", 0.5, "2"},
        {"2 to 1.5 prints one", "2", "1.5", 0.25, "1.9"},
        {"passing -0.04 with one decimal", "-0.4", "0.4", 0.45, "0.0"},
        {"a minus zero of no decimals", "-1", "1", 0.49, "0"},
        {"a real negative keeps its sign", "-10 dB", "0 dB", 0.5, "-5 dB"},
        {"at the start the old numbers", "10 of 20", "30 of 40", 0, "10 of 20"},
        {"at the end the new text", "10 of 20", "30 of 40", 1, "30 of 40"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(countOf(row.from, row.to).textAt(row.p), row.shown);
    }
}

TEST(CountingLabelNumbers, ALandingCountSnapsWithinHalfAUnitOfTheLastDigit)
{
    // The distance that counts as landed follows from the target's decimals: one decimal gives
    // 0.05. A landed count returns the target's own value, hence the exact comparison.
    const Count lands = countOf("0.0", "1.0", true);
    EXPECT_EQ(lands.valuesAt(0.96), std::vector<double>{1.0}) << "0.04 short: within half of 0.1";
    EXPECT_NEAR(lands.valuesAt(0.9).front(), 0.9, 1e-12) << "0.1 short is not";
    EXPECT_NEAR(countOf("0.0", "1.0").valuesAt(0.96).front(), 0.96, 1e-12) << "a timed count does not land";
}

TEST_F(CountingLabel, ATimedCountIsSampledOncePerScreenFrameEndingOnOne)
{
    struct Row {
        const char* name;
        int framesPerSecond;
        uint64_t held;
        size_t frames;
    };
    // Frames are the count time times the screen's rate: 0.3 × 60 = 18 and 0.3 × 120 = 36. Shift
    // alone stretches 0.3 s to 1.2 s, so 72.
    const Row rows[] = {
        {"0.3 s at 60 Hz", 60, 0, 18},
        {"0.3 s at 120 Hz", 120, 0, 36},
        {"Shift alone: four times as long", 60, ModifierFlagMonitor::kShiftKeyMask, 72},
        {"Shift with Command: the normal pace", 60, ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kCommandKeyMask,
            18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useScreenAt(row.framesPerSecond);
        auto label = shownLabel(model, "42%", Dictionary{{"qxCountTime", 0.3}});
        // The modifiers are read while the path is made. They are cleared straight after, before
        // the first assertion that could leave the test, because the monitor is shared.
        ModifierFlagMonitor::shared().modifiersPressed.set(row.held);
        const TNSweepPath path = label->makeCountPath(countOf("42%", "57%"), std::nullopt);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        // One more sample than frames, as both ends are included: 0 at the start and 1 at the
        // finish.
        ASSERT_EQ(path.samples.size(), row.frames + 1);
        for (size_t i = 0; i < row.frames; ++i)
            EXPECT_NEAR(path.samples[i], double(i) / double(row.frames), 1e-12) << i;
        // Compared exactly: a last sample a hair below 1 might leave the text short of its target.
        EXPECT_EQ(path.samples.back(), 1.0);
        EXPECT_NEAR(path.step, 1.0 / row.framesPerSecond, 1e-12);
        EXPECT_EQ(path.start, CACurrentMediaTime());
    }
}

TEST_F(CountingLabel, WithoutACountTimeTheAnimationContextTimesTheCountAlongItsCurve)
{
    auto label = shownLabel(model, "42%");
    const Count count = countOf("42%", "57%");
    TNSweepPath path;
    // The path has to be made inside the group, where its duration and timing function are those
    // of the current context.
    platform::appkit::AnimationContext::runAnimationGroup([&](platform::appkit::AnimationContext& context) {
        context.setDuration(0.2);
        context.setTimingFunction(platform::quartz::TimingFunction::easeInEaseOut());
        // Shift alone does not slow a count that the context times.
        ModifierFlagMonitor::shared().modifiersPressed.set(ModifierFlagMonitor::kShiftKeyMask);
        path = label->makeCountPath(count, std::nullopt);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
    });
    // 0.2 s at 60 frames a second is 12 frames, plus the closing sample.
    ASSERT_EQ(path.samples.size(), 13u);
    // The four numbers are the control points of the ease-in-ease-out curve. The last sample is
    // left to the exact check below.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NEAR(path.samples[i], TNBezierTimingValue(double(i) / 12, 0.42, 0, 0.58, 1), 1e-12) << i;
    EXPECT_LT(path.samples[1], 1.0 / 12) << "eased in, not linear";
    EXPECT_EQ(path.samples.back(), 1.0);

    platform::appkit::AnimationContext::runAnimationGroup([&](platform::appkit::AnimationContext& context) {
        // With no time to fill, the path is the end alone, so the target shows at once.
        context.setDuration(0);
        path = label->makeCountPath(count, std::nullopt);
    });
    EXPECT_EQ(path.samples, std::vector<CGFloat>{1.0}) << "no duration: no animation";
}

TEST_F(CountingLabel, AFadeCountFollowsTheFadeAndStopsOnceTheTextHasLanded)
{
    auto label = shownLabel(model, "42%");
    const double fade = 0.5;
    // Progress is 1 - e^(-t/tau), which nears 1 without reaching it, so the count needs its
    // landing to end. Here tau is about 0.318 s, and 42 to 57 is within half a percent once 15 ·
    // e^(-t/tau) drops below 0.5, at about 1.083 s. Frame 64 is still 0.53 short and frame 65 is
    // 0.499 short, so the path holds frames 0 to 64 and then 1.
    const double tau = 2 * fade / M_PI;
    const Count count = countOf("42%", "57%", true);
    const TNSweepPath path = label->makeCountPath(count, fade);
    ASSERT_GT(path.samples.size(), 3u);
    EXPECT_NEAR(path.step, 1.0 / 60, 1e-12);
    for (size_t i = 0; i + 1 < path.samples.size(); ++i)
        EXPECT_NEAR(path.samples[i], 1 - std::exp(-(i / 60.0) / tau), 1e-9) << i;
    // The sample before the closing 1. This check and the next pin the cut from both sides: a path
    // one frame longer or shorter fails one of them.
    const double lastShown = path.samples[path.samples.size() - 2];
    EXPECT_NE(count.valuesAt(lastShown), count.target.values) << "the last sample before 1 still counts";
    EXPECT_EQ(count.valuesAt(1 - std::exp(-((path.samples.size() - 1) / 60.0) / tau)), count.target.values)
        << "the next one would have shown the target";
    EXPECT_EQ(path.samples.back(), 1.0);

    // Ten places of decimals never land within a long fade: the path stops at ten seconds.
    const TNSweepPath capped = label->makeCountPath(countOf("0.0000000000", "1000000.0000000000", true), 1000);
    // 10 s × 60 frames, plus the closing 1. With a fade of 1000 s tau is about 637 s, so progress
    // is still under 2% at the cap and the last sample jumps the rest of the way.
    EXPECT_EQ(capped.samples.size(), 601u);
}

TEST_F(CountingLabel, AChangeOfTheSameShapeCountsAndAnotherShapeJumps)
{
    auto label = shownLabel(model, "42%", Dictionary{{"qxCountTime", 0.3}});
    EXPECT_EQ(label->shown(), "42%");
    EXPECT_FALSE(label->count()) << "the first text is shown as it is";

    // The new text has the same segments as the old, which is what allows a count. Its path is
    // made right away with 0.3 s × 60 + 1 = 19 samples.
    model->show("57%");
    ASSERT_TRUE(label->count());
    EXPECT_EQ(label->count()->from, std::vector<double>{42});
    ASSERT_TRUE(label->countSweep() && label->countSweep()->path());
    EXPECT_EQ(label->countSweep()->path()->samples.size(), 19u);
    // `sweepKey` turns a progress into the text of that frame: 42 + 0.5 × 15 = 49.5, shown as 50%.
    EXPECT_EQ(label->sweepKey(0.5), "50%");

    // The number is still 57, but the segment after it goes from "%" to " dB", and text that
    // differs can't be counted through. The sweep object stays; its path is what goes.
    model->show("57 dB");
    EXPECT_FALSE(label->count()) << "other literal text";
    EXPECT_FALSE(label->countSweep()->path()) << "the running count is cancelled";
    model->show("Muted");
    EXPECT_FALSE(label->count()) << "no number";
}

TEST_F(CountingLabel, AChangeMidCountCountsOnFromTheNumberOnScreen)
{
    auto label = shownLabel(model, "40%", Dictionary{{"qxCountTime", 0.3}});
    model->show("100%");
    label->displayLayer();   // The drawing pass renders the frames and starts the sweep.
    // Half of the 0.3 s count time, so the sweep is between its two ends.
    world.advance(150ms);
    const auto p = label->countSweep()->value(CACurrentMediaTime());
    ASSERT_TRUE(p);
    // Read back from the frame's text, so this is the rounded number a person sees. The next count
    // must start from that and not from the unrounded value behind it, or the readout could step
    // before it moves.
    const double onScreen = std::stod(*label->sweepKey(*p));
    // Strictly between the ends; otherwise the check below couldn't tell the number on screen from
    // the old text or the old target.
    ASSERT_GT(onScreen, 40);
    ASSERT_LT(onScreen, 100);

    model->show("0%");
    ASSERT_TRUE(label->count());
    EXPECT_EQ(label->count()->from, std::vector<double>{onScreen}) << "not from 40 or 100";
    // Starts the sweep towards 0%, which the next advance of 1 s outlasts by far.
    label->displayLayer();

    // Once its path is over, a count is no longer on screen: the next starts from the text shown.
    world.advance(1s);
    model->show("20%");
    ASSERT_TRUE(label->count());
    EXPECT_EQ(label->count()->from, std::vector<double>{0});
}

TEST_F(CountingLabel, SnapStylesJumpAndSoDoesTheFirstChangeAfterThem)
{
    auto label = shownLabel(model, "10%", Dictionary{{"qxCountSnapStyles", Value(platform::foundation::Array{Value("keyedEntry")})}});
    // One listed style among those shown is enough to snap; "boost" isn't listed and doesn't
    // prevent it.
    model->shownStyles = {"boost", "keyedEntry"};
    model->show("20%");
    EXPECT_FALSE(label->count()) << "typed values show at once";
    EXPECT_TRUE(label->wasSnapping());

    // The label remembers whether the previous change snapped. This one no longer shows the style
    // but still jumps, and it clears the memory, so the change to 40% counts.
    model->shownStyles = {"boost"};
    model->show("30%");
    EXPECT_FALSE(label->count()) << "the change that ends the style jumps too";
    EXPECT_FALSE(label->wasSnapping());

    model->show("40%");
    EXPECT_TRUE(label->count());
}

TEST_F(CountingLabel, EveryConditionAgainstAnimationMakesTheChangeJump)
{
    struct Row {
        const char* name;
        // Runs after the label has shown its first text, so the condition bears on the change to
        // 90% alone.
        std::function<void(TNQXCountingLabelView&)> arrange;
        // Puts back what is shared between labels, such as the workspace, the event hook or the
        // animation driver. It is empty where the condition sits on the label, since each row
        // makes a new one.
        std::function<void()> undo;
    };
    const Row rows[] = {
        {"Reduce Motion", [](TNQXCountingLabelView&) { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true); },
            [] { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false); }},
        {"VoiceOver", [](TNQXCountingLabelView&) { MWSetVoiceOverActive(true); }, [] { MWSetVoiceOverActive(false); }},
        {"a direct drag", [](TNQXCountingLabelView&) { QXEventHook::registerHook(std::make_shared<DirectDrag>()); },
            [] { QXEventHook::unregisterHook(*QXEventHook::registeredHook()); }},
        {"animations off for the view", [](TNQXCountingLabelView& label) { label.vlHelper().setAnimDisabled(true); }, [] {}},
        {"a forced full update", [](TNQXCountingLabelView& label) { label.vlHelper().forceFullUpdate(); }, [] {}},
        {"hidden", [](TNQXCountingLabelView& label) { label.setHidden(true); }, [] {}},
        {"low animation", [](TNQXCountingLabelView&) { QXAnimationDriver::driver()->setUseLowAnimation(true); },
            [] { QXAnimationDriver::driver()->setUseLowAnimation(false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto label = shownLabel(model, "10%", Dictionary{{"qxCountTime", 0.3}});
        row.arrange(*label);
        model->show("90%");
        // Expected and not asserted, so a failing row still reaches its undo and doesn't spoil the
        // rows after it.
        EXPECT_FALSE(label->count());
        EXPECT_EQ(label->shown(), "90%");
        row.undo();
    }

    auto offScreen = shownLabel(model, "10%", Dictionary{{"qxCountTime", 0.3}}, false);
    model->show("90%");
    EXPECT_FALSE(offScreen->count()) << "a window not shown";
}

// A readout of a row that runs volume fades for the controller it names.
class FadingReadout : public Readout, public TNVolumeFadeProviding {
public:
    // With no fade running, the identity is the one thing about the volume that these changes can
    // turn on.
    std::optional<TNVolumeFade> runningVolumeFade() const override { return std::nullopt; }
    std::optional<VolumeIdentity> volumeIdentity() const override { return identity; }
    std::optional<VolumeIdentity> identity;
};

TEST_F(CountingLabel, AChangeOfVolumeOwnerJumpsAndTheNextChangeCounts)
{
    auto fading = std::make_shared<FadingReadout>();
    const auto first = std::make_shared<int>(1);
    const auto second = std::make_shared<int>(2);
    fading->identity = VolumeIdentity{nullptr, first};
    auto label = shownLabel(fading, "10%", Dictionary{{"qxCountTime", 0.3}});
    fading->show("30%");
    EXPECT_TRUE(label->count()) << "the owner the first text was shown for";

    // Set before the new text, because the label compares owners when the text changes. The jump
    // also records the new owner, so the next change counts again.
    fading->identity = VolumeIdentity{nullptr, second};
    fading->show("40%");
    EXPECT_FALSE(label->count()) << "another row's volume is not counted into";
    fading->show("50%");
    EXPECT_TRUE(label->count());

    // Having no identity is an owner state of its own: going from an owner to none jumps, while
    // none to none counts.
    fading->identity.reset();
    fading->show("60%");
    EXPECT_FALSE(label->count()) << "from an owner to none";
    fading->show("70%");
    EXPECT_TRUE(label->count()) << "two nones are the same owner";
}

TEST_F(CountingLabel, AFadeBoundByKeyPathCountsInFadeMode)
{
    auto label = shownLabel(model, "10%", Dictionary{{"qxCountFadeKey", "fade"}});
    // The key path is read when the text changes, so the fade has to be in the model first.
    model->fade = 0.4;
    model->show("60%");
    ASSERT_TRUE(label->count());
    // A count that follows a fade has no count time to end it, so it must land.
    EXPECT_TRUE(label->count()->lands);
    EXPECT_EQ(label->countFade(), 0.4);

    // A duration of zero reads as no fade at all. The next change then falls back to a timed
    // count, which runs to its end without landing.
    model->fade = 0;
    EXPECT_EQ(label->countFade(), std::nullopt) << "no running fade";
    model->show("20%");
    ASSERT_TRUE(label->count());
    EXPECT_FALSE(label->count()->lands);
}

TEST_F(CountingLabel, AMoveToAnotherWindowDropsTheCount)
{
    auto label = shownLabel(model, "10%", Dictionary{{"qxCountTime", 0.3}});
    model->show("90%");
    ASSERT_TRUE(label->count());
    // Adding the label to another window's content view takes it out of its own, with the count
    // still pending. Both the count and its path must go, or the old numbers would play on in the
    // new window.
    shownWindow()->contentView()->addSubview(label);
    EXPECT_FALSE(label->count());
    EXPECT_FALSE(label->countSweep()->path());
}

TEST(CountingLabelMarkup, TheModifierNamesTheClassAndWritesItsKeys)
{
    // Before any `QXClass` lookup by name in this test.
    QXDeclareClasses();
    const QXMarkupNode label{Dictionary{{"qxValueKey", "volumeText"}}, {}, "label"};
    // Options not given leave their keys out altogether, so the markup carries no count time or
    // fade key that the label could take as set.
    const QXMarkupNode plain = TNQXCountingLabelView::countingLabel(label, std::nullopt, {"keyedEntry"}, std::nullopt);
    EXPECT_EQ(*plain.attributes.find("nsClass"), Value(QXClass("TNQXCountingLabelView")));
    EXPECT_EQ(*plain.attributes.find("qxCountSnapStyles"), Value(platform::foundation::Array{Value("keyedEntry")}));
    EXPECT_FALSE(plain.attributes.find("qxCountTime"));
    EXPECT_FALSE(plain.attributes.find("qxCountFadeKey"));

    const QXMarkupNode timed = TNQXCountingLabelView::countingLabel(label, 0.25, {}, Value("fade"));
    EXPECT_EQ(timed.attributes.find("qxCountTime")->number()->doubleValue(), 0.25);
    EXPECT_EQ(*timed.attributes.find("qxCountFadeKey"), Value("fade"));
}

// Prints the frames of a scripted count for a person to read: run this test alone
// (--gtest_filter='*ScriptedCount*') and read its output.
TEST_F(CountingLabel, AScriptedCountPrintsItsFrames)
{
    auto label = shownLabel(model, "42%", Dictionary{{"qxCountTime", 0.3}});
    model->show("57%");
    ASSERT_TRUE(label->count());
    // A copy, so the frames can be walked by index without advancing the clock or starting the
    // sweep.
    const TNSweepPath path = *label->countSweep()->path();
    std::vector<std::string> frames;
    std::cout << "readout 42% -> 57%, count time 0.3 s, 60 frames a second:\n";
    for (size_t i = 0; i < path.samples.size(); ++i) {
        const std::string text = *label->sweepKey(path.samples[i]);
        // Neighbouring samples that show the same text are recorded once, though each is printed.
        if (frames.empty() || frames.back() != text)
            frames.push_back(text);
        std::cout << "  t=" << std::to_string(i * path.step).substr(0, 5) << " s  p=" << std::to_string(path.samples[i]).substr(0, 5)
                  << "  " << text << "\n";
    }
    EXPECT_EQ(frames.front(), "42%");
    EXPECT_EQ(frames.back(), "57%");
    // Each frame moves 15 / 18, about 0.83 percent. That is less than one, so no whole percent is
    // skipped, and the 19 samples fold into 16 different texts.
    EXPECT_EQ(frames.size(), 16u) << "each whole percent from 42 to 57 once";
}
