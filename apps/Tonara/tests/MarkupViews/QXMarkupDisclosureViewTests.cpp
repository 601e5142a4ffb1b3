// QXMarkupDisclosureViewTests: disclosures hidden and shown by clipping or at once, the gate that decides, a clip
// turned mid-way, deferred content, the forced full update, the published hidden state and the width catch-up.
#include "QXMarkupDisclosureView.h"

#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"

#include "MWVoiceOver.h"
#include "MarkupFlexHostFixtures.h"
#include "QXListItemView.h"
#include "QXModelObject.h"
#include "QXModelTree.h"
#include "QXWindow.h"
#include "WindowMode.h"

#include <gtest/gtest.h>

using namespace flexhost;
using layerpainting::makeView;
using platform::appkit::View;

namespace {

// A content view that counts its forced updates and asks the disclosure above whether it may animate.
class Probe : public QXDrawView {
public:
    using QXDrawView::QXDrawView;
    // The gate is read in the middle of the update, since a test looking before or after the
    // forced update would find it open. The base class still does its own work and supplies the
    // result.
    bool vlUpdateCustom() override
    {
        ++updates;
        if (auto disclosure = asks.lock())
            gateDuringUpdate = disclosure->animationsAllowed();
        return QXDrawView::vlUpdateCustom();
    }
    int updates = 0;
    // Held weakly because the probe is a subview of the very disclosure it asks; a strong pointer
    // back would keep both alive.
    std::weak_ptr<QXMarkupDisclosureView> asks;
    // Stays empty until an update has asked, so a probe that was never updated is not mistaken for
    // one that found the gate closed.
    std::optional<bool> gateDuringUpdate;
};

// A fixed size of 300 by 40 by default, which gives the clip tests a known full height to cut
// from.
Dictionary content(double height = 40)
{
    return Dictionary{{"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(Dictionary{{"sizex", 300}, {"sizey", height}})}};
}

class Disclosure : public HostLayout {
protected:
    Disclosure() { QXRegisterDisclosureView(); }
    // The listeners are static and capture locals of the test by reference, so they must be gone
    // before the next test can trigger them. A clip still running is ended for the same reason:
    // nothing should step it once the fixture is being torn down.
    ~Disclosure() override
    {
        QXMarkupDisclosureView::setHiddenStateListener(nullptr);
        QXMarkupDisclosureView::setWidthProgressListener(nullptr);
        if (disclosure)
            disclosure->endClipAway();
    }

    // A shown disclosure at the end of a column in a visible window.
    void build(Dictionary hostFlex = Dictionary{{"flow", "top"}}, Dictionary ownFlex = {}, Dictionary extra = {},
        bool orderFront = true)
    {
        // A test may call this repeatedly. Each call replaces the window, the host and the
        // disclosure, so settings made on the earlier ones do not carry over, while process-wide
        // settings do.
        window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 100, 300, 200));
        host = column(CGRectMake(0, 0, 300, 200));
        const Value flex(std::move(hostFlex));
        // The flex value needs a name of its own, as the style is read through a pointer to it.
        host->vlFlexLayout()->setStyle(QXFlexStyle::fromValue(&flex));
        window->setContentView(host);
        if (orderFront)
            window->orderFront();
        Dictionary info = std::move(extra);
        info.set("qxFlex", Value(std::move(ownFlex)));
        // Only a caller that passes its own children goes without the standard block of content.
        if (!info.contains("qxChildren"))
            info.set("qxChildren", Value(platform::foundation::Array{Value(content())}));
        disclosure = makeView<QXMarkupDisclosureView>("QXMarkupDisclosureView", std::move(info), CGRectMake(0, 0, 300, 40));
        host->addSubview(disclosure);
        // Settles the first state without animation. Later animated requests then count as changes
        // from a shown view, which is what the clip tests rely on.
        disclosure->vlSetHidden(false, false);
    }

    // Three separate records must agree: the view's own flag, its poller and the shared table of
    // clipping views. A clip that was begun or ended only halfway fails this check.
    bool clipsAway() const
    {
        return disclosure->isClipAwayActive() && disclosure->clipPoller()
            && QXMarkupDisclosureView::isClippingDisclosure(*disclosure);
    }
    // Hidden, or fading out through the runtime's own hide: no clip of its own.
    bool hidesWithoutClip() const
    {
        // This is stricter than the opposite of clipsAway, because each trace of a clip has to be
        // absent and not just one of them. Tests that expect no clip therefore check both.
        return disclosure->vlIsHidden() && !disclosure->isClipAwayActive() && !disclosure->clipPoller()
            && !QXMarkupDisclosureView::isClippingDisclosure(*disclosure);
    }

public:
    std::shared_ptr<QXWindow> window;
    std::shared_ptr<MarkupFlexHostView> host;
    std::shared_ptr<QXMarkupDisclosureView> disclosure;
};

} // namespace

