// TNQXPopupMenuHostViewTests: the keys the host reads, the clicks and keys that open its menu (and those that don't),
// the model key told while the menu is open, and the key equivalents it takes while the menu is closed.
#include "TNQXPopupMenuHostView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"

#include "MarkupInfoValues.h"
#include "PopupMenuTesting.h"
#include "QXBuilderAction.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode.h"
#include "QXWindowLockShake.h"
#include "TNQXLabelView.h"

using namespace popup_testing;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::menuPopUps;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Builds a key-down that is not a repeat. The same text goes in as the characters with and without
// modifiers, so a Shift key has to be given its shifted text by the caller, as "Z" below.
Event key(uint16_t code, platform::appkit::EventModifierFlags flags = 0, std::string characters = {}, uint32_t window = 0)
{
    return Event::keyEvent(EventType::KeyDown, {}, flags, 0, window, characters, characters, false, code);
}

// A text view being edited, as the field editor is.
class EditedText : public platform::appkit::TextView {
public:
    using TextView::TextView;
    // Without this, makeFirstResponder could refuse the view and the row with a text view in front
    // would not test what it says.
    bool acceptsFirstResponder() const override { return true; }
};

// A host in a window, on a model, with its menu keys and a click action of its base.
struct Host {
    // Passing a null content leaves the qxMenuContent key out altogether, which is how a host
    // without a menu is made.
    explicit Host(Dictionary info, std::shared_ptr<QXMenuContent> content = contentWith({{"Speakers"}}))
    {
        window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
        view = std::make_shared<TNQXPopupMenuHostView>(CGRectMake(10, 10, 240, 20));
        if (content)
            info.set(Value("qxMenuContent"), Value(content));
        // Counts the clicks that get as far as the base's own action. When the host opens its menu
        // instead, the count has to stay at 0.
        info.set(Value("qxBuilderAction"), Value(QXBuilderAction::initWithBlock([this] { ++baseClicks; })));
        EXPECT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(info))).ok());
        view->vlHelper().setModel(model);
        // The view enters the window last, with its info and model already in place. Entering a
        // window is one of the conditions for the key equivalent monitor, so it exists as soon as
        // this constructor is done.
        window->contentView()->addSubview(view);
    }

    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<TNQXPopupMenuHostView> view;
    std::shared_ptr<RowModel> model = std::make_shared<RowModel>();
    int baseClicks = 0;
};

} // namespace

