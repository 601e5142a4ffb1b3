// TNAnimationStatusTests: the gate, counted animations with their fallback, the slow-motion rule and Vedid Uvazod
// loads, on the virtual clock; the launch flag in processes of its own.
#include "TNAnimationStatus.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MWErrorWindow.h"
#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/System/testing/ProgramRun.h"

using namespace std::chrono_literals;
using platform::appkit::Workspace;

namespace {

// The first display option stays false in every call, so that Reduce Motion is the only one the
// tests vary.
void setReduceMotion(bool on)
{
    Workspace::shared().postAccessibilityDisplayOptions(false, on);
}

// The status, the workspace, the modifiers and the error window are shared by the process. The
// fixture therefore resets what it can before and after each test, and checks that the counters it
// can't reset have come back to 0 by themselves.
class AnimationStatusTest : public ::testing::Test {
protected:
    AnimationStatusTest()
    {
        // This suite runs without the launch switch: the gate's other tests depend on it.
        EXPECT_FALSE(TNAnimationStatus::animationsDisabled());
        reset();
    }
    ~AnimationStatusTest() override
    {
        // Two seconds outlast the longest window in these tests, the 1700ms of an animated load,
        // so a count still above 0 afterwards is one that was not taken down. This has to come
        // first, while the virtual clock can still run the pending completions.
        world.advance(2s);
        EXPECT_EQ(status.isDefaultAnimating(), 0) << "every animation finished";
        EXPECT_EQ(status.configAnimationFlag(), 0);
        reset();
        // The applier set by the load test captures that test's local variables by reference, so
        // it must not stay installed once they are gone.
        TNAnimationStatus::setQuickConfigApplier(nullptr);
        MWErrorWindow::shared()->removeAllTokens();
    }
    static void reset()
    {
        Workspace::shared().reset();
        MWSetVoiceOverActive(false);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
    }

    // Changes a layer inside the animation, so that it lasts its whole duration.
    void animateLayer(int& completions)
    {
        // The opacity flips between 1 and 0, so every call makes a real change. Setting the value
        // it already has would animate nothing, and the completion would come on the next turn
        // instead of after the duration.
        TNAnimationStatus::runAnimation([this] { layer->setOpacity(layer->opacity() > 0.5 ? 0 : 1); }, [&completions] { ++completions; });
    }

    platform::testing::World world;
    // One object serves all tests, so its counts carry over from one to the next unless they are
    // back at 0.
    TNAnimationStatus& status = TNAnimationStatus::shared();
    std::shared_ptr<platform::quartz::Layer> layer = platform::quartz::Layer::create();
};

// Runs this file's DISABLED_ReportsTheLaunchFlag in a process of its own and answers what it printed.
std::string launchFlagOfAProcess(std::vector<std::string> extraArguments, std::string environmentChange)
{
    platform::system::testing::ProgramRun run;
    // GoogleTest skips a test whose name begins with DISABLED_ unless told otherwise, so the child
    // needs the second switch as well as the filter. The filter keeps the child from running the
    // rest of the suite, and so from starting children of its own.
    run.arguments = {"--gtest_filter=AnimationLaunchFlag.DISABLED_ReportsTheLaunchFlag", "--gtest_also_run_disabled_tests"};
    run.arguments.insert(run.arguments.end(), extraArguments.begin(), extraArguments.end());
    run.environment = {std::move(environmentChange)};
    // On Linux this path leads to the running executable, so the child is this same test program.
    const auto result = platform::system::testing::runProgram("/proc/self/exe", run);
    EXPECT_EQ(result.status, 0) << result.errors;
    const size_t at = result.output.find("launch flag: ");
    // 13 is the length of the marker, and the answer runs from there to the end of the line. With
    // the marker at 100 and the newline at 121, the length is 121 - 100 - 13 = 8, which is
    // "disabled". Without a marker the answer is empty and matches no expected value.
    return at == std::string::npos ? "" : result.output.substr(at + 13, result.output.find('\n', at) - at - 13);
}

} // namespace

