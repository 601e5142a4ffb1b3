// QXSymbolReplacementViewTests: the image a value chooses, the first image waiting for a size, swaps animated only
// while the view was on show with the same model, Shift's slow transition and the later tint refresh, and the
// centred image's place on device pixels.
#include "QXSymbolReplacementView.h"

#include <filesystem>

#include <cstdio>

#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/System/testing/ProgramRun.h"

#include "ModifierFlagMonitor.h"
#include "QXClasses.h"
#include "QXModelTree.h"
#include "TNAnimationStatus.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::appkit::ImageView;
using platform::appkit::SymbolImage;
using platform::observation::AnyValue;

namespace {

// A small model the tests drive by hand. Each key is read through a closure over a field, and each
// setter writes its field before it calls modelChanged, so whoever reads a key in answer to the
// change gets the new value.
class Row : public QXModelTree {
public:
    Row()
    {
        // The closures hold `this` and read the field when asked, so later changes need no new
        // registration. They are valid only as long as the row lives.
        registerKey("on", [this] { return AnyValue(m_on); });
        registerKey("muted", [this] { return AnyValue(m_muted); });
        registerKey("phase", [this] { return AnyValue(m_phase); });
    }
    static std::shared_ptr<Row> make(bool on)
    {
        // The starting value goes straight into the field with no modelChanged, since nothing is
        // bound to the row yet; muted starts false and phase starts 0.
        auto row = std::make_shared<Row>();
        row->m_on = on;
        return row;
    }
    void setOn(bool on)
    {
        m_on = on;
        modelChanged();
    }
    void setMuted(bool muted)
    {
        m_muted = muted;
        modelChanged();
    }
    void setOnAndPhase(bool on, int phase)
    {
        // Both fields are written before the one notification, so the view meets the new value and
        // the new phase together. Calling two setters would give two changes, the first with the
        // old phase.
        m_on = on;
        m_phase = phase;
        modelChanged();
    }

private:
    bool m_on = false;
    bool m_muted = false;
    int m_phase = 0;
};

Dictionary glyphs(Dictionary extra = {})
{
    // Row's "on" key picks between the two names: true gives speaker.fill, false gives
    // speaker.slash.fill. The entries of `extra` go in after this base.
    Dictionary info{{"qxValueKey", "on"}, {"qxSymbolReplacementOn", "speaker.fill"},
        {"qxSymbolReplacementOff", "speaker.slash.fill"}};
    for (const auto& [key, value] : extra)
        info.set(key, value);
    return info;
}

class SymbolReplacement : public ViewMotionTest {
protected:
    // The monitor is shared by the whole process, and a failed ASSERT leaves a test early, so the
    // flags are cleared here as well as in the test that sets them.
    ~SymbolReplacement() override { ModifierFlagMonitor::shared().modifiersPressed.set(0); }

    // Made from markup, as the renderer makes it.
    std::shared_ptr<QXSymbolReplacementView> viewWith(Dictionary info, CGRect frame = CGRectMake(0, 0, 20, 20))
    {
        // The class has to be registered before the markup naming it is turned into an object.
        // `info` is taken by value, so the nsClass entry added below stays out of the caller's
        // dictionary.
        QXRegisterSymbolReplacementView();
        info.set("nsClass", Value(QXClass("QXSymbolReplacementView")));
        auto made = vlObjectFromInfo<QXSymbolReplacementView>(QXInfo::infoWithDictionary(Value(std::move(info))), "QXSymbolReplacementView");
        platform::check(made.ok(), "a test's symbol replacement view");
        made.value()->setFrame(frame);
        return made.value();
    }
    // The view in a shown window, bound to `model`.
    std::shared_ptr<QXSymbolReplacementView> shownView(const std::shared_ptr<Row>& model, Dictionary info = glyphs())
    {
        // The view gets its size first, then its window, and only then its model, so the first
        // image is displayed with the view already on show and nothing is left pending. A second
        // call in one test replaces m_window with the newer window.
        auto view = viewWith(std::move(info));
        m_window = shownWindow();
        m_window->contentView()->addSubview(view);
        vlAttachViewsToModel(*view, model);
        return view;
    }
    static const std::string& shownSymbol(const QXSymbolReplacementView& view)
    {
        // Static, so the reference handed back for a view with no image outlives the call.
        static const std::string none = "(none)";
        return view.imageView()->image() ? view.imageView()->image()->name() : none;
    }
    // The image view keeps a record of its transitions and tints. Counting the records before and
    // after a step also catches a tint given twice with the same colour, which comparing the
    // current colour would miss.
    static size_t transitions(const QXSymbolReplacementView& view) { return view.imageView()->symbolTransitions().size(); }
    static size_t tintsGiven(const QXSymbolReplacementView& view) { return view.imageView()->contentTintHistory().size(); }

