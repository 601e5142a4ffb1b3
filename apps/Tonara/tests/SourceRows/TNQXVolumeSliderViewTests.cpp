// TNQXVolumeSliderViewTests: the limit on every path a value takes and the clamp's edges; the limit and the boost
// range following the model, and the mark on the track; the knob's glide along a model fade, frame by frame on the
// virtual clock, and the cases that jump instead; the adjusting flag the volume controller reads.
#include "TNQXVolumeSliderView.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include <gtest/gtest.h>

#include "apps/Tonara/tests/Widgets/SliderTesting.h"
#include "platform/AppKit/Sound.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"

#include "MWVoiceOver.h"
#include "QXAnimationDriver.h"
#include "QXEventHook.h"
#include "QXObjectFromInfo.h"
#include "QXPainter.h"
#include "TNVolumeFade.h"
#include "VolumeEnvironment.h"

using namespace std::chrono_literals;
using namespace slidertesting;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// A source's volume as the slider sees it: the value, the top of its range, its limit, and the fade and controller
// behind it.
class FadingVolume : public QXModelTree, public TNVolumeFadeProviding {
public:
    // The three keys mirror what the slider binds to. "volume" can be read and written; the range
    // top and the limit are read only, so a slider can't change them through the model.
    FadingVolume()
    {
        setRegisteringClass("VolumeSliderTestsVolume");
        registerKey(
            "volume", [this] { return platform::observation::AnyValue(volume); },
            [this](const platform::observation::AnyValue& written) {
                // Only a double is accepted. Another type returns false before anything is stored,
                // so `writes` holds nothing but values that really became the volume.
                const auto* number = written.get<double>();
                if (!number)
                    return false;
                volume = *number;
                writes.push_back(volume);
                return true;
            });
        registerKey("volumeRangeMax", [this] { return platform::observation::AnyValue(rangeMax); });
        // A missing limit is handed over as an empty value, not as a number, so "no limit" stays
        // distinct from a limit of 0.
        registerKey("volumeLimit", [this] {
            return limit ? platform::observation::AnyValue(*limit) : platform::observation::AnyValue();
        });
    }
    // A fade that has run out is reported as none, judged by the animation clock. The `fade`
    // member itself stays set, so a test needn't clear it when the time is over.
    std::optional<TNVolumeFade> runningVolumeFade() const override
    {
        if (fade && fade->isRunning(QXAnimationDriver::now()))
            return fade;
        return std::nullopt;
    }
    std::optional<VolumeIdentity> volumeIdentity() const override { return identity; }

    // The volume set by the engine: with a fade of `duration` from now, or at once without one.
    void setVolume(double value, double duration = 0)
    {
        // Value and fade are both in place before the change is announced, since the slider reads
        // them in response to it. This path skips the key's setter, so nothing lands in `writes`.
        volume = value;
        fade = duration > 0 ? std::optional<TNVolumeFade>(TNVolumeFade {QXAnimationDriver::now(), duration})
                            : std::nullopt;
        modelChanged();
    }

    double volume = 0.5;
    double rangeMax = 1;
    std::optional<double> limit;
    std::optional<TNVolumeFade> fade;
    // A test swaps this for another identity to act as a different source taking over the same
    // row.
    std::optional<VolumeIdentity> identity = VolumeIdentity {nullptr, std::make_shared<int>(1)};
    // Values that came in through the "volume" key, in order. Changes made by `setVolume` or by
    // assigning `volume` are missing here, which lets a test tell the slider's writes from the
    // model's own.
    std::vector<double> writes;
};