TEST_F(Disclosure, ARequestMidClipTurnsTheSameClipAndItsEndSettlesTheView)
{
    build();
    ASSERT_FALSE(disclosure->isHidden());
    disclosure->vlSetHidden(true, true);
    ASSERT_TRUE(clipsAway());
    EXPECT_TRUE(disclosure->isExiting());
    EXPECT_FALSE(disclosure->isHidden()) << "covered by the moving edge, not hidden yet";
    EXPECT_TRUE(disclosure->disclosureIsHidden());
    // The poller and the start time identify the clip. Both staying equal after a turn shows that
    // the running clip changed direction, and that no second one was begun with a fresh hold.
    const auto poller = disclosure->clipPoller();
    const auto began = disclosure->clipBeganAt();

    // Revealing again while hiding: the clip turns, its poller and its start kept.
    disclosure->vlSetHidden(false, true);
    ASSERT_TRUE(clipsAway());
    EXPECT_FALSE(disclosure->isExiting());
    EXPECT_EQ(disclosure->clipPoller(), poller);
    EXPECT_EQ(disclosure->clipBeganAt(), began);
    disclosure->vlSetHidden(true, true);
    EXPECT_TRUE(disclosure->isExiting());
    EXPECT_EQ(disclosure->clipPoller(), poller);

    // Ends the hide without waiting for frames. Only now does the view itself become hidden;
    // during the clip only the wanted state said so.
    disclosure->finishHiding();
    EXPECT_TRUE(hidesWithoutClip());
    EXPECT_TRUE(disclosure->isHidden()) << "a finished hide ends hidden";

    disclosure->vlSetHidden(false, true);
    ASSERT_TRUE(clipsAway());
    EXPECT_FALSE(disclosure->isExiting());
    EXPECT_FALSE(disclosure->isHidden()) << "a reveal shows the view at once, uncovered by steps";
    // A full height above 1 means the content was measured at the reveal, since 1 is what an
    // unmeasured disclosure reports.
    EXPECT_GT(disclosure->fullContentHeight(), 1);
    disclosure->endClipAway();
    EXPECT_FALSE(disclosure->isHidden());
    EXPECT_FALSE(disclosure->clipPoller());
}

// The table and the poller hold a clipping view weakly: released mid-clip, it is gone and nothing steps it.
TEST_F(Disclosure, AViewReleasedWhileClippingLeavesTheClippingTable)
{
    build();
    disclosure->vlSetHidden(true, true);
    ASSERT_TRUE(clipsAway());
    // The superview and the fixture give up their pointers below. If this weak pointer has then
    // expired, neither the table nor the poller was keeping the view alive.
    std::weak_ptr<QXMarkupDisclosureView> released = disclosure;
    disclosure->removeFromSuperview();
    disclosure.reset();
    EXPECT_TRUE(released.expired());
    // Both ways of stepping a clip are tried after the view is gone: the walk through the table
    // and the frames of the driver. Either one has to pass over the dead entry.
    QXMarkupDisclosureView::stepClippingDisclosures(*host);
    world.advance(std::chrono::milliseconds(100));

    build();
    disclosure->vlSetHidden(true, true);
    EXPECT_TRUE(clipsAway()) << "a later clip joins the table afresh";
}

TEST_F(Disclosure, AHideClipsOnlyWhileEveryGateIsOpen)
{
    // The defaults describe the common row, an animated hide that must not clip, so most rows give
    // only the two functions.
    struct Row {
        const char* name;
        std::function<void(Disclosure&)> close;
        std::function<void(Disclosure&)> reopen;
        bool animated = true;
        bool clips = false;
    };
    // The first row is the control: with nothing closed the hide clips, so the other rows fail to
    // clip because of the one thing they change. Reduce Motion and VoiceOver are process-wide and
    // need a real reopening. The switches on the view, its parent and its window go away with the
    // next build, so their reopening is empty.
    const Row rows[] = {
        {"all open", [](Disclosure&) { }, [](Disclosure&) { }, true, true},
        {"a first unanimated state", [](Disclosure&) { }, [](Disclosure&) { }, false, false},
        {"Reduce Motion",
            [](Disclosure&) { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true); },
            [](Disclosure&) { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false); }},
        {"VoiceOver", [](Disclosure&) { MWSetVoiceOverActive(true); }, [](Disclosure&) { MWSetVoiceOverActive(false); }},
        {"its own animations off", [](Disclosure& t) { t.disclosure->vlHelper().setAnimDisabled(true); },
            [](Disclosure&) { }},
        {"its parent's animations off", [](Disclosure& t) { t.host->vlHelper().setAnimDisabled(true); },
            [](Disclosure&) { }},
        {"its window's view animations off", [](Disclosure& t) { t.window->setViewAnimationsDisabled(true); },
            [](Disclosure&) { }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        build();
        row.close(*this);
        disclosure->vlSetHidden(true, row.animated);
        EXPECT_EQ(clipsAway(), row.clips);
        EXPECT_EQ(hidesWithoutClip(), !row.clips);
        // Reopened before the next row builds, otherwise a process-wide gate would stay closed and
        // the following rows would pass for the wrong reason.
        row.reopen(*this);
        disclosure->endClipAway();
    }
}

TEST_F(Disclosure, NoDisclosureAnimatesWhileAForcedFullUpdateRuns)
{
    build();
    auto probe = std::make_shared<Probe>(CGRectMake(0, 0, 300, 20));
    probe->asks = disclosure;
    disclosure->addSubview(probe);
    // Checked before and after the forced update as well, so the closed gate the probe saw is tied
    // to the update itself.
    EXPECT_TRUE(disclosure->animationsAllowed());
    disclosure->forceFullUpdate();
    EXPECT_EQ(probe->gateDuringUpdate, false);
    EXPECT_FALSE(QXMarkupDisclosureView::forcedFullUpdateInProgress());
    EXPECT_TRUE(disclosure->animationsAllowed());
}