TEST(TNQXPopupMenuHostView, ReadsItsMenuKeysWithTheirDefaults)
{
    PopupWorld world;
    // The renderer finds view classes by registration, so both the host and the label inside it
    // have to be known before the markup is built.
    TNQXPopupMenuHostView::registerClasses();
    TNQXRegisterLabelViews();
    auto face = QXMarkupLabel::label("Output");
    // Each argument differs from the default that the second half of the test expects, so a key
    // that is lost on the way shows up as a default value.
    const QXMarkupNode node = face.popupMenu(false, false, CGPoint {5, 3}, std::string("isPresented"), true, nullptr,
        [] { return std::shared_ptr<MenuItemConvertible>(); });
    auto made = QXBuilderRenderer::viewFromMarkup(Value(node.compileInfo()));
    ASSERT_TRUE(made.ok()) << made.error().message;
    auto host = std::dynamic_pointer_cast<TNQXPopupMenuHostView>(*made);
    ASSERT_NE(host, nullptr);
    // The builder above returns no item, yet a content is there: the content wraps the builder and
    // does not depend on what it yields.
    EXPECT_NE(host->menuContent(), nullptr);
    EXPECT_FALSE(host->pullsDown());
    // The host does not receive the {5, 3} given in the markup as it stands. The markup step
    // changes it, and the host then reports the offset it was handed.
    EXPECT_EQ(host->pointOffset().x, -11);
    EXPECT_EQ(host->pointOffset().y, -9);
    EXPECT_TRUE(host->registerKeyEquivalents());
    EXPECT_EQ(host->presentedKey(), "isPresented");
    EXPECT_EQ(host->accessibilityRole(), platform::appkit::kAccessibilityPopUpButtonRole);

    struct Row {
        const char* name;
        Dictionary info;
    };
    // A value of the wrong kind has to behave exactly like a missing one. The integer 0 for
    // qxPullsDown is not taken as false, so the default of true stays, and "yes" does not switch
    // the key equivalents on.
    const Row rows[] = {
        {"nothing given", {}},
        {"values of other kinds", {{"qxMenuContent", "menu"}, {"qxPullsDown", markupInteger(0)}, {"qxPopupMenuOffset", "5,3"},
                                      {"qxRegisterKeyEquivalents", "yes"}, {"qxPopupMenuPresentedKey", true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto plain = std::make_shared<TNQXPopupMenuHostView>();
        ASSERT_TRUE(plain->vlSetInfo(QXInfo::infoWithDictionary(Value(row.info))).ok());
        EXPECT_EQ(plain->menuContent(), nullptr);
        EXPECT_TRUE(plain->pullsDown());
        EXPECT_EQ(plain->pointOffset().x, 0);
        EXPECT_EQ(plain->pointOffset().y, 0);
        EXPECT_FALSE(plain->registerKeyEquivalents());
        EXPECT_EQ(plain->presentedKey(), std::nullopt);
    }
}

TEST(TNQXPopupMenuHostView, OpensOnClicksAndOnReturnOrEnterWithoutModifiers)
{
    // The last two fields are expectations: whether a menu pops up, and how often the window
    // shakes to show that it is locked.
    struct Row {
        const char* name;
        std::function<void(Host&)> act;
        bool enabled;
        bool locked;
        bool opens;
        int shakes;
    };
    // Mouse clicks respect both states: locked shakes without opening, disabled does nothing.
    // performClick ignores both and opens in any case. For keys, Shift and Command stop Return
    // from opening, while the numeric pad flag that comes with keypad Enter does not count as a
    // modifier.
    const Row rows[] = {
        {"a click", [](Host& host) { host.view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, 0, 1, 1)); },
            true, false, true, 0},
        {"a click, locked", [](Host& host) { host.view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, 0, 1, 1)); },
            true, true, false, 1},
        {"a click, disabled", [](Host& host) { host.view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, 0, 1, 1)); },
            false, false, false, 0},
        {"performClick, disabled and locked", [](Host& host) { host.view->performClick(nullptr); }, false, true, true, 0},
        {"Return", [](Host& host) { host.view->keyDown(key(36)); }, true, false, true, 0},
        {"keypad Enter", [](Host& host) { host.view->keyDown(key(76, platform::appkit::kEventModifierFlagNumericPad)); },
            true, false, true, 0},
        {"Shift-Return", [](Host& host) { host.view->keyDown(key(36, platform::appkit::kEventModifierFlagShift)); }, true,
            false, false, 0},
        {"Command-Return", [](Host& host) { host.view->keyDown(key(36, platform::appkit::kEventModifierFlagCommand)); }, true,
            false, false, 0},
        {"Space, through the base", [](Host& host) { host.view->keyDown(key(49, 0, " ")); }, true, false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopupWorld world;
        Host host(Dictionary {});
        host.view->setEnabled(row.enabled);
        host.view->vlHelper().setLocked(row.locked);
        Seen seen;
        // This has to be arranged before the action, because the menu is opened and closed again
        // before the action returns.
        closeWhenShown(&seen);
        row.act(host);
        EXPECT_EQ(menuPopUps().size(), row.opens ? 1u : 0u);
        EXPECT_EQ(lockShakeCount(*host.window), row.shakes);
        // Zero in every row: an open menu replaces the base's click, and a locked or disabled host
        // must not fall back to it.
        EXPECT_EQ(host.baseClicks, 0);
        if (row.opens) {
            // At least as wide as the button, pulled down below it by default.
            EXPECT_EQ(seen.menu->minimumWidth(), 240);
            EXPECT_EQ(menuPopUps()[0].location.y, -4);
            EXPECT_NE(host.view->menuDSLDelegate(), nullptr);
        }
    }
}

TEST(TNQXPopupMenuHostView, WithoutAContentIsItsBase)
{
    PopupWorld world;
    // The flag for key equivalents is set on purpose, to show that it installs no monitor when
    // there is no content to ask.
    Host host(Dictionary {{"qxRegisterKeyEquivalents", true}}, nullptr);
    host.view->performClick(nullptr);
    host.view->keyDown(key(36));
    host.view->keyDown(key(49, 0, " "));
    // One click comes from performClick and one from Space. Return adds none, since opening on
    // Return belongs to the menu and the base does not treat it as a click.
    EXPECT_EQ(host.baseClicks, 2);
    EXPECT_TRUE(menuPopUps().empty());
    EXPECT_FALSE(host.view->hasKeyEquivalentMonitor());
}