// Remembers where it was asked to draw, for the limit mark.
class RecordingPainter : public QXPainter {
public:
    // The slider creates its painter from a class name and painters can be copied, so a test has
    // no instance to ask. That is why the drawings are kept in one static list.
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawInRect(CGRect rect, const std::optional<Value>& value) override
    {
        // A value that is absent or not a number is recorded as -1, which can't be mistaken for a
        // position on the track.
        drawn().push_back({rect, value && value->doubleValue() ? *value->doubleValue() : -1});
    }
    struct Drawing {
        CGRect rect;
        double value;
    };
    // Shared by all instances and kept from test to test: clear it right before the drawing that
    // is to be counted.
    static std::vector<Drawing>& drawn()
    {
        static std::vector<Drawing> drawings;
        return drawings;
    }
};

// Builds one slider in a window over a fake model, with time under the test's control. The
// environment's flag, VoiceOver's state and the beep count are global, so they are reset here
// instead of trusting what an earlier test left.
class VolumeSlider : public ::testing::Test {
public:
    VolumeSlider()
    {
        TNQXRegisterVolumeSlider();
        // Both registrations must come before `build`, which names the slider's class and this
        // painter by string.
        QXRegisterInfoClass("VolumeSliderTestsRecordingPainter", [] { return std::make_shared<RecordingPainter>(); });
        // With VoiceOver active the slider jumps instead of gliding, so the glide tests need it
        // off.
        MWSetVoiceOverActive(false);
        platform::appkit::Sound::resetPlayed();
        VolumeEnvironment::shared().volumeSliderInteractionActive = false;
        window->setContentView(host);
        host->setFrame(CGRectMake(0, 0, 300, 100));
    }
    ~VolumeSlider() override
    {
        MWSetVoiceOverActive(false);
        VolumeEnvironment::shared().volumeSliderInteractionActive = false;
        // Lets work still waiting on the virtual clock run out while the world and the views
        // exist.
        world.advance(1s);
    }

    // A source row's slider: 0…1 until the model's range says more, following fades, bound to the model's keys.
    std::shared_ptr<TNQXVolumeSliderView> build(Dictionary extra = {})
    {
        Dictionary info {{"qxFollowsAudioFade", true}, {"qxVolumeRangeMaxKey", "volumeRangeMax"},
            {"qxVolumeLimitKey", "volumeLimit"}, {"qxKeystrokeFraction", 0.0625}, {"qxKeyedEntryScale", 100.0},
            {"qxLimitPainter", Dictionary {{"nsClass", Value(QXClass("VolumeSliderTestsRecordingPainter"))}}}};
        // Applied after the defaults, so a test can add a key such as "qxDetents" or give its own
        // value for one set above.
        for (const auto& [key, value] : extra)
            info.set(key, value);
        slider = makeSlider<TNQXVolumeSliderView>(std::move(info), "TNQXVolumeSliderView");
        host->addSubview(slider);
        // Attaching comes last because it works from the host down: the slider has to be in the
        // tree to be bound. A repeated call adds another slider to the same host and binds to the
        // current `model`; `slider` is the latest.
        vlAttachViewsToModel(*host, model);
        return slider;
    }
    // The knob's place as drawn, as a value of the range.
    double shownValue() const
    {
        // The helper gives a fraction of the track, not a volume: 0.45 on a range of 0 to 2 is
        // 0.9. Without a value the -1 yields a result below the range, which fails the comparison
        // instead of looking like a knob at the minimum.
        const double fraction = slider->vlHelper().glideValueForPainterKey("qxKnobPainter").value_or(-1);
        return slider->rangeMin() + fraction * (slider->rangeMax() - slider->rangeMin());
    }
    // Maps a fraction to window coordinates: 0 is x 10, 0.5 is x 110 and 1 is x 210, at y 84.
    static Event mouse(EventType type, double fraction)
    {
        // The window's y grows upwards; the flipped host puts the slider at its top.
        return Event::mouseEvent(type, CGPointMake(10 + 200 * fraction, 100 - 16), 0, 0, 0, 1, 1);
    }

    // Declared first so that it is constructed before the window, views and model and destroyed
    // after them; they may use its clock and queue until their end.
    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
    std::shared_ptr<QXDrawView> host = std::make_shared<QXDrawView>();
    std::shared_ptr<FadingVolume> model = std::make_shared<FadingVolume>();
    std::shared_ptr<TNQXVolumeSliderView> slider;
};

