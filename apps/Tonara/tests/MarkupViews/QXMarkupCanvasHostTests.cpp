// QXMarkupCanvasHostTests: the preview canvas host over the views' real flex hosts: installs that rebuild only on a
// change of substance, the comparable form, measuring, following the main window's width, size reports and the
// models observed, on the virtual clock's main queue. The preview path itself runs in a process of its own, since
// the process reads its preview flag once.
#include "QXMarkupCanvasHost.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/AppKit/DeclarativeHost.h"
#include "platform/AppKit/TextField.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/System/testing/ProgramRun.h"

#include "MarkupFlexHostView.h"
#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXMarkupAccessibilityActionList.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPreview.h"
#include "QXMarkupView.h"
#include "QXMenuContent.h"
#include "QXModelTree.h"
#include "QXMotion.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"
#include "WindowMode.h"

#include <gtest/gtest.h>

using platform::appkit::DeclarativeHost;
using platform::appkit::DeclarativeState;
using platform::appkit::View;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One frame at 60 a second: 1,000,000 / 60 is 16,666.7 microseconds, rounded up.
constexpr auto kFrame = std::chrono::microseconds(16667);

// Two model types are needed because environment values are kept by type: an Effect and a Device
// can stand side by side in one environment, and the comparable form uses the type's name as its
// key.
struct Effect : QXModelTree {
    std::string className() const override { return "TNEffectModel"; }
};
struct Device : QXModelTree {
    std::string className() const override { return "TNQXDeviceRowModel"; }
};

// A flex host of its own below the root, its children in a column, carrying `model` in its environment.
QXMarkupNode flexHost(std::vector<QXMarkupNode> children, const std::shared_ptr<QXModelBase>& model)
{
    // The node starts as a plain vertical stack; the `nsClass` attribute then makes it a host
    // view, and the environment attribute gives it a model of its own to be found below the root.
    return QXMarkupNode::vstack(std::move(children))
        .attribute("nsClass", Value(QXClass("MarkupFlexHostView")))
        .attribute("qxEnvironmentValues", Value(std::make_shared<QXMarkupEnvironmentValues>(model)));
}

// A label with what every evaluation makes anew: an action, a menu's content and an accessibility action.
QXMarkupNode actedLabel(const std::string& text)
{
    // Two calls with the same text give nodes that differ only in the identity of these objects.
    // That is the case an install has to recognise as unchanged.
    auto action = QXBuilderAction::initWithBlock([] { });
    return QXMarkupLabel::label(text)
        .attribute("qxBuilderAction", Value(action))
        .attribute("qxMenuContent", Value(QXMenuContent::create([] { return nullptr; }, nullptr)))
        .attribute("axCustomActions", Value(QXMarkupAccessibilityActionList::create({{"Mute", action}})));
}