    std::shared_ptr<platform::appkit::Window> m_window;
};

} // namespace

TEST_F(SymbolReplacement, TheValueChoosesTheImage)
{
    // A tiny bitmap wrapped as an image, for the case further down where the model's value is
    // itself an image.
    auto bitmap = platform::graphics::Bitmap::create(2, 2);
    ASSERT_TRUE(bitmap);
    auto plain = SymbolImage::plain(platform::graphics::Image::bitmap(std::make_shared<const platform::graphics::Bitmap>(std::move(*bitmap))));
    struct Case {
        const char* name;
        Dictionary info;
        // nullopt stands for no value at all, as distinct from a value of false; both lead to the
        // off symbol.
        std::optional<Value> value;
        std::string symbol;   // empty: no image
    };
    // Only a true boolean or a number that is true selects the on name: 2 does, the text "YES"
    // does not. The chosen name is then looked up with no fallback to the other, so a true value
    // with only an off symbol gives no image.
    const Case cases[] = {
        {"yes: the on symbol", glyphs(), Value(true), "speaker.fill"},
        {"a number that is true", glyphs(), Value(2), "speaker.fill"},
        {"no: the off symbol", glyphs(), Value(false), "speaker.slash.fill"},
        {"no value: the off symbol", glyphs(), std::nullopt, "speaker.slash.fill"},
        {"a text is no number: off", glyphs(), Value("YES"), "speaker.slash.fill"},
        {"only the off symbol, yes: an empty name gives none", Dictionary{{"qxSymbolReplacementOff", "speaker.slash.fill"}}, Value(true), ""},
        {"only the off symbol, no", Dictionary{{"qxSymbolReplacementOff", "speaker.slash.fill"}}, Value(false), "speaker.slash.fill"},
        {"no symbols, a number: none", Dictionary{}, Value(1), ""},
        {"a name the system lacks: none", Dictionary{{"qxSymbolReplacementOn", "no.such.symbol"}}, Value(true), ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto image = viewWith(row.info)->imageForValue(row.value);
        // A null image compares as the empty string, which is how the cases spell "no image".
        EXPECT_EQ(image ? image->name() : std::string(), row.symbol);
        if (image) {
            EXPECT_EQ(image->size().width, 16) << "the default point size";
            EXPECT_EQ(image->configuration()->weight, platform::graphics::kFontWeightRegular);
        }
    }
    // With neither name given, an image value comes back as the very same object, while the number
    // 1 in the cases above gives nothing.
    EXPECT_EQ(viewWith(Dictionary{})->imageForValue(Value(plain)), plain) << "no symbols: an image value itself";
    auto sized = viewWith(glyphs(Dictionary{{"qxSymbolReplacementPointSize", 24}}))->imageForValue(Value(true));
    EXPECT_EQ(sized->size().width, 24);
    // The text "24" is not converted to a number, so the size stays 16 where the number 24 gave
    // 24.
    auto wrongType = viewWith(glyphs(Dictionary{{"qxSymbolReplacementPointSize", "24"}}))->imageForValue(Value(true));
    EXPECT_EQ(wrongType->size().width, 16) << "a value of the wrong type gives the default";

    platform::foundation::testing::ScratchFolder scratch{"symbol-replacement"};
    // The bundle lookup works on a folder laid out like an application, so the picture is put
    // under Contents/Resources before the main bundle is pointed at it and the view is asked for
    // its image.
    std::filesystem::create_directories(scratch.path() / "Contents" / "Resources");
    auto art = platform::graphics::Bitmap::create(16, 16);
    ASSERT_TRUE(art);
    ASSERT_TRUE(art->writePNG(scratch.path() / "Contents" / "Resources" / "speaker-volume.3.png"));
    platform::foundation::Bundle::setMainBundlePath(scratch.path());
    // glyphs still supplies both the on and the off name here, so getting the custom symbol for
    // true and for false shows that the image name wins over both.
    auto custom = viewWith(glyphs(Dictionary{{"qxSymbolReplacementImageName", "speaker-volume.3"}}));
    for (const auto& value : {Value(true), Value(false)}) {
        auto image = custom->imageForValue(value);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->kind(), SymbolImage::Kind::CustomSymbol) << "the value plays no part";
        EXPECT_EQ(image->variableValue(), 1.0);
    }
    // The main bundle path is process-wide. Left in place, it would make later tests look up their
    // images in the scratch folder.
    platform::foundation::Bundle::setMainBundlePath(std::nullopt);
}