// Each case starts at 0.5 in a range up to 2 with a limit of 0.8, so there is room both to reach
// the limit and to overshoot it.
TEST_F(VolumeSlider, NoPathTakesAValueAboveTheLimit)
{
    struct Case {
        const char* path;
        std::function<void(VolumeSlider&)> act;
    };
    const std::vector<Case> cases {
        {"a drag to the end",
            [](VolumeSlider& test) {
                // The press at half the track already stands for 1.0, above the limit, so the
                // clamp is needed from the first event and not just at the end of the drag.
                test.slider->mouseDown(mouse(EventType::LeftMouseDown, 0.5));
                test.slider->mouseDragged(mouse(EventType::LeftMouseDragged, 1));
                test.slider->mouseUp(mouse(EventType::LeftMouseUp, 1));
            }},
        {"the arrow keys",
            [](VolumeSlider& test) {
                // Far more presses than the distance of 0.3 takes, so the later ones push against
                // the limit.
                for (int press = 0; press < 40; ++press)
                    test.slider->keyDown(key(kUp));
            }},
        {"typed digits, the one that would pass the limit refused",
            [](VolumeSlider& test) {
                // With an entry scale of 100, "80" means 0.8 and is just allowed. The third digit
                // would make 800, or 8.0, so it is refused with one beep and the entry stays "80"
                // for Return to commit.
                for (const char* digit : {"8", "0", "0"})
                    test.slider->keyDown(typed(digit));
                EXPECT_EQ(test.slider->typedEntry(), "80");
                EXPECT_EQ(platform::appkit::Sound::beepCount(), 1u);
                test.slider->keyDown(key(kReturn));
            }},
        {"assistive increments",
            [](VolumeSlider& test) {
                for (int step = 0; step < 40; ++step)
                    test.slider->accessibilityPerformIncrement();
            }},
        {"the model's own value", [](VolumeSlider& test) { test.model->setVolume(1.5); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        // A fresh model per case keeps the writes of one path out of the check of the next.
        model = std::make_shared<FadingVolume>();
        model->rangeMax = 2;
        model->limit = 0.8;
        model->volume = 0.5;
        platform::appkit::Sound::resetPlayed();
        build();
        // The range has to have come from the model by now; on a range of 0 to 1 the overshoots
        // below would be smaller than intended.
        ASSERT_DOUBLE_EQ(slider->rangeMax(), 2);
        each.act(*this);
        EXPECT_NEAR(slider->knobValue(), 0.8, 1e-6);
        // This passes when nothing was written, as it only forbids values that are too high.
        // Arrival at the limit is proved by the knob check above.
        for (double written : model->writes)
            EXPECT_LE(written, 0.8 + 1e-6);
        world.advance(1s);
    }
}

TEST_F(VolumeSlider, DetentsSnapOnlyUpToTheLimit)
{
    model->limit = 0.8;
    build({{"qxDetents", "0.9"}});
    EXPECT_NEAR(slider->applyDetentsToValue(0.9), 0.8, 1e-6) << "a detent above the limit";
    // Assigning the model's field changes nothing in the slider until `modelChanged` makes it read
    // the keys again.
    model->limit.reset();
    model->modelChanged();
    EXPECT_NEAR(slider->applyDetentsToValue(0.89), 0.9, 1e-6) << "the detent captures without a limit";
}

// A limit narrows the range but never widens it. A limit of -0.5 therefore gives the minimum 0,
// and a limit of 3 still leaves 2.5 cut to the range's top of 2.
TEST_F(VolumeSlider, TheClampsEdges)
{
    model->rangeMax = 2;
    build();
    struct Case {
        std::optional<double> limit;
        double value;
        double expected;
    };
    // NaN compares false with every number, so it can slip through plain comparisons; the clamp
    // has to turn it into the minimum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [limit, value, expected] : std::vector<Case> {{std::nullopt, nan, 0}, {std::nullopt, -0.3, 0},
             {std::nullopt, 2.5, 2}, {1.2, 1.5, 1.2}, {1.2, 0.7, 0.7}, {-0.5, 0.7, 0}, {3, 2.5, 2}}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit.value_or(-99) << ", value " << value);
        model->limit = limit;
        model->modelChanged();
        EXPECT_NEAR(slider->limitedValue(value), expected, 1e-6);
    }
}