TEST_F(Disclosure, OnlyAParentThatClosesUpBehindAnOnScreenViewLetsItClip)
{
    struct Row {
        const char* name;
        Dictionary hostFlex;
        Dictionary ownFlex;
        bool onScreen;
        bool clips;
    };
    // What counts is hugging along the parent's flow. A column needs it in height and a row in
    // width, so turning off hugy stops the clip in a column but not in a row. A parent that hugs
    // needs no setting for it, as the first two rows show.
    const Row rows[] = {
        {"a hugging column", Dictionary{{"flow", "top"}}, {}, true, true},
        {"a hugging row", Dictionary{{"flow", "left"}}, {}, true, true},
        {"a column that does not hug", Dictionary{{"flow", "top"}, {"hugy", false}}, {}, true, false},
        {"a row that does not hug across", Dictionary{{"flow", "left"}, {"hugy", false}}, {}, true, true},
        {"a row that does not hug along", Dictionary{{"flow", "left"}, {"hugx", false}}, {}, true, false},
        {"an anchored view", Dictionary{{"flow", "top"}}, Dictionary{{"anchor", "top"}}, true, false},
        {"a window not on screen", Dictionary{{"flow", "top"}}, {}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        build(row.hostFlex, row.ownFlex, {}, row.onScreen);
        // Makes sure the anchor in the markup reached the layout style, and in no other row, so
        // that the anchored row is refused for its anchor.
        EXPECT_EQ(disclosure->vlFlexLayout()->style().anchored, std::string(row.name) == "an anchored view");
        disclosure->vlSetHidden(true, true);
        EXPECT_EQ(clipsAway(), row.clips);
        EXPECT_EQ(hidesWithoutClip(), !row.clips);
        disclosure->endClipAway();
    }
}

TEST_F(Disclosure, DeferredContentIsBuiltOnceWhenFirstShownUnlessTheDefaultMakesItEager)
{
    auto defaults = platform::defaults::standardUserDefaults();
    for (const bool eager : {false, true}) {
        SCOPED_TRACE(eager ? "eager" : "deferred");
        ASSERT_TRUE(defaults->setObject(QXMarkupDisclosureView::kEagerContentDefault, Value(eager)).ok());
        // Drops the test override, so that the setting is taken from the stored default written
        // just above. The two have to come in this order in each round.
        QXMarkupDisclosureView::setEagerContentForTesting(std::nullopt);
        window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 100, 300, 200));
        host = column(CGRectMake(0, 0, 300, 200));
        window->setContentView(host);
        window->orderFront();
        disclosure = makeView<QXMarkupDisclosureView>("QXMarkupDisclosureView",
            Dictionary{{"qxDeferContent", true}, {"qxChildren", Value(platform::foundation::Array{Value(content())})}});
        host->addSubview(disclosure);
        EXPECT_EQ(disclosure->contentDeferred(), !eager);
        EXPECT_EQ(disclosure->subviews().size(), eager ? 1u : 0u);
        // Deferring takes the children out of what is built at once, not out of the view's info,
        // which still lists them.
        EXPECT_TRUE(disclosure->vlInfo()->hasKey("qxChildren")) << "the markup's own info is kept";

        disclosure->vlSetHidden(true, false);
        EXPECT_EQ(disclosure->subviews().size(), eager ? 1u : 0u) << "hiding builds nothing";
        disclosure->vlSetHidden(false, false);
        EXPECT_FALSE(disclosure->contentDeferred());
        EXPECT_EQ(disclosure->subviews().size(), 1u);
        // A second round of hiding and showing would add a second child if the content were built
        // at each reveal.
        disclosure->vlSetHidden(true, false);
        disclosure->vlSetHidden(false, false);
        EXPECT_EQ(disclosure->subviews().size(), 1u) << "built once";
    }
    // The default and the override outlive the test, so both are cleared and later tests start
    // from the plain behaviour.
    ASSERT_TRUE(defaults->removeObject(QXMarkupDisclosureView::kEagerContentDefault).ok());
    QXMarkupDisclosureView::setEagerContentForTesting(std::nullopt);
}

TEST_F(Disclosure, AVisibleDisclosureWithAModelBuildsItsDeferredContentOnUpdateAndBindsIt)
{
    QXMarkupDisclosureView::setEagerContentForTesting(false);
    disclosure = makeView<QXMarkupDisclosureView>("QXMarkupDisclosureView",
        Dictionary{{"qxDeferContent", true}, {"qxChildren", Value(platform::foundation::Array{Value(content())})}});
    ASSERT_TRUE(disclosure->contentDeferred());
    // An update alone does not build the content. Without a model it reports no work done and
    // leaves the content deferred for a later update.
    EXPECT_FALSE(disclosure->vlUpdateCustom()) << "no model: nothing to build for";
    EXPECT_TRUE(disclosure->contentDeferred());

    auto model = std::make_shared<QXModelObject>();
    // Attaching the model is enough to have the content built, without a window or a call to show
    // the view. The new child did not exist when the attaching began, so it has to receive the
    // model separately.
    vlAttachViewsToModel(*disclosure, model);
    EXPECT_FALSE(disclosure->contentDeferred());
    ASSERT_EQ(disclosure->subviews().size(), 1u);
    auto* child = vlHelperMaybe(*disclosure->subviews().front());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->model(), model) << "the content built late is bound as the rest";
    EXPECT_GE(disclosure->contentRelayouts(), 1);
    QXMarkupDisclosureView::setEagerContentForTesting(std::nullopt);
}

TEST_F(Disclosure, ForcedFullUpdatesLeaveScrollViewsAndTheInsideOfHiddenViewsAlone)
{
    build();
    auto shown = std::make_shared<Probe>(CGRectMake(0, 0, 300, 20));
    auto hidden = std::make_shared<Probe>(CGRectMake(0, 0, 300, 20));
    auto underHidden = std::make_shared<Probe>(CGRectMake(0, 0, 300, 20));
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 300, 20));
    auto scrolled = std::make_shared<Probe>(CGRectMake(0, 0, 300, 20));
    disclosure->addSubview(shown);
    disclosure->addSubview(hidden);
    // Hidden only after it was added, and given a child of its own, so the walk meets a hidden
    // view that has something below it to skip.
    hidden->setHidden(true);
    hidden->addSubview(underHidden);
    disclosure->addSubview(scroll);
    scroll->addSubview(scrolled);

    disclosure->forceFullUpdate();
    EXPECT_EQ(shown->updates, 1);
    EXPECT_EQ(hidden->updates, 1) << "a hidden view is updated";
    EXPECT_EQ(underHidden->updates, 0) << "but not what lies under it";
    EXPECT_EQ(scrolled->updates, 0);
}