TEST_F(SymbolReplacement, TheFirstImageWaitsForTheViewToHaveASize)
{
    auto model = Row::make(true);
    // With a zero frame the value counts as displayed, but its image is held back as pending and
    // the image view stays empty.
    auto view = viewWith(glyphs(), CGRectZero);
    vlAttachViewsToModel(*view, Row::make(false));
    EXPECT_TRUE(view->hasDisplayedValue());
    EXPECT_TRUE(view->pendingInitialImage());
    EXPECT_FALSE(view->imageView()->image()) << "nothing shown at no size";
    // Giving the view a size is enough to bring the pending image out and to lay the image view
    // over the full bounds; the model does not change here.
    view->setFrameSize(CGSizeMake(20, 20));
    EXPECT_FALSE(view->pendingInitialImage());
    EXPECT_EQ(shownSymbol(*view), "speaker.slash.fill");
    EXPECT_TRUE(CGRectEqualToRect(view->imageView()->frame(), view->bounds()));

    // This model's value is true and there is no on name, so no image results even though the view
    // has a size. Such a display does not count as the first one.
    auto empty = viewWith(Dictionary{{"qxSymbolReplacementOff", "no.such.symbol"}, {"qxValueKey", "on"}});
    vlAttachViewsToModel(*empty, model);
    EXPECT_FALSE(empty->hasDisplayedValue()) << "no image: the first display is still to come";
}