TEST_F(VolumeSlider, TheKnobFollowsALoweredLimitAndStaysWhenItGoes)
{
    model->volume = 0.9;
    build();
    EXPECT_NEAR(slider->knobValue(), 0.9, 1e-6);
    model->limit = 0.6;
    model->modelChanged();
    EXPECT_NEAR(slider->knobValue(), 0.6, 1e-6);
    // Lifting the limit permits higher values but does not bring 0.9 back: the volume must not
    // become louder by itself.
    model->limit.reset();
    model->modelChanged();
    EXPECT_FALSE(slider->volumeLimit());
    EXPECT_NEAR(slider->knobValue(), 0.6, 1e-6);
}

TEST_F(VolumeSlider, TheRangeTopFollowsTheBoostRange)
{
    model->volume = 0.5;
    build();
    struct Step {
        double rangeMax;
        double expected;
    };
    // Equal to the current top or not above the minimum: ignored.
    for (const auto& [top, expected] : std::vector<Step> {{2, 2}, {2, 2}, {0, 2}, {-1, 2}, {1, 1}}) {
        SCOPED_TRACE(top);
        model->rangeMax = top;
        model->modelChanged();
        // After {2, 2}, the tops 2, 0 and -1 leave the range alone. The last step, 1, differs from
        // the current top and is above the minimum, so it is taken.
        EXPECT_DOUBLE_EQ(slider->rangeMax(), expected);
        // The knob keeps its value, not its place on the track: 0.5 is halfway in a range of 1 and
        // a quarter along in a range of 2.
        EXPECT_NEAR(slider->knobValue(), 0.5, 1e-6);
    }
    // The volume and the higher top are announced together, so 1.5 fits when the slider reads it.
    // Only the second change makes it too large.
    model->volume = 1.5;
    model->rangeMax = 2;
    model->modelChanged();
    model->rangeMax = 1;
    model->modelChanged();
    EXPECT_NEAR(slider->knobValue(), 1, 1e-6) << "the knob is clamped to a range that shrinks under it";
}

TEST_F(VolumeSlider, TheLimitMarkIsDrawnOnlyInsideAHorizontalRange)
{
    struct Case {
        const char* name;
        std::optional<double> limit;
        bool vertical;
        bool drawn;
    };
    for (const auto& each : std::vector<Case> {{"inside", 1.6, false, true}, {"at the top", 2, false, false},
             {"above the top", 2.5, false, false}, {"no limit", std::nullopt, false, false},
             {"vertical", 1.6, true, false}}) {
        SCOPED_TRACE(each.name);
        model = std::make_shared<FadingVolume>();
        model->rangeMax = 2;
        model->limit = each.limit;
        build({{"qxVertical", each.vertical}});
        // Cleared after `build` and just before drawing, so that the count covers this one pass.
        RecordingPainter::drawn().clear();
        ASSERT_TRUE(slider->cacheDisplayInRect(slider->bounds(), 1));
        // An assertion, since the checks below index the first drawing.
        ASSERT_EQ(RecordingPainter::drawn().size(), each.drawn ? 1u : 0u);
        if (each.drawn) {
            // The mark sits where the knob would stand for the limit. The painter gets that x as
            // its value as well as in the rectangle's middle.
            const double x = slider->positionFromValue(1.6).x;
            EXPECT_NEAR(RecordingPainter::drawn()[0].value, x, 1e-4);
            EXPECT_NEAR(CGRectGetMidX(RecordingPainter::drawn()[0].rect), x, 1e-4);
        }
    }
}