TEST_F(Disclosure, HitTestingFindsNothingWhileClippingAndContentSizesAreNeverBelowOne)
{
    build();
    // Nothing has been measured yet, so both sizes report the floor of 1.
    EXPECT_EQ(disclosure->contentHeightForWidth(300), 1);
    EXPECT_EQ(disclosure->contentWidthForHeight(40), 1);
    EXPECT_TRUE(disclosure->hitTest(CGPointMake(10, 10)));
    disclosure->vlSetHidden(true, true);
    ASSERT_TRUE(disclosure->isClipAwayActive());
    EXPECT_FALSE(disclosure->hitTest(CGPointMake(10, 10)));
    EXPECT_TRUE(disclosure->vlIsLeaf());
    // Sizes of 0.5 and 0 are both lifted to 1, so the layout never gets an empty size from the
    // disclosure.
    disclosure->setFullContentSize(CGSizeMake(0.5, 0));
    EXPECT_EQ(disclosure->contentHeightForWidth(300), 1);
    EXPECT_EQ(disclosure->contentWidthForHeight(40), 1);
    disclosure->setFullContentSize(CGSizeMake(120, 64));
    // The width or height asked for plays no part: with 10 given, the answers are still the stored
    // 64 and 120.
    EXPECT_EQ(disclosure->contentHeightForWidth(10), 64);
    EXPECT_EQ(disclosure->contentWidthForHeight(10), 120);
}

TEST_F(Disclosure, TheHiddenStateIsPublishedOncePerChange)
{
    build();
    std::vector<bool> heard;
    QXMarkupDisclosureView::setHiddenStateListener([&](QXMarkupDisclosureView& view) {
        // The pushed state is read without a check, so it must already hold a value when the
        // listener is called.
        heard.push_back(*view.pushedHidden());
    });
    // Five requests and one finish give three entries. The first hide publishes true, its repeat
    // and the finish nothing, the reveal false, its repeat nothing, and the last hide true.
    disclosure->vlSetHidden(true, true);
    disclosure->vlSetHidden(true, true);
    disclosure->finishHiding();
    EXPECT_EQ(heard, std::vector<bool>{true}) << "hidden from the start of the clip; its end changes nothing";
    disclosure->vlSetHidden(false, false);
    disclosure->vlSetHidden(false, false);
    disclosure->vlSetHidden(true, false);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
}

TEST_F(Disclosure, UncoveredAfterTheMainWindowsWidthChangedItCatchesUpNowAndOnTheNextTurn)
{
    auto& mode = WindowMode::shared();
    // The window mode is shared, so its state is kept here and put back after the loop.
    const bool expanded = mode.windowExpanded();
    for (const bool widthChanged : {false, true}) {
        SCOPED_TRACE(widthChanged ? "width changed" : "same width");
        build();
        auto inner = std::make_shared<Probe>(CGRectMake(0, 0, 300, 20));
        disclosure->addSubview(inner);
        int told = 0;
        // Counts only calls about this disclosure; the comparison adds 1 for it and 0 for any
        // other view.
        QXMarkupDisclosureView::setWidthProgressListener([&](View& view) { told += &view == disclosure.get(); });
        disclosure->vlSetHidden(true, false);
        // The hide leaves a record of the width change then current. The reveal compares against
        // it and clears it, so it is present only while the view is hidden.
        ASSERT_TRUE(disclosure->hiddenAtWidthChange());
        if (widthChanged)
            mode.setWindowExpanded(!mode.windowExpanded());
        // Taken after the width change, so the one relayout counted below belongs to the reveal.
        // That relayout happens in both rounds; only the telling and the later catch-up depend on
        // a changed width.
        const int relayouts = disclosure->contentRelayouts();
        disclosure->vlSetHidden(false, false);
        EXPECT_FALSE(disclosure->hiddenAtWidthChange());
        EXPECT_EQ(disclosure->contentRelayouts(), relayouts + 1);
        EXPECT_EQ(disclosure->catchUpWhenUncovered(), widthChanged);
        EXPECT_EQ(told, widthChanged ? 1 : 0);
        // Lets the work put off to the next turn run. With a changed width the count goes from 1
        // to 2; with the same width it stays 0.
        world.runUntilIdle();
        EXPECT_EQ(told, widthChanged ? 2 : 0) << "told once more on the next turn";
    }
    mode.setWindowExpanded(expanded);
    world.runUntilIdle();

    // In a row the width is the clip's own axis: nothing to catch up.
    build(Dictionary{{"flow", "left"}});
    disclosure->vlSetHidden(true, false);
    EXPECT_FALSE(disclosure->hiddenAtWidthChange());
}