TEST_F(SymbolReplacement, ASwapAnimatesOnlyWhileTheViewWasOnShowWithTheSameModel)
{
    // Each case starts from the off symbol and ends with a true value, so the new image is the
    // same throughout and only the number of transitions tells the cases apart.
    struct Case {
        const char* name;
        Dictionary info;
        std::function<void(QXSymbolReplacementView&, Row&, platform::testing::World&)> change;
        bool animated;
    };
    const Case cases[] = {
        {"on show, the same model", glyphs(), [](auto&, Row& row, auto&) { row.setOn(true); }, true},
        {"hidden since it displayed", glyphs(),
            [](QXSymbolReplacementView& view, Row& row, auto&) {
                view.setHidden(true);
                // The change arrives while the view is hidden, so the image is swapped without a
                // transition; unhiding afterwards does not add one.
                row.setOn(true);
                view.setHidden(false);
            },
            false},
        {"unhidden, before the main queue turned", glyphs(),
            [](QXSymbolReplacementView& view, Row& row, auto&) {
                view.setHidden(true);
                view.setHidden(false);
                // The view is visible again here, but the main queue has not turned since, so it
                // does not yet count as having been on show.
                row.setOn(true);
            },
            false},
        {"unhidden, after the main queue turned", glyphs(),
            [](QXSymbolReplacementView& view, Row& row, platform::testing::World& world) {
                view.setHidden(true);
                view.setHidden(false);
                // The only difference from the case before: the queued work runs first, and after
                // it the view counts as on show again, so the next swap animates.
                world.runUntilIdle();
                row.setOn(true);
            },
            true},
        {"another model", glyphs(), [](QXSymbolReplacementView& view, auto&, auto&) { vlAttachViewsToModel(view, Row::make(true)); }, false},
        {"out of its window", glyphs(),
            [](QXSymbolReplacementView& view, Row& row, auto&) {
                // Taking the view out of its window leaves the model bound. The new image still
                // arrives, just without a transition.
                view.removeFromSuperview();
                row.setOn(true);
            },
            false},
        {"the animate key unchanged", glyphs(Dictionary{{"qxSymbolReplacementAnimateKey", "phase"}}),
            [](auto&, Row& row, auto&) { row.setOnAndPhase(true, 0); }, false},
        {"the animate key changed too", glyphs(Dictionary{{"qxSymbolReplacementAnimateKey", "phase"}}),
            [](auto&, Row& row, auto&) { row.setOnAndPhase(true, 1); }, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh model and view for each case, so the transition history and the generation count
        // start from nothing.
        auto model = Row::make(false);
        auto view = shownView(model, row.info);
        ASSERT_EQ(shownSymbol(*view), "speaker.slash.fill");
        row.change(*view, *model, world);
        EXPECT_EQ(shownSymbol(*view), "speaker.fill") << "the new image shows either way";
        EXPECT_EQ(transitions(*view), row.animated ? 1u : 0u);
        if (row.animated) {
            const auto& transition = view->imageView()->symbolTransitions()[0].transition;
            EXPECT_EQ(transition, (ImageView::SymbolTransition{ImageView::SymbolTransition::Replace, true, 1}));
            EXPECT_EQ(view->transitionGeneration(), 1);
        }
        // A swap's tint refresh comes 600 ms after it, so one second lets it run out before the
        // next case begins.
        world.advance(1s);
    }

    // The swap made while hidden leaves no record. The single transition counted at the end
    // therefore belongs to the second swap, from on back to off, once the queue has turned after
    // unhiding.
    auto model = Row::make(false);
    auto view = shownView(model);
    view->setHidden(true);
    model->setOn(true);
    view->setHidden(false);
    world.runUntilIdle();
    model->setOn(false);
    EXPECT_EQ(transitions(*view), 1u) << "shown again, the next swap animates";
}

TEST_F(SymbolReplacement, ShiftSlowsTheTransitionAndItsTintRefreshFourTimes)
{
    struct Case {
        const char* name;
        uint64_t flags;
        double speed;
        std::chrono::milliseconds refresh;
    };
    // The refresh waits for the slowed transition: 600 ms at a speed of 0.25 is 2400 ms. Shift
    // with Option keeps the normal speed, so looking at the Shift bit alone would fail the third
    // case.
    const Case cases[] = {
        {"no modifier", 0, 1, 600ms},
        {"Shift alone", ModifierFlagMonitor::kShiftKeyMask, 0.25, 2400ms},
        {"Shift with Option", ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kOptionKeyMask, 1, 600ms},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The flags are in place before the model changes, since the swap takes its speed from
        // them.
        ModifierFlagMonitor::shared().modifiersPressed.set(row.flags);
        auto model = Row::make(false);
        auto view = shownView(model, glyphs(Dictionary{{"qxSymbolReplacementColor", "#FF0000"}}));
        model->setOn(true);
        ASSERT_EQ(transitions(*view), 1u);
        EXPECT_DOUBLE_EQ(view->imageView()->symbolTransitions()[0].transition.speed, row.speed);
        // Counted after the swap, so tints given while the view was set up or swapped are left out
        // and only the refresh can add to the number.
        const size_t before = tintsGiven(*view);
        // One millisecond short of the refresh, 599 or 2399 ms after the swap, nothing may have
        // happened; the next millisecond brings it.
        world.advance(row.refresh - 1ms);
        EXPECT_EQ(tintsGiven(*view), before) << "not yet";
        world.advance(1ms);
        ASSERT_EQ(tintsGiven(*view), before + 2) << "taken off, then given again";
        // The first new entry is empty and the second is the current tint. Both are needed: the
        // colour has not changed, so the final tint alone would not show that a refresh took
        // place.
        const auto& history = view->imageView()->contentTintHistory();
        EXPECT_FALSE(history[before]);
        EXPECT_EQ(history[before + 1], view->currentTintColor());
        EXPECT_EQ(view->lastTintColor(), view->currentTintColor());
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
    }
}

TEST_F(SymbolReplacement, OfTwoQuickChangesOnlyTheLaterRefreshesTheTint)
{
    // The swaps come at 0 and 300 ms, so their refreshes fall due at 600 and 900 ms. By 600 ms the
    // generation has moved on to 2 and the first refresh does nothing; at 900 ms the second adds
    // its two entries.
    auto model = Row::make(false);
    auto view = shownView(model);
    model->setOn(true);
    world.advance(300ms);
    model->setOn(false);
    EXPECT_EQ(view->transitionGeneration(), 2);
    const size_t before = tintsGiven(*view);
    world.advance(300ms);
    EXPECT_EQ(tintsGiven(*view), before) << "the first transition's refresh is skipped";
    world.advance(300ms);
    EXPECT_EQ(tintsGiven(*view), before + 2) << "the later one's runs";
    // Well past both due times, the count must stand still: the skipped refresh is dropped and not
    // merely put off.
    world.advance(1s);
    EXPECT_EQ(tintsGiven(*view), before + 2);
}

TEST_F(SymbolReplacement, TheTintFollowsTheMutedKeyThenTheCatalogueThenTheLabel)
{
    // Muted starts false, which gives the plain colour, green. Setting it to true gives the muted
    // colour, red, although the symbol stays the same.
    auto model = Row::make(false);
    auto view = shownView(model, glyphs(Dictionary{{"qxSymbolReplacementTintKey", "muted"},
                                         {"qxSymbolReplacementColor", "#00FF00"}, {"qxSymbolReplacementMutedColor", "#FF0000"}}));
    using platform::graphics::Color;
    EXPECT_EQ(view->imageView()->contentTintColor(), platform::appkit::DynamicColor(Color::sRGB(0, 1, 0)));
    model->setMuted(true);
    EXPECT_EQ(view->imageView()->contentTintColor(), platform::appkit::DynamicColor(Color::sRGB(1, 0, 0)));
    // A redisplay compares the tint with the last one given and leaves the image view alone if
    // they match. The refresh after a transition gets round this by taking the tint off first.
    const size_t given = tintsGiven(*view);
    view->vlSetNeedsDisplay();
    EXPECT_EQ(tintsGiven(*view), given) << "an unchanged tint is not given again";

    // Both a painter and a colour are present, so blue rather than green shows which comes first.
    auto painted = shownView(model, glyphs(Dictionary{{"qxSymbolReplacementTintPainter", Dictionary{{"qxFillColor", "#0000FF"}}},
                                            {"qxSymbolReplacementColor", "#00FF00"}}));
    EXPECT_EQ(painted->imageView()->contentTintColor(), platform::appkit::DynamicColor(Color::sRGB(0, 0, 1))) << "the painter wins";

    // With no tint keys the colour comes from the catalogue's "content" entry, or from the label
    // colour if the catalogue has none; the expectation follows the same choice.
    auto plain = shownView(model);
    const auto content = platform::appkit::ColorCatalog::colorNamed("content");
    EXPECT_EQ(plain->imageView()->contentTintColor(), content ? *content : platform::appkit::SystemColors::labelColor());
}

TEST_F(SymbolReplacement, TheCentredImageTakesTheLowResolutionOffsetOnlyBelowScaleTwo)
{
    struct Case {
        double scale;
        CGPoint origin;
    };
    // A 16-point symbol is 16 × 20 with its alignment rectangle 14 high and 2 below the top: in a
    // view 21 high its top lands 1.5 points down, rounded up to the device pixel.
    for (const Case& row : {Case{1, CGPointMake(1, -3)}, Case{2, CGPointMake(0, -0.5)}}) {
        SCOPED_TRACE(row.scale);
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "backingScaleFactor": )" + std::to_string(row.scale) + "}]}");
        ASSERT_TRUE(scene.ok());
        // The screen is set before the window is made, so the view works with the scale of this
        // case from its first display.
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        auto model = Row::make(false);
        auto view = shownView(model, glyphs(Dictionary{{"qxSymbolReplacementCentersAlignmentRect", true},
                                            {"qxSymbolReplacementLowResOffsetX", 1}, {"qxSymbolReplacementLowResOffsetY", 2}}));
        // An odd height is what brings in the half point: at 20 high the top would land on a whole
        // 1, and rounding would go untested.
        view->setFrameSize(CGSizeMake(20, 21));
        // The expected y values are measured from the bottom edge, so they hold only in a view
        // that is not flipped.
        ASSERT_FALSE(view->isFlipped());
        const CGRect frame = view->imageView()->frame();
        EXPECT_DOUBLE_EQ(frame.origin.x, row.origin.x);
        EXPECT_DOUBLE_EQ(frame.origin.y, row.origin.y);
        EXPECT_DOUBLE_EQ(frame.size.width, 16);
        EXPECT_DOUBLE_EQ(frame.size.height, 20);
    }
}

