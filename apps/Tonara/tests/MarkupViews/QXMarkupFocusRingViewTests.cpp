// QXMarkupFocusRingViewTests: when a focus ring's glow shows (its rules in order, clicks against Tab, model keys,
// notification focus, key windows, nested rings, held key appearance, switching the effect off), how rings follow
// their source between windows and hubs, and the reveal scroll before the glow.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/ViewFocusRing.h"
#include "platform/System/testing/ProgramRun.h"

#include "FocusGlowClipView.h"
#include "FocusGlowOverlayView.h"
#include "FocusRingTesting.h"
#include "FocusRingWindowHub.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "TNQXWindow.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace focusring_testing;
using platform::appkit::FocusRingType;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}

// A row model with one Bool key.
class FocusModel : public QXModelTree {
public:
    // The getter reads the member each time the key is asked for. It captures this, so a model
    // must stay where it was made; the tests hold it by shared_ptr.
    FocusModel() { registerKey("focused", [this] { return AnyValue(m_focused); }); }
    void setFocused(bool focused)
    {
        // The value is stored before the change is announced, as a ring may read the key while
        // modelChanged() is still running.
        m_focused = focused;
        modelChanged();
    }

private:
    bool m_focused = false;
};

} // namespace

TEST(QXMarkupFocusRingView, ShowRulesDecideInTheirOrder)
{
    // arrange changes a ring that would show, and shows is the answer expected from the rule, from
    // the ring after a refresh and from the overlay alike.
    struct Row {
        const char* name;
        std::function<void(FocusScene&, QXMarkupFocusRingView&)> arrange;
        bool shows;
    };
    // Every row starts from a ring that would show: tab navigation on, the source first responder.
    const Row rows[] = {
        {"tabbed to", [](FocusScene&, QXMarkupFocusRingView&) { }, true},
        {"the effect disabled wins over a notification focus",
            [](FocusScene&, QXMarkupFocusRingView& ring) {
                // Either setting alone would decide differently: a notification focus lights a
                // ring, so a dark one proves that the disabled effect is asked first.
                ring.setFocusEffectDisabled(true);
                QXMarkupFocusRingView::setNotificationFocused(true, *ring.resolvedSource());
            },
            false},
        {"a source without a window", [](FocusScene& scene, QXMarkupFocusRingView&) { scene.source->removeFromSuperview(); }, false},
        {"a window that is not key",
            [](FocusScene& scene, QXMarkupFocusRingView&) {
                auto other = Window::create(CGRectMake(0, 0, 100, 100));
                other->makeKeyAndOrderFront();
                scene.window->resignKeyWindow();
            },
            false},
        {"an inactive application", [](FocusScene&, QXMarkupFocusRingView&) { platform::appkit::Application::shared().deactivate(); }, false},
        {"a hidden superview",
            [](FocusScene& scene, QXMarkupFocusRingView&) {
                // Moving the source under the box can cost it the first responder, so it is made
                // first responder again. The hidden box is then the only reason left for a dark
                // ring.
                auto box = View::create(CGRectMake(0, 0, 300, 200));
                scene.window->contentView()->addSubview(box);
                box->addSubview(scene.source);
                scene.window->makeFirstResponder(scene.source);
                box->setHidden(true);
            },
            false},
        {"VoiceOver running", [](FocusScene&, QXMarkupFocusRingView&) { TNVoiceOverState::shared()->active.set(true); }, false},
        {"a click turned tab navigation off", [](FocusScene&, QXMarkupFocusRingView&) { QXFocusRingTabNavigation::setActive(false); }, false},
        {"a click, with the ring drawing always",
            [](FocusScene&, QXMarkupFocusRingView& ring) {
                // Compare the row before: with Tab navigation off the ring is dark, and drawing
                // always lifts just that condition, as the source is still first responder.
                QXFocusRingTabNavigation::setActive(false);
                ring.setAlwaysDrawsFocusRing(true);
            },
            true},
        {"the first responder elsewhere",
            [](FocusScene& scene, QXMarkupFocusRingView&) {
                auto other = std::make_shared<FocusableView>(CGRectMake(200, 50, 50, 30));
                scene.window->contentView()->addSubview(other);
                scene.window->makeFirstResponder(other);
            },
            false},
        {"not following first responders",
            [](FocusScene&, QXMarkupFocusRingView& ring) { ring.setDrawsForFirstResponder(false); }, false},
        {"a notification focus without first-responder drawing",
            [](FocusScene& scene, QXMarkupFocusRingView& ring) {
                // Every other way to light the ring is closed first: no drawing for first
                // responders, no Tab navigation and no first responder. Only the notification
                // focus remains.
                ring.setDrawsForFirstResponder(false);
                QXFocusRingTabNavigation::setActive(false);
                scene.window->makeFirstResponder(nullptr);
                QXMarkupFocusRingView::setNotificationFocused(true, *scene.source);
            },
            true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new scene for each row, so that one row's views and windows do not reach the next.
        FocusScene scene;
        const auto info = infoOf(Dictionary {{"qxDrawsFocusRing", true}});
        QXMarkupFocusRingView::applyFocusRingOptions(*scene.source, *info);
        auto ring = QXMarkupFocusRingView::associatedRing(*scene.source);
        ASSERT_TRUE(ring);
        scene.window->makeFirstResponder(scene.source);
        QXFocusRingTabNavigation::setActive(true);
        ring->refreshFocus();
        // Confirms the common starting point. Some rows change state shared by the whole process,
        // such as VoiceOver or the active application, and this would catch a row that starts from
        // what another left behind.
        ASSERT_TRUE(ring->shouldShowGlow());

        row.arrange(scene, *ring);
        // The rule answers from the present state and needs no refresh; showingGlow() and the
        // overlay change only when the ring acts on that answer, so they are read after
        // refreshFocus().
        EXPECT_EQ(ring->shouldShowGlow(), row.shows);
        ring->refreshFocus();
        EXPECT_EQ(ring->showingGlow(), row.shows);
        const auto& overlay = ring->loadedGlowView();
        // The overlay may be null if no glow was ever made, so that is tested before its superview
        // and its hidden flag.
        EXPECT_EQ(overlay && overlay->superview() && !overlay->isHidden(), row.shows);
    }
}

TEST(QXMarkupFocusRingView, AClickLeavesTheRingDarkATabPressLightsIt)
{
    FocusScene scene;
    QXMarkupFocusRingView::applyFocusRingOptions(*scene.source, *infoOf(Dictionary {{"qxDrawsFocusRing", true}}));
    auto ring = QXMarkupFocusRingView::associatedRing(*scene.source);
    // Applying the options to the view turned the platform's ring off, so that the two are not
    // drawn together.
    EXPECT_EQ(platform::appkit::focusRingType(*scene.source), FocusRingType::None) << "the platform's ring is off";

    scene.window->makeFirstResponder(scene.source);   // a click
    ring->refreshFocus();
    // The source is first responder, but Tab navigation is off, and this ring was not asked to
    // draw always.
    EXPECT_FALSE(ring->showingGlow());

    QXFocusRingTabNavigation::setActive(true);   // a Tab press
    ring->refreshFocus();
    ASSERT_TRUE(ring->showingGlow());
    // Exactly one: the dark refresh before the Tab press did not start the glow.
    EXPECT_EQ(RecordingRenderers::of(*ring).count("appear"), 1u);
    EXPECT_EQ(ring->loadedGlowView()->alphaValue(), QXMarkupFocusRingView::kShownGlowAlpha);

    QXFocusRingTabNavigation::setActive(false);   // a click again
    ring->refreshFocus();
    EXPECT_FALSE(ring->showingGlow());
    // Hiding takes the overlay out of the window but keeps the view, so loadedGlowView() is still
    // valid here. The shadows are restored once for the one time the glow was shown.
    EXPECT_FALSE(ring->loadedGlowView()->superview());
    EXPECT_EQ(RecordingRenderers::of(*ring).count("restore shadows"), 1u);
}

TEST(QXMarkupFocusRingView, AModelKeyLightsTheRingWhereverTheFirstResponderIs)
{
    FocusScene scene;
    auto row = std::make_shared<QXDrawView>(CGRectMake(20, 120, 200, 30));
    scene.window->contentView()->addSubview(row);
    auto model = std::make_shared<FocusModel>();
    // The model is attached before the options name its key, and the ring observes it after the
    // refresh below.
    vlAttachViewsToModel(*row, model);
    QXMarkupFocusRingView::applyFocusRingOptions(*row,
        *infoOf(Dictionary {{"qxDrawsFocusRing", true}, {"qxFocusRingModelKey", "focused"}}));
    auto ring = QXMarkupFocusRingView::associatedRing(*row);
    ASSERT_TRUE(ring);
    ring->refreshFocus();
    EXPECT_EQ(ring->observedModel(), model);
    EXPECT_FALSE(ring->showingGlow());

    scene.window->makeFirstResponder(scene.source);   // elsewhere, and no tab navigation
    // No refreshFocus() follows: the model's own announcement has to bring the ring to evaluate
    // itself, both on and off.
    model->setFocused(true);
    EXPECT_TRUE(ring->showingGlow()) << "the model's change reached the ring";
    model->setFocused(false);
    EXPECT_FALSE(ring->showingGlow());
}

TEST(QXMarkupFocusRingView, ANotificationFocusMakesItsOwnRingAndTurningItOffHidesTheGlow)
{
    FocusScene scene;
    // Turning the focus off on a view without a ring does nothing, and above all makes no ring.
    QXMarkupFocusRingView::setNotificationFocused(false, *scene.source);
    EXPECT_FALSE(QXMarkupFocusRingView::associatedRing(*scene.source)) << "no ring is made to be off";

    QXMarkupFocusRingView::setNotificationFocused(true, *scene.source);
    auto ring = QXMarkupFocusRingView::associatedRing(*scene.source);
    ASSERT_TRUE(ring);
    // A ring made this way does not follow first responders, so ordinary keyboard focus does not
    // light it later.
    EXPECT_FALSE(ring->drawsForFirstResponder());
    // The call itself evaluates the ring, so the glow shows with no refresh in between.
    EXPECT_TRUE(ring->showingGlow());
    EXPECT_EQ(ring->hubWindow(), scene.window);

    QXMarkupFocusRingView::setNotificationFocused(false, *scene.source);
    EXPECT_FALSE(ring->showingGlow());
    EXPECT_EQ(QXMarkupFocusRingView::associatedRing(*scene.source), ring) << "the ring stays for the next focus";
}

TEST(QXMarkupFocusRingView, ANestedRingClaimsItsOwnResponder)
{
    FocusScene scene;
    auto outer = View::create(CGRectMake(10, 10, 300, 200));
    auto inner = std::make_shared<FocusableView>(CGRectMake(10, 10, 100, 30));
    auto plain = std::make_shared<FocusableView>(CGRectMake(10, 60, 100, 30));
    scene.window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    outer->addSubview(plain);
    // Both rings draw always, so Tab navigation plays no part and only the first responder's place
    // decides.
    const auto info = infoOf(Dictionary {{"qxDrawsFocusRing", true}, {"qxAlwaysDrawsFocusRing", true}});
    QXMarkupFocusRingView::applyFocusRingOptions(*outer, *info);
    QXMarkupFocusRingView::applyFocusRingOptions(*inner, *info);
    auto outerRing = QXMarkupFocusRingView::associatedRing(*outer);
    auto innerRing = QXMarkupFocusRingView::associatedRing(*inner);

    scene.window->makeFirstResponder(inner);
    // The inner view lies inside the outer ring's source as well, but the nearer ring claims it,
    // so one glow shows and not two.
    EXPECT_FALSE(outerRing->shouldShowGlow());
    EXPECT_TRUE(innerRing->shouldShowGlow());

    scene.window->makeFirstResponder(plain);
    // The outer view itself is not first responder: a view inside it is enough, as long as no ring
    // lies in between.
    EXPECT_TRUE(outerRing->shouldShowGlow()) << "a responder no ring below claims lights the outer ring";
    EXPECT_FALSE(innerRing->shouldShowGlow());
}

TEST(QXMarkupFocusRingView, AHeldKeyAppearanceKeepsTheGlowThroughFocusChanges)
{
    FocusScene scene;
    // Holding the key appearance belongs to TNQXWindow, so the source gets a window of that class;
    // the scene's own window serves as the one that takes the key status.
    auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
    auto source = std::make_shared<FocusableView>(CGRectMake(20, 20, 100, 30));
    window->contentView()->addSubview(source);
    window->makeKeyAndOrderFront();
    QXMarkupFocusRingView::applyFocusRingOptions(*source,
        *infoOf(Dictionary {{"qxDrawsFocusRing", true}, {"qxAlwaysDrawsFocusRing", true}}));
    auto ring = QXMarkupFocusRingView::associatedRing(*source);
    window->makeFirstResponder(source);
    ring->refreshFocus();
    ASSERT_TRUE(ring->showingGlow());

    // Set before the other window becomes key, so there is no moment in which the ring's window is
    // neither key nor holding.
    window->setHoldsKeyAppearance(true);   // a sheet or menu takes the key window for a moment
    scene.window->makeKeyAndOrderFront();
    ring->refreshFocus();
    EXPECT_TRUE(ring->showingGlow());

    // The other window is still key, so the same refresh that kept the glow a moment ago now takes
    // it away.
    window->setHoldsKeyAppearance(false);
    ring->refreshFocus();
    EXPECT_FALSE(ring->showingGlow());
}

TEST(QXMarkupFocusRingView, DisablingTheFocusEffectHidesAShownGlowAtOnce)
{
    FocusScene scene;
    QXMarkupFocusRingView::applyFocusRingOptions(*scene.source,
        *infoOf(Dictionary {{"qxDrawsFocusRing", true}, {"qxAlwaysDrawsFocusRing", true}}));
    auto ring = QXMarkupFocusRingView::associatedRing(*scene.source);
    scene.window->makeFirstResponder(scene.source);
    ring->refreshFocus();
    ASSERT_TRUE(ring->showingGlow());

    // These options only disable the effect. They reach the ring already associated with the
    // source, and the glow goes within the call, without a refresh.
    QXMarkupFocusRingView::applyFocusRingOptions(*scene.source, *infoOf(Dictionary {{"qxFocusEffectDisabled", true}}));
    EXPECT_TRUE(ring->focusEffectDisabled());
    EXPECT_FALSE(ring->showingGlow());
    EXPECT_FALSE(ring->loadedGlowView()->superview());

    // Markup that asks for a ring again turns the effect back on.
    QXMarkupFocusRingView::applyFocusRingOptions(*scene.source,
        *infoOf(Dictionary {{"qxDrawsFocusRing", true}, {"qxAlwaysDrawsFocusRing", true}}));
    // The flag alone is checked first, since the glow is asserted only after the refresh that
    // follows.
    EXPECT_FALSE(ring->focusEffectDisabled());
    ring->refreshFocus();
    EXPECT_TRUE(ring->showingGlow());
}

TEST(QXMarkupFocusRingView, RingsJoinAndLeaveHubsAsTheirSourceChangesWindow)
{
    FocusScene scene;
    auto ring = bindRing(*scene.source);
    // Looks up a hub without making one, so a result shows that binding the ring created it.
    auto first = FocusRingWindowHub::existingHubFor(*scene.window);
    ASSERT_TRUE(first) << "joined at once";
    EXPECT_TRUE(first->containsRing(*ring));

    auto other = Window::create(CGRectMake(0, 0, 300, 200));
    // Adding the source to another window's view also takes it out of its old superview, so a
    // single call must leave one hub and join the other.
    other->contentView()->addSubview(scene.source);
    EXPECT_FALSE(first->containsRing(*ring));
    auto second = FocusRingWindowHub::existingHubFor(*other);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->containsRing(*ring));
    EXPECT_EQ(ring->hubWindow(), other);

    scene.source->removeFromSuperview();
    EXPECT_FALSE(second->containsRing(*ring));
    // Without a window the ring belongs to no hub, though it is still bound to its source.
    EXPECT_FALSE(ring->hubWindow());

    other->contentView()->addSubview(scene.source);
    // The source is in a window again when the ring goes, so this is the ring's own leaving, not
    // one caused by the source.
    ring.reset();
    EXPECT_TRUE(second->rings().empty()) << "a ring that goes leaves its hub";
}