// Builds canvas hosts whose size reports land in one shared list, with text measured by a fixed
// rule and time moved only by `world`. Since hosts share `reports`, a test drains the queue and
// clears the list before it counts.
class CanvasHost : public ::testing::Test {
protected:
    CanvasHost()
    {
        TNQXRegisterMarkupFlexHostView();
        TNQXRegisterContainerView();
        TNQXRegisterLabelViews();
        // Text width is the number of bytes times half the font size, which makes the expected
        // sizes exact. It counts bytes rather than characters, so text outside ASCII would measure
        // wider than it looks.
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
        });
    }
    ~CanvasHost() override
    {
        // Hosts are held weakly here, so one that a test has already let go is skipped.
        for (const auto& made : m_hosts)
            if (auto live = made.lock())
                vlForViewAndSubviews(*live, [](View& view) {
                    // A view without a helper, or whose helper has made no motion, is passed over,
                    // so the clean-up creates no motion just to cancel it.
                    if (auto* helper = vlHelperMaybe(view); helper && helper->motionIfExists())
                        helper->motionIfExists()->cancel();
                });
        // One more frame lets the shared animation driver drop what came to rest.
        world.advance(kFrame);
        // The measurer is set for the whole TextField class, so it is cleared to keep this rule
        // out of later tests.
        platform::appkit::TextField::setMeasurer(nullptr);
    }

    // A host of `markup`'s size that counts its reports, with `markup` installed at the main window's width.
    std::shared_ptr<QXMarkupCanvasHost> hostOf(const QXMarkupView& markup)
    {
        auto host = QXMarkupCanvasHost::create(markup.size);
        // Set before the install, so that the report caused by the first install is counted too.
        host->setOnReportedSizeChange([this](CGSize size) { reports.push_back(size); });
        host->install(markup, width());
        m_hosts.push_back(host);
        return host;
    }
    // Read from the shared window mode at the time of the call. A row built at this width follows
    // the window; one built at another width, such as 300, does not.
    static CGFloat width() { return WindowMode::shared().currentWidth(); }
    // A row at the main window's width, as the effect rows are built.
    static QXMarkupView row(std::vector<std::shared_ptr<QXModelBase>> environment, const std::string& text, CGFloat rowWidth = width())
    {
        return QXMarkupView(std::move(environment), rowWidth, 44, [&] { return std::vector<QXMarkupNode>{actedLabel(text)}; });
    }
    static std::shared_ptr<View> content(const QXMarkupCanvasHost& host)
    {
        // The host keeps one tree at a time, so the first subview is the whole content, and null
        // means that nothing is shown.
        return host.subviews().empty() ? nullptr : host.subviews().front();
    }

    platform::testing::World world;
    std::vector<CGSize> reports;

private:
    // Weak, so that the fixture does not keep a host alive in the test that expects it to expire.
    std::vector<std::weak_ptr<View>> m_hosts;
};

} // namespace

// Each case installs a base row and then a second markup into the same host. Whether the content
// view is still the same object tells whether the tree was rebuilt.
TEST_F(CanvasHost, AnInstallRebuildsTheTreeOnlyOnAChangeOfSubstance)
{
    auto effect = std::make_shared<Effect>();
    auto other = std::make_shared<Effect>();
    struct Row {
        const char* name;
        QXMarkupView second;
        bool rebuilds;
    };
    const Row rows[] = {
        {"the same markup, its actions made again", row({effect}, "Speakers"), false},
        {"a changed text", row({effect}, "Headphones"), true},
        {"another environment object of the same class", row({other}, "Speakers"), true},
    };
    for (const Row& each : rows) {
        SCOPED_TRACE(each.name);
        auto host = hostOf(row({effect}, "Speakers"));
        // Holding the first view keeps its memory in use, so a rebuilt view cannot happen to get
        // the same address and pass for the old one.
        const auto first = content(*host);
        ASSERT_TRUE(first);
        host->install(each.second, width());
        ASSERT_TRUE(content(*host));
        EXPECT_EQ(content(*host) != first, each.rebuilds);
        EXPECT_EQ(host->subviews().size(), 1u) << "one tree at a time";
    }
}

