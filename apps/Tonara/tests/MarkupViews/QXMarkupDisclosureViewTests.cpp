// QXMarkupDisclosureViewTests: disclosures hidden and shown by clipping or at once, the gate that decides, a clip
// turned mid-way, deferred content, the forced full update, the published hidden state and the width catch-up.
#include "QXMarkupDisclosureView.h"

#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"

#include "MWVoiceOver.h"
#include "MarkupFlexHostFixtures.h"
#include "QXModelObject.h"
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
    bool vlUpdateCustom() override
    {
        ++updates;
        if (auto disclosure = asks.lock())
            gateDuringUpdate = disclosure->animationsAllowed();
        return QXDrawView::vlUpdateCustom();
    }
    int updates = 0;
    std::weak_ptr<QXMarkupDisclosureView> asks;
    std::optional<bool> gateDuringUpdate;
};

Dictionary content(double height = 40)
{
    return Dictionary{{"nsClass", Value(QXClass("QXDrawView"))},
        {"qxFlex", Value(Dictionary{{"sizex", 300}, {"sizey", height}})}};
}

class Disclosure : public HostLayout {
protected:
    Disclosure() { QXRegisterDisclosureView(); }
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
        window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 100, 300, 200));
        host = column(CGRectMake(0, 0, 300, 200));
        const Value flex(std::move(hostFlex));
        host->vlFlexLayout()->setStyle(QXFlexStyle::fromValue(&flex));
        window->setContentView(host);
        if (orderFront)
            window->orderFront();
        Dictionary info = std::move(extra);
        info.set("qxFlex", Value(std::move(ownFlex)));
        if (!info.contains("qxChildren"))
            info.set("qxChildren", Value(platform::foundation::Array{Value(content())}));
        disclosure = makeView<QXMarkupDisclosureView>("QXMarkupDisclosureView", std::move(info), CGRectMake(0, 0, 300, 40));
        host->addSubview(disclosure);
        disclosure->vlSetHidden(false, false);
    }

    bool clipsAway() const
    {
        return disclosure->isClipAwayActive() && disclosure->clipPoller()
            && QXMarkupDisclosureView::isClippingDisclosure(*disclosure);
    }
    // Hidden, or fading out through the runtime's own hide: no clip of its own.
    bool hidesWithoutClip() const
    {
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

    disclosure->endClipAway();
    EXPECT_TRUE(hidesWithoutClip());
    EXPECT_TRUE(disclosure->isHidden()) << "an exiting clip ends hidden";

    disclosure->vlSetHidden(false, true);
    ASSERT_TRUE(clipsAway());
    EXPECT_FALSE(disclosure->isExiting());
    EXPECT_FALSE(disclosure->isHidden()) << "a reveal shows the view at once, uncovered by steps";
    EXPECT_GT(disclosure->fullContentHeight(), 1);
    disclosure->endClipAway();
    EXPECT_FALSE(disclosure->isHidden());
    EXPECT_FALSE(disclosure->clipPoller());
}

TEST_F(Disclosure, AHideClipsOnlyWhileEveryGateIsOpen)
{
    struct Row {
        const char* name;
        std::function<void(Disclosure&)> close;
        std::function<void(Disclosure&)> reopen;
        bool animated = true;
        bool clips = false;
    };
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
        EXPECT_TRUE(disclosure->vlInfo()->hasKey("qxChildren")) << "the markup's own info is kept";

        disclosure->vlSetHidden(true, false);
        EXPECT_EQ(disclosure->subviews().size(), eager ? 1u : 0u) << "hiding builds nothing";
        disclosure->vlSetHidden(false, false);
        EXPECT_FALSE(disclosure->contentDeferred());
        EXPECT_EQ(disclosure->subviews().size(), 1u);
        disclosure->vlSetHidden(true, false);
        disclosure->vlSetHidden(false, false);
        EXPECT_EQ(disclosure->subviews().size(), 1u) << "built once";
    }
    ASSERT_TRUE(defaults->removeObject(QXMarkupDisclosureView::kEagerContentDefault).ok());
    QXMarkupDisclosureView::setEagerContentForTesting(std::nullopt);
}