// A source below the visible part of a scroll view, to be tabbed to.
struct RevealScene : FocusScene {
    // The ring is bound but not refreshed, and the source is not focused yet, so nothing scrolls
    // until tab(). The source at 500...530 lies below the reach of the visible 0...100.
    RevealScene()
    {
        scroll->setDocumentView(document);
        window->contentView()->addSubview(scroll);
        document->addSubview(target);
        ring = bindRing(*target);
        ring->setAlwaysDrawsFocusRing(true);
        QXFocusRingTabNavigation::setActive(true);
    }
    // The focus arrives by Tab: the window's hub evaluates the ring.
    void tab() { window->makeFirstResponder(target); }
    CGFloat scrolledY() const { return scroll->contentView()->bounds().origin.y; }

    std::shared_ptr<platform::appkit::ScrollView> scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 200, 100));
    std::shared_ptr<View> document = View::create(CGRectMake(0, 0, 200, 1000));
    std::shared_ptr<FocusableView> target = std::make_shared<FocusableView>(CGRectMake(20, 500, 100, 30));
    std::shared_ptr<QXMarkupFocusRingView> ring;
};

// Follows one Tab press through to the glow. Animated, the focus starts a scroll and the glow
// waits for its end; with Reduce Motion the scroll and the glow are both done when tab() returns.
TEST(QXMarkupFocusRingView, TheRevealScrollsTheSourceIntoViewBeforeTheGlowShows)
{
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "Reduce Motion: at once" : "animated");
        RevealScene scene;
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, reduceMotion);
        const CGFloat before = scene.scrolledY();
        scene.tab();
        // The two states exclude each other: while the reveal runs the glow is held back, as it
        // would otherwise show at a place the source is about to leave.
        EXPECT_EQ(scene.ring->revealingScroll(), !reduceMotion);
        EXPECT_EQ(scene.ring->showingGlow(), reduceMotion);
        if (!reduceMotion) {
            EXPECT_EQ(scene.scrolledY(), before) << "not there yet";
            scene.world.advance(300ms);
        }
        // Only that it moved is checked here; the exact target is the matter of the reveal tests.
        EXPECT_NE(scene.scrolledY(), before);
        EXPECT_FALSE(scene.ring->revealingScroll());
        // No refresh is asked for: the end of the reveal itself brings up the glow.
        EXPECT_TRUE(scene.ring->showingGlow());
    }
}