// Two installs are compared by this form, so it must replace objects that are new at each
// evaluation with something stable, yet keep what makes a real difference, such as action names
// and the identity of environment objects.
TEST_F(CanvasHost, TheComparableFormLeavesOutWhatEveryEvaluationMakesAnew)
{
    auto effect = std::make_shared<Effect>();
    auto action = [] { return Value(QXBuilderAction::initWithBlock([] { })); };
    auto actions = [&](std::vector<std::string> names) {
        std::vector<QXMarkupAccessibilityActionList::Entry> entries;
        for (auto& name : names)
            entries.push_back({std::move(name), QXBuilderAction::initWithBlock([] { })});
        return Value(QXMarkupAccessibilityActionList::create(std::move(entries)));
    };
    auto menu = [] { return Value(QXMenuContent::create([] { return nullptr; }, nullptr)); };
    auto environment = [](const std::shared_ptr<QXModelBase>& model) {
        return Value(std::make_shared<QXMarkupEnvironmentValues>(model));
    };
    // Puts the given value inside a list inside a dictionary. Wrapping both the input and its
    // expected form this way checks that the replacement goes down through both kinds of container
    // and leaves their other entries alone.
    auto nested = [&](Value inner) { return Value(Dictionary{{"a", Value(Array{inner, Value(1)})}, {"b", "x"}}); };
    struct Row {
        const char* name;
        Value value;
        Value form;
    };
    const Row forms[] = {
        {"an action", action(), Value("QXBuilderAction")},
        {"a menu's content", menu(), Value("QXMenuContent")},
        {"an accessibility action list", actions({"Mute", "Bypass"}), Value(Array{Value("Mute"), Value("Bypass")})},
        {"nested dictionaries and lists", nested(action()), nested(Value("QXBuilderAction"))},
        {"anything else", Value(Array{Value(2.5), Value("text"), Value(true)}), Value(Array{Value(2.5), Value("text"), Value(true)})},
    };
    for (const Row& row : forms) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QXMarkupCanvasHost::comparableForm(row.value), row.form);
    }
    // Environment values: their classes' texts, each to a text of its object's identity.
    const Value identities = QXMarkupCanvasHost::comparableForm(environment(effect));
    ASSERT_EQ(identities.count(), 1u);
    // The key is the type's name and the value a text for the object. That text differs from run
    // to run, so only its presence is checked here; the pairs below check that it tells objects
    // apart.
    ASSERT_TRUE(identities.find(typeid(Effect).name()));
    EXPECT_TRUE(identities.find(typeid(Effect).name())->string());

    struct Pair {
        const char* name;
        Value a;
        Value b;
        bool equal;
    };
    // Alive at the same time as `effect`, so the two cannot share an identity.
    auto otherObject = std::make_shared<Effect>();
    const Pair pairs[] = {
        {"one environment object in two values", environment(effect), environment(effect), true},
        {"two objects of one class", environment(effect), environment(otherObject), false},
        {"action lists of other names", actions({"Mute"}), actions({"Bypass"}), false},
        {"a class descriptor, itself", Value(QXClass("QXDrawView")), Value(QXClass("QXDrawView")), true},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        // Both sides are turned into their forms first; the raw values hold separately made
        // wrappers and would not show what an install compares.
        EXPECT_EQ(QXMarkupCanvasHost::comparableForm(pair.a) == QXMarkupCanvasHost::comparableForm(pair.b), pair.equal);
    }
}

TEST_F(CanvasHost, ContentThatMeasuresNothingReportsTheMarkupsSizeAndNoViewLeavesTheHostEmpty)
{
    // The row stretches into whatever room it is given: it wants nothing of its own.
    auto host = hostOf(row({}, "Speakers", 300));
    // Both numbers are the markup's own width and height, used in place of a content size of
    // nothing.
    EXPECT_EQ(host->reportedSize().width, 300);
    EXPECT_EQ(host->reportedSize().height, 44);
    // A label on the default canvas hugs its text (13 points: 6.5 a byte, 16.25 high).
    auto label = hostOf(QXMarkupView::hosting(QXMarkupLabel::label("Speakers")));
    EXPECT_EQ(label->reportedSize().width, 52);
    // The height is only bounded: at least the text's own 16.25, and less than a row's 44.
    EXPECT_GE(label->reportedSize().height, 16.25);
    EXPECT_LT(label->reportedSize().height, 44) << "not the canvas's";

    // Markup whose root is no view: the old tree goes, the host stays empty and reports its fallback.
    QXMarkupView none = QXMarkupView::hosting(QXMarkupLabel::label("x"));
    // Only the class of the root is changed. A popover is not a view, so the host has nothing it
    // could add as a subview.
    none.root = none.root.attribute("nsClass", Value(QXClass("QXPopover")));
    // The report of the label's first install is let out and cleared, so that the single report
    // counted below belongs to the second install.
    world.runUntilIdle();
    reports.clear();
    label->install(none, width());
    EXPECT_TRUE(label->subviews().empty());
    // 560 by 360 is the size that `hosting` gave this markup, so the fallback is the new markup's
    // size and not the 52 points of the label shown before.
    EXPECT_EQ(label->measure().width, 560);
    EXPECT_EQ(label->measure().height, 360);
    world.runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back().width, 560);
    EXPECT_EQ(label->intrinsicContentSize().height, 360);
}