TEST_F(Disclosure, AVisibleDisclosureWithAModelBuildsItsDeferredContentOnUpdateAndBindsIt)
{
    QXMarkupDisclosureView::setEagerContentForTesting(false);
    disclosure = makeView<QXMarkupDisclosureView>("QXMarkupDisclosureView",
        Dictionary{{"qxDeferContent", true}, {"qxChildren", Value(platform::foundation::Array{Value(content())})}});
    ASSERT_TRUE(disclosure->contentDeferred());
    EXPECT_FALSE(disclosure->vlUpdateCustom()) << "no model: nothing to build for";
    EXPECT_TRUE(disclosure->contentDeferred());

    auto model = std::make_shared<QXModelObject>();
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
    EXPECT_EQ(disclosure->contentHeightForWidth(300), 1);
    EXPECT_EQ(disclosure->contentWidthForHeight(40), 1);
    EXPECT_TRUE(disclosure->hitTest(CGPointMake(10, 10)));
    disclosure->vlSetHidden(true, true);
    ASSERT_TRUE(disclosure->isClipAwayActive());
    EXPECT_FALSE(disclosure->hitTest(CGPointMake(10, 10)));
    EXPECT_TRUE(disclosure->vlIsLeaf());
    disclosure->setFullContentSize(CGSizeMake(0.5, 0));
    EXPECT_EQ(disclosure->contentHeightForWidth(300), 1);
    EXPECT_EQ(disclosure->contentWidthForHeight(40), 1);
    disclosure->setFullContentSize(CGSizeMake(120, 64));
    EXPECT_EQ(disclosure->contentHeightForWidth(10), 64);
    EXPECT_EQ(disclosure->contentWidthForHeight(10), 120);
}

TEST_F(Disclosure, TheHiddenStateIsPublishedOncePerChange)
{
    build();
    std::vector<bool> heard;
    QXMarkupDisclosureView::setHiddenStateListener([&](QXMarkupDisclosureView& view) {
        heard.push_back(*view.pushedHidden());
    });
    disclosure->vlSetHidden(true, true);
    disclosure->vlSetHidden(true, true);
    disclosure->endClipAway();
    EXPECT_EQ(heard, std::vector<bool>{true}) << "hidden from the start of the clip; its end changes nothing";
    disclosure->vlSetHidden(false, false);
    disclosure->vlSetHidden(false, false);
    disclosure->vlSetHidden(true, false);
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true}));
}

TEST_F(Disclosure, UncoveredAfterTheMainWindowsWidthChangedItCatchesUpNowAndOnTheNextTurn)
{
    auto& mode = WindowMode::shared();
    const bool expanded = mode.windowExpanded();
    for (const bool widthChanged : {false, true}) {
        SCOPED_TRACE(widthChanged ? "width changed" : "same width");
        build();
        auto inner = std::make_shared<Probe>(CGRectMake(0, 0, 300, 20));
        disclosure->addSubview(inner);
        int told = 0;
        QXMarkupDisclosureView::setWidthProgressListener([&](View& view) { told += &view == inner.get(); });
        disclosure->vlSetHidden(true, false);
        ASSERT_TRUE(disclosure->hiddenAtWidthChange());
        if (widthChanged)
            mode.setWindowExpanded(!mode.windowExpanded());
        const int relayouts = disclosure->contentRelayouts();
        disclosure->vlSetHidden(false, false);
        EXPECT_FALSE(disclosure->hiddenAtWidthChange());
        EXPECT_EQ(disclosure->contentRelayouts(), relayouts + 1);
        EXPECT_EQ(disclosure->catchUpWhenUncovered(), widthChanged);
        EXPECT_EQ(told, widthChanged ? 1 : 0);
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