// Run by the test below in a process of its own, launched with animations off.
TEST_F(SymbolReplacement, DISABLED_ReportsASwapWithAnimationsOff)
{
    auto model = Row::make(false);
    auto view = shownView(model);
    model->setOn(true);
    // The parent test searches for this line word for word, so its format and the text expected
    // there have to change together.
    std::printf("disabled %d transitions %zu shown %s\n", int(TNAnimationStatus::disabledByLaunch()), transitions(*view),
        shownSymbol(*view).c_str());
}

// Animations are switched off by a launch argument, so the check needs a process started with it.
// This test runs its own executable again and reads what the disabled test prints.
TEST(SymbolReplacementWithAnimationsOff, SwapsWithoutTheTransition)
{
    platform::system::testing::ProgramRun run;
    // The filter picks the one test, and the second argument is needed because its DISABLED_
    // prefix would otherwise keep it from running.
    run.arguments = {"--gtest_filter=SymbolReplacement.DISABLED_ReportsASwapWithAnimationsOff", "--gtest_also_run_disabled_tests",
        "--disable-animations"};
    const auto result = platform::system::testing::runProgram("/proc/self/exe", run);
    ASSERT_EQ(result.status, 0) << result.errors;
    // The status alone would not do, as a filter that matches no test can also end with 0. The
    // printed line shows that the new symbol arrived with no transition recorded.
    EXPECT_NE(result.output.find("disabled 1 transitions 0 shown speaker.fill\n"), std::string::npos) << result.output;
}
