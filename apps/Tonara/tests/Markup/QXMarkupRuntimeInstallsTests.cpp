// QXMarkupRuntimeInstallsTests: which builders install the view behaviours their keys need, and the installers themselves.
#include "QXMarkupModifierRuntime.h"

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkup.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"

using namespace markup_testing;

namespace {

// Three outcomes are enough, because installing the focus-ring hooks brings the modifier run time
// with it.
enum class Installs { Nothing, ModifierRuntime, FocusRingHooks };

// Gives each outcome words, so that a failing row reads as text and not as a number.
const char* installsText(Installs installs)
{
    // There is no default case, which lets the compiler warn when a new outcome has no text here.
    switch (installs) {
    case Installs::Nothing:
        return "nothing";
    case Installs::ModifierRuntime:
        return "the modifier run time";
    case Installs::FocusRingHooks:
        return "the focus-ring hooks";
    }
    // Reached just by a value outside the enumerators, and needed so that each path returns
    // something.
    return "?";
}

// What running `build` from a clean process state installed, read from the two counts.
Installs installedBy(const std::function<void()>& build)
{
    // An installer does its work once per process, so without this reset a builder that runs after
    // another would show no change in the counts.
    resetMarkupRuntimeInstallsForTesting();
    // Counts are read before and after, and the difference is what the build itself added.
    const int modifierBefore = markupModifierRuntimeInstallCount();
    const int focusBefore = focusRingHooksInstallCount();
    build();
    const int modifier = markupModifierRuntimeInstallCount() - modifierBefore;
    const int focus = focusRingHooksInstallCount() - focusBefore;
    // Hooks are reported when the run time went in too: added counts of 1 and 1 give
    // FocusRingHooks. With 1 and 0 the result is Nothing, so a row that expects the hooks fails.
    if (focus > 0)
        return modifier > 0 ? Installs::FocusRingHooks : Installs::Nothing;
    return modifier > 0 ? Installs::ModifierRuntime : Installs::Nothing;
}

// Turns a fixed list into a content block for the builders that take one.
QXMarkupContent yielding(std::vector<QXMarkupNode> nodes)
{
    // Captured by copy, since the parameter is gone by the time a builder runs the block.
    return [nodes] { return nodes; };
}

} // namespace