namespace {

class Shown : public QXModelTree {
public:
    // The key is read through a function, so a reader gets the value of the moment even when no
    // change was announced.
    Shown() { registerKey("shown", [this] { return platform::observation::AnyValue(m_shown); }); }
    // Unannounced: what a binding read in a clip step finds, before the model's own change arrives.
    void setQuietly(bool shown) { m_shown = shown; }
    // The value is stored before the change is announced, so whoever reads the key in response
    // already finds the new one.
    void set(bool shown)
    {
        m_shown = shown;
        modelChanged();
    }

private:
    bool m_shown = true;
};

// A disclosure at the end of a column, below a block `above` high; its poller taken off the frames, so
// that each test steps the clip itself.
class ClipAway : public Disclosure {
protected:
    // The host is 200 high, so a block of 180 leaves the disclosure 20 points of room, one of 100
    // leaves 100 and one of 200 leaves none. With 0 there is no block and the disclosure starts at
    // the top.
    void stack(double above, Dictionary extra = {})
    {
        build(Dictionary{{"flow", "top"}}, {}, std::move(extra));
        if (above > 0) {
            block = makeView<QXView>("QXDrawView",
                Dictionary{{"qxFlex", Value(Dictionary{{"sizex", 300}, {"sizey", above}})}}, CGRectMake(0, 0, 300, above));
            // Ordered below the disclosure, the block comes before it among the subviews, and the
            // column therefore places it first.
            host->addSubview(block, platform::appkit::WindowOrderingMode::Below, disclosure);
        }
        layOut();
    }
    void layOut()
    {
        // The layout's children are brought in line with the subviews first; otherwise the block
        // just added would have no place in the pass that follows.
        host->vlSyncFlexChildren();
        host->vlLayoutFlexNow();
    }
    void unplugPoller()
    {
        // Only the driver lets go of the poller. The disclosure keeps its pointer and stays in the
        // table, so the clip still counts as running. Without a poller nothing happens.
        if (const auto& poller = disclosure->clipPoller())
            QXAnimationDriver::driver()->stopAnimatingObject(poller.get());
    }
    // Past the hold at a clip's start, the host's layout passes meanwhile not stepping the clip.
    void afterTheHold()
    {
        // Remembered so that the view goes back into the table only if it was there before; a
        // disclosure without a clip must not be added by the wait.
        const bool clipping = QXMarkupDisclosureView::isClippingDisclosure(*disclosure);
        QXMarkupDisclosureView::removeClippingDisclosure(*disclosure);
        // Longer than the hold: a clip with nothing moving is still active after 200 ms and
        // finished by 400 ms.
        world.advance(400ms);
        if (clipping)
            QXMarkupDisclosureView::addClippingDisclosure(disclosure);
    }
    CGRect placed() const { return disclosure->frame(); }

    std::shared_ptr<QXView> block;
};

} // namespace