TEST(QXMarkupFocusRingView, ARevealOvertakenByAFocusChangeIsIgnoredWhenItEnds)
{
    RevealScene scene;
    scene.tab();
    ASSERT_TRUE(scene.ring->revealingScroll());
    // The number marks which reveal is current. An ending reveal counts only if the number has not
    // moved on since it started.
    const int started = scene.ring->revealGeneration();

    // Both ways to show are switched off, or the refresh below would still want the glow and have
    // no cause to cancel the reveal.
    QXFocusRingTabNavigation::setActive(false);
    scene.ring->setAlwaysDrawsFocusRing(false);
    scene.ring->refreshFocus();   // the reveal is cancelled
    EXPECT_FALSE(scene.ring->revealingScroll());
    EXPECT_EQ(scene.ring->revealGeneration(), started + 1);

    scene.ring->setAlwaysDrawsFocusRing(true);   // would show, if anything asked
    // Long enough for the first reveal's animation to have ended. The ring could show again by
    // now, so a dark ring means that the old end was ignored and not that a rule forbade the glow.
    scene.world.advance(300ms);
    EXPECT_FALSE(scene.ring->showingGlow()) << "the stale reveal's end refreshed nothing";
}

// Run by the test below, in a process of its own that runs for previews.
TEST(QXMarkupFocusRingView, DISABLED_InAPreviewHost)
{
    // Stops at once if the test is started by hand without the variable, as the checks below hold
    // only in a preview.
    ASSERT_NE(std::getenv("XCODE_RUNNING_FOR_PREVIEWS"), nullptr);
    FocusScene scene;
    // An extra level between the content view and the source, so that the source's superview and
    // the content view are different views in the last check.
    auto box = View::create(CGRectMake(10, 10, 300, 200));
    scene.window->contentView()->addSubview(box);
    box->addSubview(scene.source);
    auto ring = bindRing(*scene.source);
    ring->setAlwaysDrawsFocusRing(true);
    scene.window->makeFirstResponder(scene.source);
    // Outside a preview an inactive application makes every one of these rings dark.
    platform::appkit::Application::shared().deactivate();
    EXPECT_TRUE(ring->shouldShowGlow()) << "a preview is never the active application";
    ring->refreshFocus();
    ASSERT_TRUE(ring->loadedScrollClip());
    EXPECT_EQ(ring->loadedScrollClip()->superview(), box) << "in a preview the glow goes in the source's superview";
}

TEST(QXMarkupFocusRingView, APreviewHostWaivesTheKeyWindowAndActiveApplication)
{
    // Runs this same test program again through /proc/self/exe. The variable is set for the child
    // alone, so the other tests in this process keep running as outside a preview. The filter has
    // to match the name of the test above, also after a rename, since GoogleTest by default ends
    // with status 0 when no test matches.
    const auto run = platform::system::testing::runProgram(std::filesystem::read_symlink("/proc/self/exe").string(),
        {{"--gtest_filter=QXMarkupFocusRingView.DISABLED_InAPreviewHost", "--gtest_also_run_disabled_tests"},
            {"XCODE_RUNNING_FOR_PREVIEWS=1"}});
    // The child ends with a status other than 0 when its test fails; its output is added here, as
    // the failed checks are printed only there.
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
}