// Each row runs one builder, or a chain of them, from a clean state. A chain expected to install
// nothing proves that for each of its links, because the counts cover the whole chain.
TEST(QXMarkupRuntimeInstalls, EachBuilderInstallsWhatItsKeysNeed)
{
    // The rows capture this by reference. Builders return new nodes, so no row can change what a
    // later one starts from.
    const QXMarkupNode node = parentWithFlex(dict({{"sizex", cg(10)}}));
    // The ring key sits on a child, which gives the row about moving a focus ring up something to
    // move.
    const QXMarkupNode ringedInside = QXMarkupNode{{}, {leaf({{"qxDrawsFocusRing", true}})}, "row"};
    const QXMarkupColor colour = QXMarkupColor::hex(0x202020FF);
    // Carries a class and a font size, which the button rows adopt as the button itself. The plain
    // node above has neither and is wrapped instead.
    const QXMarkupNode symbolLike = leaf({{"nsClass", cls("QXDrawView")}, {"qxFontSize", cg(13)}}, "symbol");
    struct Row {
        const char* name;
        // Held as a function so that the builder runs inside installedBy, after the reset. A node
        // built directly in the table would have installed its needs before the counts are read.
        std::function<void()> build;
        Installs installs;
    };
    // Rows come in contrasting pairs where a condition decides. Focus rings and buttons need the
    // hooks, but not on a node whose focus effect is disabled. A pop-up menu needs the run time,
    // and the hooks as well once it has a focus ring. Similar names can differ too: an appear
    // action needs the run time, whereas press and double-click actions install nothing. A new
    // builder needs a row here with the behaviour its keys rely on.
    const Row rows[] = {
        // Nodes, stacks, layout and padding.
        {"attribute", [&] { (void)node.attribute("qxTitle", "x"); }, Installs::Nothing},
        {"stack", [&] { (void)QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {node}); }, Installs::Nothing},
        {"vstack", [&] { (void)QXMarkupNode::vstack({node}); }, Installs::Nothing},
        {"reduced block", [&] { (void)QXMarkupNode::vstackBlock(yielding({node, node})); }, Installs::Nothing},
        {"zstack", [&] { (void)QXMarkupNode::zstack(QXMarkupAlignment::centre(), yielding({node})); }, Installs::Nothing},
        {"keyed", [&] { (void)QXMarkupNode::keyed("qxTitle", "x", yielding({node})); }, Installs::Nothing},
        {"frame host", [&] { (void)QXMarkupNode::frameHost(10, 10, false, {node}); }, Installs::Nothing},
        {"anchored and aligned", [&] { (void)QXMarkupNode::alignEach({node.anchored()}, "x", 1); }, Installs::Nothing},
        {"sizing", [&] {
            (void)node.grow(1).size(1, 2).stretch(QXMarkupAxis::x).hug(QXMarkupAxis::y).fitContent(true, false);
        }, Installs::Nothing},
        {"minimum sizes, flow, offset and anchor", [&] {
            (void)node.minWidth(1).minHeight(1).minWidthFitsContent().flexFlow("left").flexOffset(1, 1).flexAnchor(
                QXMarkupAnchor::Center).customLayout(true);
        }, Installs::Nothing},
        {"background layer", [&] { (void)node.backgroundLayer(QXMarkupNode::ownLayoutKeys()); }, Installs::Nothing},
        {"padding", [&] { (void)node.padding(1, 2, 3, 4, 0, 0).paddingUniform(2).paddingLeading(3); }, Installs::Nothing},
        {"wrapped and framed", [&] {
            (void)node.wrapped(QXClass("QXDrawView"), "w", {}).frame(QXMarkupAlignment::centre());
            (void)QXMarkupNode::wrappedContent(QXClass("QXDrawView"), "w", {}, yielding({node}));
        }, Installs::Nothing},
        {"hosted markup value", [&] { (void)QXMarkup::hostedContent(node); }, Installs::Nothing},
        {"accessibility title of a list", [&] { (void)node.listAwareAccessibilityTitle("x"); }, Installs::Nothing},
        {"key equivalent", [&] { (void)node.keyEquivalent("b", 0); }, Installs::ModifierRuntime},
        {"disappear action", [&] { (void)node.onDisappear({}); }, Installs::ModifierRuntime},
        {"selectable background and content insets", [&] {
            (void)node.selectableBackground(colour, std::nullopt, 4).addContentInsets(1, 1, 1, 1);
        }, Installs::Nothing},

        // Small builders and backgrounds.
        {"drawing node", [] { (void)QXMarkupNode::drawView(); }, Installs::Nothing},
        {"spacer", [] { (void)QXMarkupNode::spacer(); }, Installs::ModifierRuntime},
        {"rule", [&] { (void)QXMarkupNode::backgroundColor(colour, 1); }, Installs::Nothing},
        {"overlay", [&] { (void)QXMarkupNode::overlay(false, node, yielding({})); }, Installs::ModifierRuntime},
        {"overlay layer", [&] { (void)QXMarkupNode::overlayLayer(node, false); }, Installs::Nothing},
        {"host container", [&] { (void)QXMarkupNode::hostContainer(QXClass("QXDrawView"), "popover", {}, node); },
            Installs::Nothing},
        {"face row", [&] { (void)QXMarkupNode::hstack(yielding({node})); }, Installs::Nothing},
        {"single root", [&] { (void)QXMarkupNode::singleRoot({node, node}); }, Installs::Nothing},
        {"inline markup and rounded background", [&] {
            (void)node.attribute("qxForePainter", dict({})).inlineMarkup().roundedBackground(4);
        }, Installs::Nothing},
        {"view and row background", [&] { (void)node.rowBackground(yielding({QXMarkupNode::view()})); },
            Installs::Nothing},

        // Behaviour keys.
        {"tab stop", [&] { (void)node.tabStop(true); }, Installs::Nothing},
        {"focusable", [&] { (void)node.focusable(true, false, std::nullopt, false); }, Installs::FocusRingHooks},
        {"focus ring made focusable", [&] { (void)node.focusRing(true, false, std::nullopt, false); },
            Installs::FocusRingHooks},
        {"focus ring moved up", [&] { (void)ringedInside.focusRing(true, false, std::nullopt, false); },
            Installs::FocusRingHooks},
        {"focus ring on a node whose focus effect is disabled",
            [&] { (void)node.attribute("qxFocusEffectDisabled", true).focusRing(true, false, std::nullopt, false); },
            Installs::Nothing},
        {"focus-ring options", [&] { (void)node.focusRingOptions(true, "k", true); }, Installs::Nothing},
        {"show on key", [&] { (void)node.showOnKey("k"); }, Installs::ModifierRuntime},
        {"hide on key", [&] { (void)node.hideOnKey("k"); }, Installs::ModifierRuntime},
        {"accessibility element, role and title", [&] {
            (void)node.accessibilityElement(QXMarkupAccessibilityChildren::Combine).accessibilityRole("r").accessibilityTitle("t");
        }, Installs::Nothing},
        {"clip shape", [&] { (void)node.clipShape(QXMarkupPainter::plain()); }, Installs::Nothing},
        {"resizable", [&] { (void)node.resizable(QXMarkupAxis::y); }, Installs::Nothing},
        {"detents", [&] { (void)node.detents({0, 1}); }, Installs::Nothing},
        {"compact slot", [&] { (void)node.compactExpandingSlot(48, 100); }, Installs::Nothing},
        {"face model", [&] { (void)QXMarkupNode::faceModelKeyPath("symbolBrowser", yielding({node})); },
            Installs::Nothing},
        {"compact content", [&] { (void)node.compactContent(); }, Installs::ModifierRuntime},

        // Conditional content and presentations.
        {"if active", [&] { (void)node.ifActive("k"); }, Installs::ModifierRuntime},
        {"presentation content", [&] { (void)node.presentationContent({node}); }, Installs::Nothing},
        {"sheet", [&] { (void)QXMarkupNode::sheet("k", std::nullopt, yielding({node})); }, Installs::Nothing},
        {"value key", [&] { (void)node.valueKey("k"); }, Installs::Nothing},

        // Buttons and actions.
        {"button adopting a symbol", [&] { (void)symbolLike.button(nullptr); }, Installs::FocusRingHooks},
        {"button adopting a node whose focus effect is disabled",
            [&] { (void)symbolLike.attribute("qxFocusEffectDisabled", true).button(nullptr); }, Installs::Nothing},
        {"button wrapping its content", [&] { (void)node.button(nullptr); }, Installs::FocusRingHooks},
        {"double-click area", [&] { (void)node.actionButton(nullptr); }, Installs::ModifierRuntime},
        {"press and double-click actions", [&] { (void)node.onPress(nullptr).onDoubleClick(nullptr); },
            Installs::Nothing},
        {"appear action", [&] { (void)node.onAppear(nullptr); }, Installs::ModifierRuntime},
        {"key-equivalent button", [] { (void)QXMarkupNode::keyEquivalentButton(nullptr, "w", 0); },
            Installs::FocusRingHooks},

        // Symbols, value controls and pop-up menus.
        {"symbol", [] { (void)QXMarkupNode::symbol("star", {}); }, Installs::Nothing},
        {"filled when on", [&] { (void)symbolLike.filledWhenOn("k", 4, 0.6); }, Installs::Nothing},
        {"key-equivalent glyphs", [] { (void)QXMarkupNode::keyEquivalentGlyphs("k"); }, Installs::ModifierRuntime},
        {"chevron row", [&] { (void)QXMarkupNode::popupChevronRow(true, "chevron.down", false, yielding({node})); },
            Installs::Nothing},
        {"segmented control", [&] { (void)QXMarkupNode::segmentedControl("k", false, yielding({node}), 22); },
            Installs::Nothing},
        {"knob size and dragger", [&] { (void)node.knobSize(20, 12).dragger(QXClass("TNQXListDragger")); },
            Installs::Nothing},
        {"pop-up menu", [&] { (void)node.popupMenu(false, false, std::nullopt, std::nullopt, false, nullptr, nullptr); },
            Installs::ModifierRuntime},
        {"pop-up menu with a focus ring",
            [&] { (void)node.popupMenu(false, true, std::nullopt, std::nullopt, false, nullptr, nullptr); },
            Installs::FocusRingHooks},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing the words makes a failure say, for instance, "nothing" against "the modifier
        // run time". Since installedBy resets first, the rows do not depend on their order.
        EXPECT_STREQ(installsText(installedBy(row.build)), installsText(row.installs));
    }
}