// Arguments and variable are passed in, so every combination can be tried in one process. An
// argument must match as a whole, and the variable is not trimmed: "true " with its blank does not
// count. A null pointer stands for no variable, and an empty string gives the same answer.
TEST(AnimationLaunchFlag, TheExactSwitchOrTheVariableOneOrTrueInAnyCase)
{
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        const char* variable;
        bool disabled;
    };
    const Row rows[] = {
        {"no switch, no variable", {"Tonara"}, nullptr, false},
        {"the exact switch", {"Tonara", "--disable-animations"}, nullptr, true},
        {"the switch among others", {"Tonara", "-NSDocumentRevisionsDebugMode", "YES", "--disable-animations"}, nullptr, true},
        {"the switch with a value", {"Tonara", "--disable-animations=1"}, nullptr, false},
        {"the switch inside a longer argument", {"Tonara", "x--disable-animations"}, nullptr, false},
        {"another switch", {"Tonara", "--disable-animation"}, nullptr, false},
        {"an empty variable", {"Tonara"}, "", false},
        {"the variable 1", {"Tonara"}, "1", true},
        {"the variable true", {"Tonara"}, "true", true},
        {"the variable TRUE", {"Tonara"}, "TRUE", true},
        {"the variable True", {"Tonara"}, "True", true},
        {"the variable yes", {"Tonara"}, "yes", false},
        {"the variable 0", {"Tonara"}, "0", false},
        {"the variable with a blank", {"Tonara"}, "true ", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNAnimationStatus::launchDisablesAnimations(row.arguments, row.variable), row.disabled);
    }
}

// The child's half of the next test, left out of an ordinary run by its name. The flag is read
// first and the variable then set to the opposite, so a second reading of the environment would
// give a different answer: after "disabled" the variable becomes "0".
TEST(AnimationLaunchFlag, DISABLED_ReportsTheLaunchFlag)
{
    const bool first = TNAnimationStatus::disabledByLaunch();
    // Read once: what the environment says later changes nothing.
    ::setenv(TNAnimationStatus::kDisableAnimationsVariable, first ? "0" : "1", 1);
    EXPECT_EQ(TNAnimationStatus::animationsDisabled(), first);
    // launchFlagOfAProcess searches for this exact marker and reads up to the newline, so the two
    // must be changed together.
    std::printf("launch flag: %s\n", first ? "disabled" : "enabled");
}

// The flag is fixed at its first reading, so one process can show only one outcome and each row
// starts a new one.
TEST(AnimationLaunchFlag, AProcessReadsItsOwnArgumentsAndEnvironmentOnce)
{
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string environment;
        const char* expected;
    };
    const Row rows[] = {
        {"neither", {}, "TN_DISABLE_ANIMATIONS", "enabled"},
        {"the switch", {"--disable-animations"}, "TN_DISABLE_ANIMATIONS", "disabled"},
        {"the switch with more text", {"--disable-animations=yes"}, "TN_DISABLE_ANIMATIONS", "enabled"},
        {"the variable in capitals", {}, "TN_DISABLE_ANIMATIONS=TRUE", "disabled"},
        {"the variable saying no", {}, "TN_DISABLE_ANIMATIONS=no", "enabled"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(launchFlagOfAProcess(row.arguments, row.environment), row.expected);
    }
}