// The host remembers the width it last applied and compares a new one with that, not with the last
// width offered. This keeps small jitter from laying the content out again.
TEST_F(CanvasHost, ContentLaidOutAtTheMainWindowsWidthFollowsItByMoreThanHalfAPoint)
{
    auto host = hostOf(row({}, "Speakers"));
    world.runUntilIdle();
    ASSERT_TRUE(host->followsWindowModeWidth());
    EXPECT_EQ(host->appliedWindowModeWidth(), width());

    struct Step {
        const char* name;
        CGFloat width;
        CGFloat applied;
    };
    const CGFloat start = width();
    // These run in order on one host. First the difference is exactly 0.5, which is not more than
    // half a point, so `start` stays. Then 24 is followed. The last width is 24.25 from `start`
    // but only 0.25 from the applied one, so it is ignored.
    const Step steps[] = {
        {"half a point wider is ignored", start + 0.5, start},
        {"more than half a point is followed", start - 24, start - 24},
        {"and a return within half a point of it ignored", start - 24.25, start - 24},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The markup is the same in each step; only the width passed beside it changes, so what is
        // tested is the following and not a rebuild.
        host->install(row({}, "Speakers"), step.width);
        world.runUntilIdle();
        EXPECT_EQ(host->appliedWindowModeWidth(), step.applied);
        EXPECT_EQ(host->reportedSize().width, step.applied);
        // Content and its layout placed at the reported size.
        const auto shown = content(*host);
        EXPECT_TRUE(CGRectEqualToRect(shown->frame(), CGRectMake(0, 0, step.applied, 44)));
        auto* flexible = dynamic_cast<QXView*>(shown.get());
        ASSERT_TRUE(flexible);
        // The layout object keeps a frame and a size of its own. Both have to move with the view's
        // frame, or the next layout pass would work from the old width.
        EXPECT_EQ(flexible->vlFlexLayout()->frame().size.width, step.applied);
        EXPECT_EQ(flexible->vlFlexLayout()->size().width, step.applied);
    }

    // Built at another width, content never follows.
    auto narrow = hostOf(row({}, "Speakers", 300));
    // The change of 100 is far over the threshold. It is ignored because the markup was built at
    // 300 and not at the main window's width.
    narrow->install(row({}, "Speakers", 300), width() - 100);
    world.runUntilIdle();
    EXPECT_FALSE(narrow->followsWindowModeWidth());
    // No width at all is recorded for such content, as opposed to a recorded width of 300.
    EXPECT_FALSE(narrow->appliedWindowModeWidth());
    EXPECT_EQ(narrow->reportedSize().width, 300);
}

// A layout pass only marks a report as scheduled; the report itself goes out on a later turn.
// Further passes before that turn find the mark set and add nothing.
TEST_F(CanvasHost, LayoutPassesInARowQueueOneReportAndAReportForAHostThatWentDoesNothing)
{
    auto host = hostOf(row({}, "Speakers", 300));
    world.runUntilIdle();
    reports.clear();
    host->layout();
    host->layout();
    EXPECT_TRUE(host->sizeReportScheduled());
    world.runUntilIdle();
    ASSERT_EQ(reports.size(), 1u) << "told once, though nothing changed";
    EXPECT_EQ(reports[0].width, 300);
    EXPECT_FALSE(host->sizeReportScheduled());

    // The content's own boundary changes report too.
    reports.clear();
    auto flex = std::dynamic_pointer_cast<MarkupFlexHostView>(content(*host));
    ASSERT_TRUE(flex);
    // The frame is set on the content directly, without a call to the host's own layout, so the
    // report must come from the host listening to its content.
    flex->setFrame(CGRectMake(0, 0, 300, 44));
    world.runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);

    reports.clear();
    host->layout();
    std::weak_ptr<QXMarkupCanvasHost> gone = host;
    // Drops the last strong reference while a report is still queued. The queued work must not own
    // the host: it would keep it alive, and the report would still arrive.
    host.reset();
    world.runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(reports.empty());
}