// Covers both ways to the full set: run time first and hooks after, or the hooks alone, which must
// bring the run time themselves.
TEST(QXMarkupRuntimeInstalls, EachInstallerWorksOnceAndTheHooksStandOnTheRunTime)
{
    // The counts belong to the process, and a test run earlier may already have raised them.
    resetMarkupRuntimeInstallsForTesting();
    installMarkupModifierRuntime();
    // The repeated call must leave the count at 1, because builders ask for the run time each time
    // they write a key that needs it.
    installMarkupModifierRuntime();
    EXPECT_EQ(markupModifierRuntimeInstallCount(), 1);
    EXPECT_FALSE(focusRingHooksInstalled()) << "the run time alone brings no focus rings";

    // The run time is already in at this point, so these two calls should raise the hooks' count
    // to 1 and leave the other count alone.
    installFocusRingHooks();
    installFocusRingHooks();
    EXPECT_EQ(focusRingHooksInstallCount(), 1);
    EXPECT_EQ(markupModifierRuntimeInstallCount(), 1) << "a run time already in is not installed again";

    // Goes back to a clean state, so that the hooks now start without the run time. Without this
    // step the count of 1 below could come from the calls above.
    resetMarkupRuntimeInstallsForTesting();
    installFocusRingHooks();
    EXPECT_EQ(focusRingHooksInstallCount(), 1);
    EXPECT_EQ(markupModifierRuntimeInstallCount(), 1) << "the hooks install the run time first";
}

// Installers must run on the main thread and end the process elsewhere. The suite name ends in
// DeathTest, which makes GoogleTest run it ahead of the ordinary suites, before they can start
// threads.
TEST(QXMarkupRuntimeInstallsDeathTest, InstallersStopOffTheMainThread)
{
    // In this style the child process starts the test program anew and runs just this test,
    // instead of going on from a bare fork. That matters here because the statement under test
    // starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Takes both installers through one check by way of plain function pointers, so neither can
    // lose its thread check unnoticed.
    for (void (*install)() : {&installMarkupModifierRuntime, &installFocusRingHooks}) {
        // The join keeps the child waiting until the installer has ended the process. If the
        // installer returned instead, the statement would finish and the expectation fail. The
        // text must appear in the child's error output. The death happens in the child, so this
        // process keeps its own install state.
        EXPECT_DEATH(std::thread(install).join(), "off the main thread");
    }
}