TEST_F(VolumeSlider, TheKnobGlidesAlongAModelFadeFrameByFrame)
{
    model->volume = 0.2;
    build();
    model->setVolume(0.9, 0.1);
    ASSERT_TRUE(slider->audioFade());
    // The time constant is the fade's duration times 2/π: 0.1 × 0.6366 ≈ 0.0637 s.
    EXPECT_NEAR(slider->audioFade()->timeConstant, 0.0637, 0.00005);
    EXPECT_NEAR(slider->knobValue(), 0.9, 1e-6) << "the knob stands for the new value at once";
    EXPECT_NEAR(shownValue(), 0.2, 1e-6) << "but is drawn where the fade starts";

    const double start = QXAnimationDriver::now();
    double previous = shownValue();
    int frames = 0;
    // The cap ends the loop if the glide never finishes; the checks after it then fail instead of
    // the test hanging.
    while (slider->audioFade() && frames < 200) {
        world.advance(std::chrono::microseconds(16667));
        ++frames;
        const double elapsed = QXAnimationDriver::now() - start;
        const double shown = shownValue();
        std::printf("glide frame %2d  t=%.4f s  shown %.5f\n", frames, elapsed, shown);
        EXPECT_GE(shown, previous - 1e-9) << "a glide up never falls back";
        // The frame that ends the glide puts the knob on the value itself and so off the curve;
        // the formula holds only while a fade is left. After one frame it gives 0.9 − 0.7 ×
        // e^(−0.262) ≈ 0.361.
        if (slider->audioFade()) {
            EXPECT_NEAR(shown, 0.9 + (0.2 - 0.9) * std::exp(-elapsed / slider->audioFade()->timeConstant), 1e-5);
        }
        previous = shown;
    }
    EXPECT_FALSE(slider->audioFade());
    EXPECT_NEAR(shownValue(), 0.9, 1e-6) << "the last frame lands on the value";
    // The end is the frame where the glide comes within a quarter percent of the range: ln(0.7 / 0.0025) τ.
    EXPECT_EQ(frames, static_cast<int>(std::ceil(std::log(0.7 / 0.0025) * 0.1 * 2 / M_PI / (1.0 / 60))));
    EXPECT_FALSE(QXAnimationDriver::driver()->isRunning()) << "the finished glide left the frame driver";
}