TEST_F(ClipAway, TheClipFrameIsTheFullSizeCutWhereTheContainersSpaceEnds)
{
    struct Row {
        const char* name;
        double above;
        bool exiting;
        bool afterHold;
        CGRect proposed;
        CGRect expected;
    };
    // The host is 200 high and the full size is 300 by 40. At 180 there are 20 points left, so the
    // height is 20. At 100 there is room for all 40, whatever height was proposed. At 210 the
    // start lies past the end, and the height is 0 and not negative. After the hold the width
    // comes from the full size, so a proposed 120 becomes 300.
    const Row rows[] = {
        {"still, during the hold: the current height", 180, false, false, CGRectMake(0, 180, 300, 40), CGRectMake(0, 180, 300, 40)},
        {"still, after the hold: cut at the superview's bottom", 180, false, true, CGRectMake(0, 180, 120, 40), CGRectMake(0, 180, 300, 20)},
        {"room for all of it: the full height", 100, false, true, CGRectMake(0, 100, 300, 10), CGRectMake(0, 100, 300, 40)},
        {"no room left: nothing", 200, false, true, CGRectMake(0, 210, 300, 40), CGRectMake(0, 210, 300, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        stack(row.above);
        disclosure->beginClipAway(row.exiting);
        unplugPoller();
        disclosure->setFullContentSize(CGSizeMake(300, 40));
        if (row.afterHold)
            afterTheHold();
        const CGRect clipped = disclosure->clipFrame(row.proposed);
        EXPECT_TRUE(CGRectEqualToRect(clipped, row.expected))
            << clipped.origin.x << "," << clipped.origin.y << " " << clipped.size.width << "×" << clipped.size.height
            << " active " << disclosure->isClipAwayActive() << " host " << host->bounds().size.height;
        disclosure->endClipAway();
    }
}

TEST_F(ClipAway, AnExitingClipNeverGrowsAndARowCutsItsWidthAtTheRowsEnd)
{
    stack(100);
    // Partly covered already: 12 points of the 40 are showing when the hide begins, and that is
    // the most the clip may return.
    disclosure->setFrame(CGRectMake(0, 100, 300, 12));
    disclosure->setFullContentSize(CGSizeMake(300, 40));
    disclosure->beginClipAway(true);
    unplugPoller();
    afterTheHold();
    EXPECT_EQ(disclosure->clipFrame(CGRectMake(0, 100, 300, 40)).size.height, 12) << "room for 100, yet it stays covered";
    disclosure->endClipAway();

    // In a row the clip runs along the width: the full width where it fits, the rest of the row where not.
    build(Dictionary{{"flow", "left"}});
    disclosure->setFullContentSize(CGSizeMake(120, 30));
    disclosure->beginClipAway(false);
    unplugPoller();
    afterTheHold();
    // The row is 300 wide. From 100 there are 200 points left and the full 120 fits.
    EXPECT_TRUE(CGRectEqualToRect(disclosure->clipFrame(CGRectMake(100, 0, 50, 10)), CGRectMake(100, 0, 120, 30)));
    // From 250 only 50 points are left, so the width is cut to 50. The height is not cut in either
    // case and takes the full 30 in place of the proposed 10.
    EXPECT_TRUE(CGRectEqualToRect(disclosure->clipFrame(CGRectMake(250, 0, 50, 10)), CGRectMake(250, 0, 50, 30)));
    disclosure->endClipAway();
}

TEST_F(ClipAway, AMovingContainerGivesTheRoomAMovingListRowOrAGrowingWindowHas)
{
    // A row gliding taller: the clip is cut at the row's current bottom, in the row's coordinates.
    stack(0);
    auto row = std::make_shared<QXListItemView>(CGRectMake(0, 20, 300, 30));
    row->setFlipped(true);
    host->addSubview(row);
    // Adding the disclosure to the row takes it out of the host, so the row is now the container
    // that limits the clip.
    row->addSubview(disclosure);
    disclosure->setFullContentSize(CGSizeMake(300, 40));
    disclosure->beginClipAway(false);
    unplugPoller();
    EXPECT_TRUE(CGRectEqualToRect(disclosure->clipFrame(CGRectMake(0, 10, 300, 40)), CGRectMake(0, 10, 300, 40)))
        << "a resting row is no moving container: the hold keeps the current height";
    // The layout is told the final height of 80 and the frame is then put back to 30, so the glide
    // has a start that differs from its goal. A clip that went by the goal would get 70 points of
    // room and show all 40.
    row->vlFlexLayout()->layoutInBounds(CGRectMake(0, 20, 300, 80));
    row->setFrame(CGRectMake(0, 20, 300, 30));
    glide(*row, CGRectMake(0, 20, 300, 80));
    // The hold is not over here, yet the height is already cut to 20: a container in motion is
    // followed from the first frame.
    EXPECT_TRUE(CGRectEqualToRect(disclosure->clipFrame(CGRectMake(0, 10, 300, 40)), CGRectMake(0, 10, 300, 20)))
        << "30 high now, 10 of it above the disclosure";
    stopMotions(*row);
    disclosure->endClipAway();

    // A window springing open: its host moves, with the height the window's frame already has.
    stack(150);
    // The window is to grow from 200 to 250 in height. One frame later it is on its way, and the
    // host reports that its window is being fitted.
    window->setFrameTarget(CGRectMake(100, 50, 300, 250), true);
    world.advance(kFrame);
    ASSERT_TRUE(host->windowIsFitting());
    disclosure->beginClipAway(false);
    unplugPoller();
    disclosure->setFullContentSize(CGSizeMake(300, 100));
    const double windowHeight = window->contentRectForFrameRect(window->frame()).size.height;
    // The room is what the window's frame holds now, plus whatever the host has beyond the content
    // view, less the 150 of the block. The host is itself the content view, so the two middle
    // heights cancel out.
    const double room = windowHeight + host->bounds().size.height - window->contentView()->bounds().size.height - 150;
    // At rest the host was 200 high, which left 200 - 150 = 50.
    EXPECT_GT(room, 50) << "already more than the host had";
    EXPECT_NEAR(disclosure->clipFrame(CGRectMake(0, 150, 300, 40)).size.height, room, 1e-9);
    // Gives the spring time to come to rest before the clip is ended.
    world.advance(2s);
    disclosure->endClipAway();
}

TEST_F(ClipAway, TheVisibleFractionIsTheUncoveredPartAndTheOpacityWhileClipping)
{
    struct Row {
        const char* name;
        double height;
        double full;
        bool hidden;
        double fraction;
    };
    // The fraction is the current height over the full one and stops at 1: 10 / 40 is 0.25, and 60
    // / 40 counts as 1. A full height of 1 or less means there is no measurement, and then the
    // wanted state decides between 1 and 0.
    const Row rows[] = {
        {"a quarter uncovered", 10, 40, false, 0.25},
        {"all of it", 40, 40, false, 1},
        {"taller than its content", 60, 40, false, 1},
        {"not measured, wanted shown", 10, 1, false, 1},
        {"not measured, wanted hidden", 10, 0.5, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        stack(0);
        // The view starts out shown, so only a hide can begin a clip. The second request then sets
        // the state the row wants while that same clip goes on.
        disclosure->vlSetHidden(true, true);
        disclosure->vlSetHidden(row.hidden, true);
        ASSERT_TRUE(disclosure->isClipAwayActive());
        unplugPoller();
        disclosure->setFullContentSize(CGSizeMake(300, row.full));
        disclosure->setFrame(CGRectMake(0, 0, 300, row.height));
        EXPECT_DOUBLE_EQ(disclosure->visibleFraction(), row.fraction);
        disclosure->vlSetOpacity(0.7);
        EXPECT_DOUBLE_EQ(disclosure->alphaValue(), row.fraction) << "the opacity asked for gives way to the fraction";
        disclosure->endClipAway();
        // Asked for again once the clip is over, when the value reaches the view unchanged.
        disclosure->vlSetOpacity(0.7);
        EXPECT_DOUBLE_EQ(disclosure->alphaValue(), 0.7);
    }
}

TEST_F(ClipAway, AHideEndsWhenClosedOrOnItsSecondStalledFrameAndARevealOnItsFourthOrWithoutAWindow)
{
    // Room for all of it and nothing moving: the hide stalls once the hold is over.
    stack(100);
    disclosure->vlSetHidden(true, true);
    unplugPoller();
    // The steps are called by hand, so the stall count can be read after each one. With nothing
    // moving, only the hold keeps this frame from counting as stalled.
    disclosure->clipStep();
    EXPECT_EQ(disclosure->clipStallFrames(), 0) << "during the hold every frame counts as progress";
    afterTheHold();
    disclosure->clipStep();
    EXPECT_EQ(disclosure->clipStallFrames(), 1);
    EXPECT_TRUE(disclosure->isClipAwayActive());
    disclosure->clipStep();
    EXPECT_TRUE(hidesWithoutClip()) << "finished on its second stalled frame";
    EXPECT_TRUE(disclosure->isHidden());
    EXPECT_EQ(disclosure->alphaValue(), 0);

    // No room at all: closed, it ends at once.
    stack(200);
    // The block fills the whole host, so the first step after the hold finds a height of 0 and
    // finishes the hide without any stalled frames.
    disclosure->vlSetHidden(true, true);
    unplugPoller();
    afterTheHold();
    disclosure->clipStep();
    EXPECT_TRUE(disclosure->isHidden());
    EXPECT_FALSE(disclosure->isClipAwayActive());

    // A reveal with 20 of its 40 points of room stops growing: it ends on its fourth stalled frame, shown.
    stack(180);
    // Hidden without animation first, so that the animated request after it is a real change and
    // starts a reveal.
    disclosure->vlSetHidden(true, false);
    disclosure->vlSetHidden(false, true);
    ASSERT_TRUE(disclosure->isClipAwayActive());
    unplugPoller();
    afterTheHold();
    // A reveal is given more patience than a hide: three steps without growth leave it running,
    // where a hide would have finished on the second.
    for (int frame = 1; frame <= 3; ++frame) {
        disclosure->clipStep();
        EXPECT_TRUE(disclosure->isClipAwayActive()) << frame;
    }
    EXPECT_EQ(disclosure->frame().size.height, 20);
    disclosure->clipStep();
    EXPECT_FALSE(disclosure->isClipAwayActive());
    EXPECT_FALSE(disclosure->isHidden());
    EXPECT_FALSE(disclosure->clipPoller());

    // A reveal whose view left its window ends at its next step.
    stack(180);
    disclosure->vlSetHidden(true, false);
    disclosure->vlSetHidden(false, true);
    unplugPoller();
    // Taking the content view away removes the host and the disclosure with it. No wait for the
    // hold comes before the step, so the missing window ends the clip even during the hold.
    window->setContentView(nullptr);
    disclosure->clipStep();
    EXPECT_FALSE(disclosure->isClipAwayActive());
}

TEST_F(ClipAway, ThePollerStepsTheClipEachFrameAndLeavesWhenItEnds)
{
    stack(100);
    disclosure->vlSetHidden(true, true);
    const auto poller = disclosure->clipPoller();
    ASSERT_TRUE(poller);
    EXPECT_TRUE(QXAnimationDriver::driver()->isAnimatingObject(poller.get()));
    // Here the poller stays on the driver and the world's clock does the stepping, so the whole
    // path from frame to finished hide is covered with no step made by hand.
    world.advance(200ms);
    EXPECT_TRUE(disclosure->isClipAwayActive()) << "held while nothing moves";
    world.advance(200ms);
    EXPECT_TRUE(disclosure->isHidden()) << "stalled after the hold: done";
    EXPECT_FALSE(QXAnimationDriver::driver()->isAnimatingObject(poller.get()));
    EXPECT_FALSE(disclosure->clipPoller());
    EXPECT_FALSE(QXMarkupDisclosureView::isClippingDisclosure(*disclosure));

    // A poller whose disclosure is gone leaves at its next frame.
    ClipAwayPoller orphan(std::weak_ptr<QXMarkupDisclosureView> {});
    // True tells the driver that the animation is done, so a poller with no view left is dropped
    // and not called again.
    EXPECT_TRUE(orphan.animateFrame(0, false));
}

TEST_F(ClipAway, ABindingFlippedWithinAFrameTurnsTheClipKeepingItsPollerAndStart)
{
    struct Row {
        const char* name;
        const char* key;
        bool reveals;   // The model's value that asks for the content.
    };
    // The two keys read the same model value in opposite senses, and the flag says which value
    // asks for the content. The steps below can then be the same for both.
    const Row rows[] = {
        {"a shown binding", "qxShowOnKey", true},
        {"a value binding: true hides", "qxValueKey", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = std::make_shared<Shown>();
        // The model starts with the value that hides, so the binding and the hide requested below
        // agree until the test flips it.
        model->setQuietly(!row.reveals);
        stack(100, Dictionary{{row.key, "shown"}});
        vlAttachViewsToModel(*host, model);
        disclosure->vlSetHidden(true, true);
        ASSERT_TRUE(disclosure->isExiting());
        unplugPoller();
        const auto poller = disclosure->clipPoller();
        const double began = disclosure->clipBeganAt();
        // Time passes between the start of the clip and the turn, so a clip begun anew would show
        // a different start time.
        world.advance(50ms);
        disclosure->setFrame(CGRectMake(0, 100, 300, 10));   // A quarter still showing.

        model->setQuietly(row.reveals);   // Asked for again before the hide's own change was read.
        // No change was announced, so the turn can come only from the step reading the binding for
        // itself.
        disclosure->clipStep();
        EXPECT_FALSE(disclosure->desiredHidden());
        EXPECT_FALSE(disclosure->isExiting()) << "the same clip reveals now";
        EXPECT_EQ(disclosure->clipPoller(), poller);
        EXPECT_EQ(disclosure->clipBeganAt(), began);
        // The layout must count the view in again as well, or its parent would go on closing up
        // over content that is coming back.
        EXPECT_FALSE(disclosure->vlFlexLayout()->isHidden());

        // Flipped a second time to show that a clip can turn in both directions and still keep its
        // poller.
        model->setQuietly(!row.reveals);
        disclosure->clipStep();
        EXPECT_TRUE(disclosure->isExiting());
        EXPECT_EQ(disclosure->clipPoller(), poller);
        disclosure->endClipAway();
    }
}

TEST_F(ClipAway, AChangedShownBindingClipsTheContentAwayAndBackAsARequestWould)
{
    auto model = std::make_shared<Shown>();
    stack(100, Dictionary{{"qxShowOnKey", "shown"}});
    vlAttachViewsToModel(*host, model);
    // Nobody calls for a hide here; the announced change of the model alone starts the clip.
    model->set(false);
    ASSERT_TRUE(clipsAway()) << "not the unanimated first state: the gate is open";
    EXPECT_TRUE(disclosure->isExiting());
    unplugPoller();
    disclosure->setFrame(CGRectMake(0, 100, 300, 10));   // Mostly covered by now.
    // Shown again: the clip's next step reads the binding and turns.
    model->set(true);
    disclosure->clipStep();
    EXPECT_FALSE(disclosure->desiredHidden());
    EXPECT_FALSE(disclosure->isExiting());
    EXPECT_TRUE(disclosure->isClipAwayActive());
    disclosure->endClipAway();

    // A caller's own unanimated hide still settles it at once.
    disclosure->vlSetHidden(true, false);
    // The bound value still says shown, yet the direct request hides the view at once and leaves
    // no clip behind.
    EXPECT_TRUE(hidesWithoutClip());
}

TEST_F(ClipAway, AListRowReseatsTheClippingDisclosuresBelowIt)
{
    stack(0);
    auto row = std::make_shared<QXListItemView>(CGRectMake(0, 0, 300, 100));
    row->setFlipped(true);
    host->addSubview(row);
    auto sibling = makeView<QXView>("QXDrawView", {}, CGRectMake(0, 0, 300, 30));
    row->addSubview(sibling);
    row->addSubview(disclosure);
    disclosure->setFrame(CGRectMake(0, 30, 300, 40));
    disclosure->vlSetHidden(false, true);
    disclosure->beginClipAway(false);
    unplugPoller();
    // Without the hold over, the clip would keep its current height, and the place checked below
    // would not depend on the room in the row.
    afterTheHold();
    disclosure->setFullContentSize(CGSizeMake(300, 40));

    // The row's first child grew: the row tells the disclosures below it to take their places again.
    sibling->setFrame(CGRectMake(0, 0, 300, 50));
    // Given the disclosure itself, the call looks only below it and finds nothing to move, so the
    // view stays at 30.
    QXMarkupDisclosureView::reseatClippingDisclosures(*disclosure);
    EXPECT_EQ(placed().origin.y, 30) << "not the view itself";
    QXMarkupDisclosureView::reseatClippingDisclosures(*row);
    // The sibling now ends at 50, so the disclosure moves there. The row is 100 high and leaves 50
    // points, enough for the full 40.
    EXPECT_TRUE(CGRectEqualToRect(placed(), CGRectMake(0, 50, 300, 40)));
    disclosure->endClipAway();
}

TEST_F(ClipAway, TheContentIsMeasuredAndLaidOutAtTheWidthLeftInsideItsParent)
{
    build(Dictionary{{"flow", "top"}, {"insets", Dictionary{{"l", 10}, {"r", 10}}}}, Dictionary{{"margins", Dictionary{{"l", 5}, {"r", 5}}}},
        Dictionary{{"qxChildren", Value(platform::foundation::Array{Value(Dictionary{{"nsClass", Value(QXClass("QXDrawView"))},
                                     {"qxFlex", Value(Dictionary{{"sizey", 25}, {"stretch", Dictionary{{"x", 1}}}})}})})}});
    ASSERT_EQ(disclosure->subviews().size(), 1u);
    auto& child = dynamic_cast<QXView&>(*disclosure->subviews().front());
    disclosure->measureFullContent();
    EXPECT_EQ(disclosure->fullContentHeight(), 25);
    // The width comes from 300 - 10 - 10 - 5 - 5 = 270. The child has no width of its own and
    // stretches, so its frame shows the width that was handed down.
    EXPECT_EQ(child.frame().size.width, 270) << "300 less the parent's insets and its own margins";
    EXPECT_EQ(disclosure->frame().origin.y, 0) << "the view stays where it is";

    // The child is squeezed to 100 first, because the measurement before has already laid it out
    // at 270 and a relayout that did nothing would otherwise go unnoticed.
    child.vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 100, 25));
    ASSERT_EQ(child.frame().size.width, 100);
    EXPECT_EQ(disclosure->relayoutContent(), 25);
    EXPECT_EQ(child.frame().size.width, 270);
}

TEST_F(ClipAway, AClipThatUncoversContentAtANewWidthCatchesUpOnceMoreWhenItEnds)
{
    auto& mode = WindowMode::shared();
    const bool expanded = mode.windowExpanded();
    stack(0);
    auto inner = std::make_shared<Probe>(CGRectMake(0, 0, 300, 20));
    disclosure->addSubview(inner);
    int told = 0;
    QXMarkupDisclosureView::setWidthProgressListener([&](View& view) { told += &view == disclosure.get(); });
    disclosure->vlSetHidden(true, false);
    // The width changes while the content is hidden, which is what makes the coming reveal owe it
    // a catch-up.
    mode.setWindowExpanded(!expanded);

    disclosure->vlSetHidden(false, true);
    ASSERT_TRUE(disclosure->isClipAwayActive());
    unplugPoller();
    // The debt stays marked while the clip runs, because part of the content is still covered
    // then.
    EXPECT_TRUE(disclosure->catchUpWhenUncovered());
    world.runUntilIdle();
    EXPECT_EQ(told, 2) << "at the reveal and on the next turn";
    // Ending the clip clears the mark but only schedules the last telling, so the count moves from
    // 2 to 3 on the next turn and not within this call.
    disclosure->endClipAway();
    EXPECT_FALSE(disclosure->catchUpWhenUncovered());
    EXPECT_EQ(told, 2) << "not inside the clip's end";
    world.runUntilIdle();
    EXPECT_EQ(told, 3) << "once the content is uncovered";

    // Puts the shared window mode back and lets the work this sets off run out while the fixture
    // still exists.
    mode.setWindowExpanded(expanded);
    world.runUntilIdle();
}