TEST(TNQXPopupMenuHostView, WritesThePresentedKeyOnlyWhenItDiffers)
{
    // held is what the model contains beforehand, with nullopt for no value, and writes lists the
    // values the host is expected to store, in order.
    struct Row {
        const char* name;
        std::optional<bool> held;
        bool presented;
        std::vector<bool> writes;
    };
    // A missing value is treated as false, so closing writes nothing over it and opening writes
    // true. A value that already matches is left alone, which avoids needless change notices to
    // whatever observes the model.
    const Row rows[] = {
        {"absent, opening", std::nullopt, true, {true}},
        {"absent, closing", std::nullopt, false, {}},
        {"false, opening", false, true, {true}},
        {"false, closing", false, false, {}},
        {"true, opening", true, true, {}},
        {"true, closing", true, false, {false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopupWorld world;
        Host host(Dictionary {{"qxPopupMenuPresentedKey", "isOpen"}});
        host.model->isOpen = row.held;
        // Called directly, so the rule is tested for each starting value without opening a menu.
        host.view->reflectPresented(row.presented);
        EXPECT_EQ(host.model->writes, row.writes);
        EXPECT_EQ(host.model->changes, int(row.writes.size()));
        // Each write comes with exactly one change and one commit, and a skipped write must
        // produce neither.
        EXPECT_EQ(host.model->commits, int(row.writes.size()));
    }
}

TEST(TNQXPopupMenuHostView, MirrorsTheOpenMenuIntoThePresentedKey)
{
    PopupWorld world;
    Host host(Dictionary {{"qxPopupMenuPresentedKey", "isOpen"}});
    std::optional<bool> whileOpen;
    // The value is captured while the menu is showing, because by the time performClick returns it
    // has been set back to false.
    closeWhenShown(nullptr, [&] { whileOpen = host.model->isOpen; });
    host.view->performClick(nullptr);
    EXPECT_EQ(whileOpen, true);
    EXPECT_EQ(host.model->writes, (std::vector<bool> {true, false}));
    // Opening and closing are committed separately. A single commit at the end would hide the open
    // state from the model.
    EXPECT_EQ(host.model->commits, 2);
}

TEST(TNQXPopupMenuHostView, TakesTheMenusCommandKeysWhileItIsClosed)
{
    // taken says whether the monitor consumed the event, and handlerAsks how often the content's
    // own key handler was consulted.
    struct Row {
        const char* name;
        std::function<void(Host&)> arrange;
        Event event;
        bool taken;
        int handlerAsks;
    };
    const auto command = platform::appkit::kEventModifierFlagCommand;
    // The menu's items are tried first and the handler is asked only when none matches, so
    // Command-K leaves it at 0 and Command-J gives 1. Command-Z is turned away before either is
    // tried, although the menu below has an Undo item with that very key. A disabled host and a
    // focused text view turn away even Command-K.
    const Row rows[] = {
        {"Command-K, in the menu", [](Host&) {}, key(40, command, "k"), true, 0},
        {"Command-J, not in it: the handler answers", [](Host&) {}, key(38, command, "j"), true, 1},
        {"K without Command", [](Host&) {}, key(40, 0, "k"), false, 0},
        {"Command-Z, even in the menu", [](Host&) {}, key(6, command, "z"), false, 0},
        {"Command-Shift-Z", [](Host&) {}, key(6, command | platform::appkit::kEventModifierFlagShift, "Z"), false, 0},
        {"a disabled host", [](Host& host) { host.view->setEnabled(false); }, key(40, command, "k"), false, 0},
        {"a text view in front",
            [](Host& host) {
                auto text = std::make_shared<EditedText>(CGRectMake(0, 50, 100, 20));
                // The text view has to be in the window before it can become its first responder.
                host.window->contentView()->addSubview(text);
                host.window->makeFirstResponder(text);
            },
            key(40, command, "k"), false, 0},
    };
    // Taken by copy, because the window number is written into the row's event further down.
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        int builds = 0;
        int asks = 0;
        int runs = 0;
        // After the counts: the world's end runs what the last press queued, which counts.
        PopupWorld world;
        auto content = QXMenuContent::create(
            [&builds, &runs]() -> std::shared_ptr<MenuItemConvertible> {
                // Counts how often the menu is built, which shows whether a press got as far as
                // the menu at all.
                ++builds;
                MenuItem find("Find", [&runs]() -> platform::concurrency::Async<void> {
                    ++runs;
                    co_return;
                });
                find.keyEquivalent("⌘K");
                MenuItem undo("Undo", nothing);
                undo.keyEquivalent("⌘Z");
                return std::const_pointer_cast<MenuView>(MenuGroup::build({find.id("find").view(), undo.id("undo").view()}));
            },
            [&asks](const Event&) {
                // Answering true claims the key, so a press that reaches the handler counts as
                // taken.
                ++asks;
                return true;
            });
        Host host(Dictionary {{"qxRegisterKeyEquivalents", true}}, content);
        ASSERT_TRUE(host.view->hasKeyEquivalentMonitor());
        // The monitor already exists here, so a host that is disabled or loses focus now must be
        // noticed when the key is pressed, not when the monitor was installed.
        row.arrange(host);
        // The events in the table were made before any window existed and still carry window
        // number 0.
        row.event.windowNumber = host.window->windowNumber();
        // Through the application's local monitors, as every key-down goes.
        const bool taken = !Event::passLocalMonitors(row.event);
        // The item's action is asynchronous, so runs is read only after the queued work is done.
        world.menus.world.runUntilIdle();
        EXPECT_EQ(taken, row.taken);
        EXPECT_EQ(asks, row.handlerAsks);
        // The item runs only when the menu itself took the key: once for Command-K, not at all for
        // Command-J, which the handler took.
        EXPECT_EQ(runs, row.taken && row.handlerAsks == 0 ? 1 : 0);
        EXPECT_TRUE(menuPopUps().empty());
        // A fresh menu for every Command press that got as far as the menu.
        const int before = builds;
        (void)Event::passLocalMonitors(row.event);
        // A second Command-K or Command-J builds the menu exactly once more, so no earlier menu is
        // reused. A press refused early is expected to build nothing.
        EXPECT_EQ(builds - before, builds > 0 ? 1 : 0);
    }
}

TEST(TNQXPopupMenuHostView, KeepsItsMonitorOnlyWithTheFlagAContentAndAWindow)
{
    PopupWorld world;
    int asks = 0;
    // Counts the question and answers true in one expression, since asks is at least 1 after the
    // increment.
    auto content = contentWith({{"Speakers"}}, nullptr, [&asks](const Event&) { return ++asks > 0; });
    const Event commandJ = key(38, platform::appkit::kEventModifierFlagCommand, "j");
    // Command-J matches nothing in a menu of Speakers, so it goes on to the handler. A raised
    // count therefore proves that a monitor is installed and working.
    auto pressed = [&] {
        const int before = asks;
        (void)Event::passLocalMonitors(commandJ);
        return asks > before;
    };

    Host host(Dictionary {{"qxRegisterKeyEquivalents", true}}, content);
    EXPECT_TRUE(pressed());

    // Out of its window and back.
    host.view->removeFromSuperview();
    // The fixture still holds the view, so it is losing the window, not being destroyed, that ends
    // the monitor here.
    EXPECT_FALSE(host.view->hasKeyEquivalentMonitor());
    EXPECT_FALSE(pressed());
    host.window->contentView()->addSubview(host.view);
    EXPECT_TRUE(pressed());

    // The flag turned off by a new info.
    Dictionary off {{"qxRegisterKeyEquivalents", false}, {"qxMenuContent", Value(content)}};
    // The content is passed along again, so the flag is the only one of the three conditions that
    // changes.
    ASSERT_TRUE(host.view->vlSetInfo(QXInfo::infoWithDictionary(Value(off))).ok());
    EXPECT_FALSE(pressed());
    Dictionary on {{"qxRegisterKeyEquivalents", true}, {"qxMenuContent", Value(content)}};
    ASSERT_TRUE(host.view->vlSetInfo(QXInfo::infoWithDictionary(Value(on))).ok());
    EXPECT_TRUE(pressed());

    // The content taken away.
    ASSERT_TRUE(host.view->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxRegisterKeyEquivalents", true}}))).ok());
    // A new info replaces the old one as a whole. Leaving qxMenuContent out removes the content,
    // and the monitor goes although flag and window remain.
    EXPECT_FALSE(host.view->hasKeyEquivalentMonitor());
    EXPECT_FALSE(pressed());
}