TEST_F(VolumeSlider, ValuesJumpWhereAGlideWouldMislead)
{
    struct Case {
        const char* name;
        std::function<void(VolumeSlider&)> prepare;
    };
    const std::vector<Case> cases {
        {"animations off", [](VolumeSlider&) { MWSetVoiceOverActive(true); }},
        {"the user drags",
            [](VolumeSlider& test) { test.slider->mouseDown(mouse(EventType::LeftMouseDown, 0.2)); }},
        {"another source in the row",
            [](VolumeSlider& test) { test.model->identity = VolumeIdentity {nullptr, std::make_shared<int>(2)}; }},
        {"no fade", [](VolumeSlider& test) { test.model->fade.reset(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        model = std::make_shared<FadingVolume>();
        model->volume = 0.2;
        build();
        // Runs after `build`, so the slider already shows 0.2 for the old state, and before the
        // change, so the condition holds when 0.9 arrives.
        each.prepare(*this);
        model->volume = 0.9;
        if (std::string(each.name) != "no fade")
            model->fade = TNVolumeFade {QXAnimationDriver::now(), 0.1};
        model->modelChanged();
        EXPECT_FALSE(slider->audioFade());
        // During a drag the pointer decides where the knob is, so that case only has to show that
        // no glide begins.
        if (std::string(each.name) != "the user drags") {
            EXPECT_NEAR(shownValue(), 0.9, 1e-6);
        }
        // The drag case still holds the button. Releasing it here keeps the press from reaching
        // into the next case.
        if (auto hook = QXEventHook::registeredHook())
            slider->mouseUp(mouse(EventType::LeftMouseUp, 0.2));
        MWSetVoiceOverActive(false);
        world.advance(1s);
    }
}

TEST_F(VolumeSlider, AGlideEndsAtItsValueWhenInterrupted)
{
    struct Case {
        const char* name;
        std::function<void(VolumeSlider&)> interrupt;
    };
    const std::vector<Case> cases {
        {"leaving the window", [](VolumeSlider& test) { test.slider->removeFromSuperview(); }},
        {"a key", [](VolumeSlider& test) { test.slider->keyDown(typed("x")); }},
        {"a press", [](VolumeSlider& test) { test.slider->mouseDown(mouse(EventType::LeftMouseDown, 0.9)); }},
        {"a new scroll gesture",
            [](VolumeSlider& test) {
                // The phase is set by hand, because it is the beginning of a gesture that takes
                // the knob over.
                auto wheel = Event::scrollEvent(CGPointMake(100, 84), 0, 0, 0, true, 1);
                wheel.phase = platform::appkit::kEventPhaseBegan;
                test.slider->scrollWheel(wheel);
            }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        model = std::make_shared<FadingVolume>();
        model->volume = 0.2;
        build();
        model->setVolume(0.9, 0.5);
        world.advance(50ms);
        ASSERT_TRUE(slider->audioFade());
        // Proof that the glide is under way: with a time constant of about 0.32 s the knob is
        // drawn near 0.3 after 50 ms. Otherwise the interruption would have nothing to end.
        ASSERT_LT(shownValue(), 0.8);
        each.interrupt(*this);
        EXPECT_FALSE(slider->audioFade());
        // Compared with the knob's own value, not with 0.9, because an interruption such as a
        // press may itself set a value.
        EXPECT_NEAR(shownValue(), slider->knobValue(), 1e-6);
        if (QXEventHook::registeredHook())
            slider->mouseUp(mouse(EventType::LeftMouseUp, 0.9));
        world.advance(1s);
    }
}

TEST_F(VolumeSlider, APressOrAKeyMarksTheVolumeAsTheSlidersUntilALaterTurn)
{
    build();
    auto& environment = VolumeEnvironment::shared();
    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.3));
    EXPECT_TRUE(environment.volumeSliderInteractionActive);
    ASSERT_TRUE(slider->mouseUpMonitor);
    // Calling `mouseUp` directly bypasses event dispatch, so the release is also passed to the
    // local monitors by hand; only then is the monitor seen to go away.
    slider->mouseUp(mouse(EventType::LeftMouseUp, 0.3));
    (void)Event::passLocalMonitors(mouse(EventType::LeftMouseUp, 0.3));
    EXPECT_FALSE(slider->mouseUpMonitor);
    EXPECT_TRUE(environment.volumeSliderInteractionActive) << "the release's own change is still the slider's";
    // The flag is cleared by queued work. Running the queue stands for the later turn.
    world.runUntilIdle();
    EXPECT_FALSE(environment.volumeSliderInteractionActive);

    // A key press has no release to wait for, yet its flag also outlives the call and falls on a
    // later turn.
    slider->keyDown(key(kUp));
    EXPECT_TRUE(environment.volumeSliderInteractionActive);
    world.runUntilIdle();
    EXPECT_FALSE(environment.volumeSliderInteractionActive);

    // The lock has to stop the press before the flag is set and the monitor installed; no release
    // would be expected to undo them.
    slider->vlHelper().setLocked(true);
    slider->mouseDown(mouse(EventType::LeftMouseDown, 0.3));
    EXPECT_FALSE(environment.volumeSliderInteractionActive) << "a locked slider is not adjusted";
    EXPECT_FALSE(slider->mouseUpMonitor);
}

} // namespace