TEST_F(AnimationStatusTest, TheGateAsksReduceMotionAndVoiceOverAtEveryCall)
{
    struct Row {
        const char* name;
        bool reduceMotion, voiceOver, open;
    };
    // The rows run in order on the same shared state. The last repeats the first to show that the
    // gate opens again once both settings are off, with nothing remembered from the closed rows.
    const Row rows[] = {
        {"both off", false, false, true},
        {"Reduce Motion on", true, false, false},
        {"VoiceOver on", false, true, false},
        {"both on", true, true, false},
        {"both off again", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setReduceMotion(row.reduceMotion);
        MWSetVoiceOverActive(row.voiceOver);
        EXPECT_EQ(TNAnimationStatus::gateIsOpen(), row.open);
    }
}

TEST_F(AnimationStatusTest, ClosedGateRunsTheChangesAtOnceAndTheCompletionNextTurnUncounted)
{
    for (bool voiceOver : {false, true}) {
        SCOPED_TRACE(voiceOver ? "VoiceOver" : "Reduce Motion");
        // Exactly one of the two settings is on in each pass, so each is shown to close the gate
        // without the other.
        setReduceMotion(!voiceOver);
        MWSetVoiceOverActive(voiceOver);
        bool changed = false;
        int completions = 0;
        TNAnimationStatus::runAnimation([&] { changed = true; }, [&] { ++completions; });
        EXPECT_TRUE(changed);
        EXPECT_EQ(completions, 0) << "not inside the call";
        EXPECT_EQ(status.isDefaultAnimating(), 0);
        EXPECT_FALSE(status.isAnimating());
        world.runUntilIdle();
        EXPECT_EQ(completions, 1);
        // Goes well past the 150ms of an ordinary animation, so a fallback started despite the
        // closed gate would show as a second completion.
        world.advance(1s);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(AnimationStatusTest, OpenGateCountsTheAnimationUntilItsDurationAndCompletesOnce)
{
    int completions = 0;
    animateLayer(completions);
    EXPECT_EQ(status.isDefaultAnimating(), 1);
    EXPECT_TRUE(status.isAnimating());
    // 149ms and then 1ms place the end at exactly 150ms: still counted just before, finished just
    // after.
    world.advance(149ms);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(status.isAnimating());
    world.advance(1ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(status.isDefaultAnimating(), 0);
    EXPECT_FALSE(status.isAnimating());
    world.advance(1s);
    EXPECT_EQ(completions, 1) << "the animation's completion and the fallback finish once between them";
}

TEST_F(AnimationStatusTest, AnAnimationCompletingBeforeItsFallbackIsNotCompletedAgain)
{
    int completions = 0;
    // Nothing animates, so the animation is complete on the next turn, long before the fallback.
    TNAnimationStatus::runAnimation([] { }, [&] { ++completions; });
    EXPECT_EQ(completions, 0);
    world.runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(status.isDefaultAnimating(), 0);
    // Reaches the moment of the fallback. If it did not notice that the animation had already
    // finished, the completions would go to 2 and the count to -1.
    world.advance(150ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(status.isDefaultAnimating(), 0) << "the fallback does not count down a second time";
}

TEST_F(AnimationStatusTest, OverlappingAnimationsAreCountedAndIsAnimatingHoldsUntilTheLast)
{
    int completions = 0;
    bool isAnimatingChanged = false;
    // The first function reads the value and so names what is tracked; the second runs when it
    // changes, here as the first animation begins.
    platform::observation::withObservationTracking([&] { (void)status.isAnimating(); }, [&] { isAnimatingChanged = true; });
    animateLayer(completions);
    EXPECT_TRUE(isAnimatingChanged) << "observation-tracked";
    world.advance(50ms);
    animateLayer(completions);
    EXPECT_EQ(status.isDefaultAnimating(), 2);
    // The first animation runs from 0 to 150ms and the second from 50 to 200ms. The clock now
    // stands at 150, so one has finished and one remains; the last 50ms finish the other.
    world.advance(100ms);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(status.isDefaultAnimating(), 1);
    EXPECT_TRUE(status.isAnimating());
    world.advance(50ms);
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(status.isAnimating());
}

TEST_F(AnimationStatusTest, ShiftAloneSlowsTheAnimationAndItsFallback)
{
    struct Row {
        const char* name;
        uint64_t modifiers;
        std::chrono::milliseconds duration;
    };
    // Shift counts as alone when none of the other modifier keys is held, and bits outside those
    // keys are ignored, so 0x10102 still gives 600ms. That is four times the ordinary 150ms;
    // adding Option brings it back to 150ms.
    const Row rows[] = {
        {"no key", 0, 150ms},
        {"Shift alone", ModifierFlagMonitor::kShiftKeyMask, 600ms},
        {"Shift from an event, with device bits and caps lock", ModifierFlagMonitor::kShiftKeyMask | 0x10102, 600ms},
        {"Shift and Option", ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kOptionKeyMask, 150ms},
        {"Command alone", ModifierFlagMonitor::kCommandKeyMask, 150ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModifierFlagMonitor::shared().modifiersPressed.set(row.modifiers);
        EXPECT_EQ(TNAnimationStatus::slowMotionDuration(), row.duration);
        int completions = 0;
        animateLayer(completions);
        // Stops 1ms short of the row's duration, at 599ms for Shift. A fallback left at 150ms
        // would already have completed the animation here.
        world.advance(row.duration - 1ms);
        EXPECT_EQ(completions, 0);
        world.advance(1ms);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(AnimationStatusTest, RunAnimationOnMainBeginsOnTheNextTurn)
{
    int completions = 0;
    TNAnimationStatus::runAnimationOnMain([this] { layer->setOpacity(0); }, [&] { ++completions; });
    // Neither the count nor the layer has changed when the call returns, so a caller can't rely on
    // the changes being in place yet. Both follow on the next turn, and the 150ms are measured
    // from there.
    EXPECT_EQ(status.isDefaultAnimating(), 0);
    EXPECT_EQ(layer->opacity(), 1);
    world.runUntilIdle();
    EXPECT_EQ(status.isDefaultAnimating(), 1);
    EXPECT_EQ(layer->opacity(), 0);
    world.advance(150ms);
    EXPECT_EQ(completions, 1);
}

TEST_F(AnimationStatusTest, AVedidUvazodLoadsInsideAnAnimationAndHoldsTheFlagForItsWindow)
{
    struct Row {
        const char* name;
        bool animated;
        bool reduceMotion;
        bool fails;
        std::optional<std::chrono::milliseconds> flagFallsAfter;   // none: never raised
    };
    // The flag follows the animated argument alone. A closed gate shortens its window from 1700 to
    // 200ms but does not remove it, and a failed load holds it as long as a successful one.
    const Row rows[] = {
        {"not animated", false, false, false, std::nullopt},
        {"not animated, failing", false, false, true, std::nullopt},
        {"animated, gate open", true, false, false, 1700ms},
        {"animated, gate closed", true, true, false, 200ms},
        {"animated, failing", true, false, true, 1700ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setReduceMotion(row.reduceMotion);
        int applied = 0;
        bool insideAnAnimation = false;
        LoadContexts passed;
        // Stands in for the real application of a config and records what it was given. Asking for
        // the current animation from inside the call is what shows whether the load wrapped it in
        // one.
        TNAnimationStatus::setQuickConfigApplier([&](const std::shared_ptr<TNQuickConfig>&, const LoadContexts& options) {
            ++applied;
            passed = options;
            insideAnAnimation = platform::quartz::Transaction::currentAnimation().has_value();
            return row.fails ? MWErrorWindow::shared()->registerError({"TNTestDomain", 1, "could not apply"}) : nullptr;
        });
        const LoadContexts options{LoadContext::quickConfig()};
        const auto token = status.loadQuickConfig(nullptr, options, row.animated);
        // Checked straight after the call with no turn of the clock, so the applier must have run
        // inside loadQuickConfig, and its token can be returned to the caller.
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(passed, options) << "the options pass through unchanged";
        // Unlike runAnimation, an animated load opens an animation even with Reduce Motion on; the
        // gate shows only in how long the flag is held.
        EXPECT_EQ(insideAnAnimation, row.animated) << "animated whatever the gate says";
        EXPECT_EQ(bool(token), row.fails);
        if (token) {
            EXPECT_EQ(token->error().message, "could not apply");
        }
        if (!row.flagFallsAfter) {
            EXPECT_EQ(status.configAnimationFlag(), 0);
            continue;
        }
        EXPECT_EQ(status.configAnimationFlag(), 1);
        // Besides finding the exact end of the window, this brings the shared flag back to 0,
        // which the next row needs for its own count to be 1.
        world.advance(*row.flagFallsAfter - 1ms);
        EXPECT_EQ(status.configAnimationFlag(), 1);
        world.advance(1ms);
        EXPECT_EQ(status.configAnimationFlag(), 0);
    }
}