// The host tells the coordinator about each report, and the coordinator reads the bound size to
// compare. It writes only if width or height differs by more than half a point, which stops a size
// that is fed back into layout from causing endless updates.
TEST_F(CanvasHost, TheCoordinatorMovesTheBoundSizeOnlyByMoreThanHalfAPointAndHearsEveryReport)
{
    DeclarativeState<CGSize> state(CGSizeMake(1, 1));
    int told = 0;
    int moved = 0;
    // Counting the reads shows how many reports arrived, and counting the writes shows how many of
    // them moved the size.
    QXMarkupRepresentable::SizeBinding counting {[&] { ++told; return state.get(); },
        [&](CGSize size) { ++moved; state.set(size); }};
    const QXMarkupView markup = row({}, "Speakers", 300);
    DeclarativeHost declarative(std::make_shared<QXMarkupRepresentable>(markup, counting, width()), markup.size);
    declarative.update();
    auto host = std::dynamic_pointer_cast<QXMarkupCanvasHost>(declarative.view());
    ASSERT_TRUE(host);
    EXPECT_TRUE(CGRectEqualToRect(host->frame(), CGRectMake(0, 0, 300, 44))) << "framed at the reported size";
    world.runUntilIdle();
    // The state began at 1 by 1, so the first report of 300 by 44 is well over the threshold and
    // gives the one write.
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(state.get().width, 300);

    // Only a reference is kept, so `declarative` must stay alive to own the coordinator. The cast
    // is unchecked and relies on the bridge being a QXMarkupRepresentable.
    auto& coordinator = *std::static_pointer_cast<QXMarkupRepresentable::Coordinator>(declarative.coordinator());
    struct Step {
        const char* name;
        CGSize reported;
        int moves;
        CGFloat bound;
    };
    // The steps build on each other. 300.5 is exactly half a point from 300 and 43.5 exactly half
    // a point from 44, so neither writes; 300.75 is 0.75 away, so it becomes the bound width.
    const Step steps[] = {
        {"half a point wider", CGSizeMake(300.5, 44), 0, 300},
        {"half a point lower", CGSizeMake(300, 43.5), 0, 300},
        {"more than half a point", CGSizeMake(300.75, 44), 1, 300.75},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int toldBefore = told;
        const int movedBefore = moved;
        coordinator.sizeUpdate(step.reported);
        EXPECT_EQ(told - toldBefore, 1);
        EXPECT_EQ(moved - movedBefore, step.moves);
        EXPECT_EQ(state.get().width, step.bound);
    }
    // Every report of the host reaches the coordinator, changed or not.
    const int toldBefore = told;
    host->layout();
    // The queue is drained between the two requests; without that they would fold into one report
    // and the count would be 1.
    world.runUntilIdle();
    host->scheduleSizeReport();
    world.runUntilIdle();
    EXPECT_EQ(told - toldBefore, 2);
}

// The host gathers the root's environment first and then walks down the tree, skipping a model it
// already has. The order matters to the comparison below, and the skipping keeps a shared model
// from being observed twice.
TEST_F(CanvasHost, ModelsAreObservedOnceEachDepthFirstAndAChangeReportsUnlessTheContentMoves)
{
    auto effect = std::make_shared<Effect>();
    auto device = std::make_shared<Device>();
    auto inner = std::make_shared<Device>();
    auto deeper = std::make_shared<Effect>();
    // Flex hosts below the row carry environments of their own: the device again, then two others, depth first.
    const QXMarkupView markup({effect, device}, 300, 44, [&] {
        return std::vector<QXMarkupNode>{
            flexHost({QXMarkupLabel::label("a"), flexHost({QXMarkupLabel::label("b")}, deeper)}, inner),
            flexHost({QXMarkupLabel::label("c")}, device),
        };
    });
    auto host = hostOf(markup);
    world.runUntilIdle();
    const auto observed = host->observedModels();
    std::vector<std::shared_ptr<QXModelBase>> expected;
    // The root's models are taken in the markup's own order instead of being written out, since
    // the environment may order them otherwise than they were passed.
    for (const auto& [type, model] : markup.environmentValues)
        expected.push_back(model);
    expected.push_back(inner);
    // `deeper` lies inside the first child and so comes after `inner`. The second child carries
    // `device` again and adds nothing, which leaves four models.
    expected.push_back(deeper);
    EXPECT_EQ(observed, expected);

    reports.clear();
    effect->modelChanged();
    effect->modelChanged();
    world.runUntilIdle();
    EXPECT_EQ(reports.size(), 1u) << "changes before the report fold into it";

    // While the hosted flex host moves under its motion, a change asks nothing.
    auto shown = std::dynamic_pointer_cast<QXView>(content(*host));
    ASSERT_TRUE(shown);
    auto& motion = shown->vlHelper().motion();
    // The motion is given the current frame as its start, so that a target 200 wide is a real
    // distance to cover and the motion counts as moving.
    motion.seedFrame(shown->frame());
    motion.setTargetFrame(CGRectMake(0, 0, 200, 44), QXMotion::kFrameChannels);
    ASSERT_TRUE(motion.moving());
    reports.clear();
    deeper->modelChanged();
    // Delivers the model's change while the motion is still under way, so that the host has to
    // decide at this moment.
    QXModelBase::runDisplayLoop();
    EXPECT_FALSE(host->sizeReportScheduled());
    motion.cancel();
    // The change was dropped and not put off: with the motion cancelled and the queue drained,
    // there is still no report.
    world.runUntilIdle();
    EXPECT_TRUE(reports.empty());
}

// The order of a rebuild matters: a motion or an observer left on the old tree would keep acting
// on views the host no longer shows.
TEST_F(CanvasHost, ARebuildReleasesTheOldObserversAndTearsTheOldTreeDownBeforeTheNewOneIsAttached)
{
    auto effect = std::make_shared<Effect>();
    auto host = hostOf(row({effect}, "Speakers"));
    world.runUntilIdle();
    // This strong reference keeps the old tree alive after the rebuild, so that the helper and
    // motion references taken from it can still be read.
    auto old = std::dynamic_pointer_cast<QXView>(content(*host));
    ASSERT_TRUE(old);
    QXElement& helper = old->vlHelper();
    ASSERT_TRUE(helper.baseModel());
    auto& motion = helper.motion();
    motion.seedFrame(old->frame());
    motion.setTargetFrame(CGRectMake(0, 0, 10, 10), QXMotion::kFrameChannels);
    ASSERT_TRUE(motion.moving());
    // Checked beforehand, because the later check that the observer is gone would mean nothing if
    // it had not been there.
    ASSERT_TRUE(effect->hasChangeObserver(helper.changeObserver()));

    auto other = std::make_shared<Effect>();
    host->install(row({other}, "Speakers"), width());
    EXPECT_FALSE(motion.moving()) << "motion cancelled";
    EXPECT_FALSE(effect->hasChangeObserver(helper.changeObserver())) << "helper unregistered";
    EXPECT_EQ(helper.model(), nullptr) << "tree detached";
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(host->observedModels(), (std::vector<std::shared_ptr<QXModelBase>>{other}));

    // The old model's changes reach the host no more; the new one's do.
    world.runUntilIdle();
    reports.clear();
    effect->modelChanged();
    world.runUntilIdle();
    EXPECT_TRUE(reports.empty());
    other->modelChanged();
    world.runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
}

TEST(CanvasHostPreview, ThePreviewPathHostsTheMarkupAndHugsWhatItReports)
{
    // Starts this same test program again through Linux's link to the running executable. The
    // inner test has a DISABLED_ name, so a normal run skips it, and it needs the extra flag
    // besides the filter.
    const auto run = platform::system::testing::runProgram(std::filesystem::read_symlink("/proc/self/exe").string(),
        {{"--gtest_filter=CanvasHost.DISABLED_InAPreviewHost", "--gtest_also_run_disabled_tests"},
            {"XCODE_RUNNING_FOR_PREVIEWS=1"}});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    // The exit status is not enough: a filter that matches no test also ends with success, so a
    // renamed inner test would go unnoticed without this count.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

namespace {

// What a preview shows: its markup made anew at every evaluation, as a declarative body is.
class Screen : public platform::appkit::DeclarativeValue {
public:
    explicit Screen(std::string text) : m_text(std::move(text)) { }
    std::shared_ptr<const platform::appkit::DeclarativeValue> body() const override
    {
        // A new markup and label come from each call, so keeping the tree across evaluations
        // depends on the comparison by substance and not on the same objects coming back.
        return QXMarkupView::hosting(QXMarkupLabel::label(m_text)).body();
    }

private:
    std::string m_text;
};

} // namespace

// Run by the test above, in a process of its own that runs for previews.
TEST_F(CanvasHost, DISABLED_InAPreviewHost)
{
    // Stops at once when the test is started by hand without the variable, since the checks below
    // hold only on the preview path.
    ASSERT_NE(std::getenv("XCODE_RUNNING_FOR_PREVIEWS"), nullptr);
    DeclarativeHost declarative(std::make_shared<Screen>("Speakers"), CGSizeMake(800, 600));
    declarative.update();
    auto host = std::dynamic_pointer_cast<QXMarkupCanvasHost>(declarative.view());
    ASSERT_TRUE(host) << "the preview's bridge shows a canvas host";
    auto bridge = std::dynamic_pointer_cast<const QXMarkupRepresentable>(declarative.bridge());
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->hugSize.get().width, 560) << "the size state starts at the markup's size";
    const auto shown = content(*host);
    ASSERT_TRUE(shown);

    // The report moves the state to the label's size; the next evaluation frames the preview by it.
    world.runUntilIdle();
    const CGSize wanted = host->reportedSize();
    // "Speakers" has 8 bytes, at 6.5 points each.
    EXPECT_EQ(wanted.width, 52);
    EXPECT_EQ(bridge->hugSize.get().width, 52);
    // A new Screen with the same text stands for the next evaluation. The view and its content
    // must be the same objects as before, and only the frame takes up the reported size.
    declarative.setRoot(std::make_shared<Screen>("Speakers"));
    declarative.update();
    EXPECT_EQ(declarative.view(), host);
    EXPECT_EQ(content(*host), shown) << "the same markup made again keeps its tree";
    // Fetched again because the evaluation made a new bridge value; the earlier pointer would only
    // show the state through the old one.
    bridge = std::dynamic_pointer_cast<const QXMarkupRepresentable>(declarative.bridge());
    EXPECT_EQ(bridge->hugSize.get().width, 52) << "the state outlives the values made at its place";
    EXPECT_TRUE(CGRectEqualToRect(host->frame(), CGRectMake(0, 0, wanted.width, wanted.height)));

    // Another text rebuilds, and the preview hugs it once reported.
    declarative.setRoot(std::make_shared<Screen>("Living room speakers"));
    declarative.update();
    EXPECT_NE(content(*host), shown);
    world.runUntilIdle();
    // The rebuild in the first update was still framed by the old size. The report then moves the
    // state, and it takes this second evaluation to put the new size into the frame.
    declarative.update();
    // The new text has 20 bytes, which gives 130 points.
    EXPECT_EQ(host->frame().size.width, 20 * 6.5);
}
