// StatusNotifierItemTests: status items as tray entries on a private session bus, with a watcher of the test's
// own: registration, the tool tip and status in step, tray clicks becoming presses, leaving on removal; the
// decoding of what the bus delivers and the icon's pixel order.
#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/StatusNotifierItem.h"
#include "platform/AppKit/testing/TrayTesting.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

// Drives status items over a bus of their own and checks what a tray host would see and do through
// D-Bus. The three fixture tests start the bus first, then a World whose loop they run until an
// awaited registration, signal or press has arrived, and skip when no bus can be started. A
// TrayWatcher plays the host: it makes the calls and collects the signals, while the recorders
// below collect what the calls cause in the application. The other tests need no bus: one takes
// the bus address away, and the rest hand built messages or raw pixels straight to the decoding
// functions.
extern char** environ;

using namespace platform::appkit;
using platform::appkit::traytesting::PrivateSessionBus;
using platform::appkit::traytesting::TrayWatcher;
using platform::system::WindowServerScene;

namespace {

// The button's presses, as the class a button is changed to hears them.
class PressRecorder : public StatusBarButtonClass {
public:
    std::string name() const override { return "PressRecorder"; }
    void mouseDown(StatusBarButton& button, const Event& event) override
    {
        // Recorded before the base class runs, so the press is noted whatever the standard
        // handling then does with the event.
        presses.push_back("primary");
        StatusBarButtonClass::mouseDown(button, event);
    }
    void rightMouseDown(StatusBarButton& button, const Event& event) override
    {
        presses.push_back("alternate");
        StatusBarButtonClass::rightMouseDown(button, event);
    }
    // Kept in the order of arrival. The test clears it before each click and compares the whole
    // vector, so a press delivered twice would show as well as a wrong one.
    std::vector<std::string> presses;
};

// Gives each test one screen of 1440 by 900 with a status bar 24 points thick. The pixmap test
// expects an icon of the same height, 24, so the two numbers have to change together.
class StatusItemInTray : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scene = WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900]}], "statusBarThickness": 24})");
        // A fatal failure here leaves SetUp before value() is called on a failed read, and gtest
        // then passes over the test's body.
        ASSERT_TRUE(scene.ok());
        Screen::setScene(std::make_shared<WindowServerScene>(scene.value()));
    }
    // The scene is set through a static call and would outlast the fixture, so it is taken away
    // again for the tests that follow.
    void TearDown() override { Screen::setScene(nullptr); }
};

// Follows one item through its life on the bus. The order matters: each stage waits for its own
// effect and leaves the recorders in a state the next stage accounts for.
TEST_F(StatusItemInTray, RegistersKeepsItsToolTipAndStatusInStepTurnsTrayClicksIntoPressesAndLeavesOnRemoval)
{
    // Declared before the world, the watcher and the item, so it is destroyed after them and the
    // bus outlives what talks over it.
    auto bus = PrivateSessionBus::start();
    if (!bus)
        GTEST_SKIP() << "no dbus-daemon to start a session bus with";
    platform::testing::World world;
    TrayWatcher watcher;
    ASSERT_TRUE(watcher.ready());

    StatusBar& bar = StatusBar::systemStatusBar();
    auto item = bar.statusItemWithLength(30);
    auto recorder = std::make_shared<PressRecorder>();
    item->button()->setButtonClass(recorder);
    // The Id read over the bus below is this name, so it is set before the watcher asks.
    item->setAutosaveName("TrayItem");
    // A plain pointer to something the status bar keeps. It is used before the removal at the end,
    // after which trayEntry answers null for this item.
    const StatusNotifierItem* entry = StatusBar::trayEntry(*item);
    ASSERT_NE(entry, nullptr);
    // A copy, because the name is still needed once the entry is gone, to recognise it among the
    // names that left the bus.
    const std::string name = entry->busName();
    world.runUntil([&] { return !watcher.registered.empty(); });
    // Comparing the whole vector also shows that the item registered once and not twice.
    EXPECT_EQ(watcher.registered, std::vector<std::string> {name});
    EXPECT_EQ(watcher.stringProperty(name, "Id"), "TrayItem");
    EXPECT_EQ(watcher.stringProperty(name, "Status"), "Active");
    EXPECT_EQ(watcher.stringProperty(name, "ToolTip"), "");

    item->button()->setToolTip("Output at 40%");
    // Waits for the first signal of the test. back() below needs a vector that is not empty.
    world.runUntil([&] { return !watcher.signals.empty(); });
    EXPECT_EQ(watcher.signals.back(), "NewToolTip");
    EXPECT_EQ(watcher.stringProperty(name, "ToolTip"), "Output at 40%");

    // A D-Bus member and the press it has to become. ContextMenu and SecondaryActivate both end as
    // the alternate press, so they reach rightMouseDown, while Activate reaches mouseDown.
    struct Click {
        const char* member;
        const char* press;
    };
    for (const Click click : {Click {"Activate", "primary"}, Click {"ContextMenu", "alternate"}, Click {"SecondaryActivate", "alternate"}}) {
        SCOPED_TRACE(click.member);
        // Without this the presses of the round before would satisfy the wait at once and spoil
        // the comparison.
        recorder->presses.clear();
        DBusMessage* reply = watcher.activate(name, click.member);
        // The call is answered in its own right. The press is awaited separately, since it may
        // come on a later turn of the loop than the reply.
        EXPECT_EQ(dbus_message_get_type(reply), DBUS_MESSAGE_TYPE_METHOD_RETURN);
        world.runUntil([&] { return !recorder->presses.empty(); });
        EXPECT_EQ(recorder->presses, std::vector<std::string> {click.press});
    }

    // Arguments of the wrong type are refused, and press nothing.
    recorder->presses.clear();
    // One string is sent where the member takes two integers. The reply has to be the bus's
    // standard error for bad arguments rather than a plain return.
    DBusMessage* refused = watcher.call(name, kStatusNotifierItemInterface, "Activate", [](DBusMessage* message) {
        // dbus_message_append_args takes the address of each value, so the text needs a variable
        // of its own.
        const char* text = "left";
        dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    });
    EXPECT_TRUE(dbus_message_is_error(refused, DBUS_ERROR_INVALID_ARGS));
    // An unknown property yields no value; the watcher shows this as the text "(no answer)", which
    // the menu test meets again for an item without a menu.
    EXPECT_EQ(watcher.stringProperty(name, "Nothing"), "(no answer)");
    // Gives a press that was wrongly queued the chance to arrive, as an empty recorder would prove
    // nothing before the loop has run dry.
    world.runUntilIdle();
    EXPECT_TRUE(recorder->presses.empty());

    // The tool tip's signal is still in the list and would end the next wait before the status has
    // changed.
    watcher.signals.clear();
    item->setVisible(false);
    world.runUntil([&] { return !watcher.signals.empty(); });
    // The recorded text holds the signal's name and its argument. Hiding the item sends this one
    // signal and leaves the entry on the bus, where its Status can still be read.
    EXPECT_EQ(watcher.signals, std::vector<std::string> {"NewStatus Passive"});
    EXPECT_EQ(watcher.stringProperty(name, "Status"), "Passive");
    // A hidden item is not there to press.
    watcher.activate(name, "Activate");
    // Run until idle rather than until a press, because the expected outcome is that nothing
    // comes.
    world.runUntilIdle();
    EXPECT_TRUE(recorder->presses.empty());

    bar.removeStatusItem(item);
    // The bar forgets the entry at once, while the bus name's departure is heard later and is
    // waited for below.
    EXPECT_EQ(StatusBar::trayEntry(*item), nullptr);
    // Searches for this very name, so another connection leaving the bus would not end the wait.
    world.runUntil([&] { return std::find(watcher.namesGone.begin(), watcher.namesGone.end(), name) != watcher.namesGone.end(); });
}

// Reverses the order of the first test: the item is there before its watcher, so it has to
// register when the watcher turns up. It then reads the icon back byte by byte.
TEST_F(StatusItemInTray, AWatcherComingLaterHearsOfTheItemWhoseIconIsTheButtonsDrawingInNetworkOrder)
{
    auto bus = PrivateSessionBus::start();
    if (!bus)
        GTEST_SKIP() << "no dbus-daemon to start a session bus with";
    platform::testing::World world;
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    const std::string name = StatusBar::trayEntry(*item)->busName();
    // Settles the loop while no watcher exists, so that the registration awaited below follows
    // from the watcher's arrival.
    world.runUntilIdle();
    TrayWatcher watcher;
    ASSERT_TRUE(watcher.ready());
    world.runUntil([&] { return !watcher.registered.empty(); });
    EXPECT_EQ(watcher.registered, std::vector<std::string> {name});
    item->button()->highlight(true);   // The highlight's plate is drawn.

    // The icon is an array of structures and not a string, so the property is fetched with a call
    // of its own and its reply is taken apart by hand.
    DBusMessage* reply = watcher.call(name, "org.freedesktop.DBus.Properties", "Get", [](DBusMessage* message) {
        const char* interface = kStatusNotifierItemInterface;
        const char* property = "IconPixmap";
        dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    });
    // One iterator for each level of nesting: the reply's arguments, the variant, the array of
    // pixmaps, one pixmap's fields, and its bytes. Recursing goes one level down, and next moves
    // along within a level.
    DBusMessageIter args, variant, pixmaps, pixmap, pixels;
    ASSERT_TRUE(dbus_message_iter_init(reply, &args));
    dbus_message_iter_recurse(&args, &variant);
    // The library hands its signature text over to the caller.
    char* signature = dbus_message_iter_get_signature(&variant);
    const std::string variantSignature = signature ? signature : "";
    dbus_free(signature);
    // An array of structures, each with two 32-bit integers and an array of bytes. This is fatal
    // because the steps below rely on exactly this shape and would misuse the iterators on
    // another.
    ASSERT_EQ(variantSignature, "a(iiay)");
    dbus_message_iter_recurse(&variant, &pixmaps);
    // An empty array would give the invalid type here, so this also makes sure that there is a
    // first pixmap to read.
    ASSERT_EQ(dbus_message_iter_get_arg_type(&pixmaps), DBUS_TYPE_STRUCT);
    dbus_message_iter_recurse(&pixmaps, &pixmap);
    dbus_int32_t width = 0, height = 0;
    dbus_message_iter_get_basic(&pixmap, &width);
    dbus_message_iter_next(&pixmap);
    dbus_message_iter_get_basic(&pixmap, &height);
    dbus_message_iter_next(&pixmap);
    dbus_message_iter_recurse(&pixmap, &pixels);
    // Will point into the reply itself, so the bytes can be read for as long as the message lives.
    const uint8_t* bytes = nullptr;
    int count = 0;
    dbus_message_iter_get_fixed_array(&pixels, &bytes, &count);
    // The width is the length the item was asked for, 30, and the height is the bar's thickness
    // from the scene.
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 24);
    // 2880 bytes, four to a pixel with no padding between rows. It has to hold before the offsets
    // below are read.
    ASSERT_EQ(count, 30 * 24 * 4);
    // The plate's middle is a grey of a fifth's alpha; its corners stay clear.
    const uint8_t* middle = bytes + (12 * 30 + 15) * 4;
    // The offset is (12 × 30 + 15) × 4 = 1500, row 12 and column 15. Alpha comes first in each
    // pixel, and a fifth of 255 is 51, with one step allowed for rounding.
    EXPECT_NEAR(middle[0], 51, 1);
    EXPECT_EQ(middle[1], 0);
    // The first byte of all is the alpha of the top left pixel, and 0 means that nothing was drawn
    // there.
    EXPECT_EQ(bytes[0], 0);
    StatusBar::systemStatusBar().removeStatusItem(item);
}

// A responder that records the actions the tray's choices send.
class ChoiceRecorder : public Responder, public ActionResponder {
public:
    // Claims just the one action that the test's menu entries carry.
    bool respondsToAction(std::string_view action) const override { return action == "chooseOutput:"; }
    // The title tells which entry was chosen, as all of them send the same action.
    void performAction(std::string_view, const MenuItem& sender) override { chosen.push_back(sender.title); }
    std::vector<std::string> chosen;
};

// The labels of a GetLayout reply's top level, in order, and its revision.
std::pair<uint32_t, std::vector<std::string>> topLabels(DBusMessage* reply)
{
    // Stays at revision 0 with no labels when the reply is an error or empty, so the caller's
    // comparisons fail instead of the reading going astray.
    std::pair<uint32_t, std::vector<std::string>> read;
    DBusMessageIter args;
    // The type is tested first because an error reply can carry arguments too, namely its message
    // text.
    if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !dbus_message_iter_init(reply, &args))
        return read;
    dbus_message_iter_get_basic(&args, &read.first);
    dbus_message_iter_next(&args);
    // The second argument is the root node, a structure of id, properties and children. The two
    // steps of next pass over the id and the properties to stand on the children.
    DBusMessageIter root;
    dbus_message_iter_recurse(&args, &root);
    dbus_message_iter_next(&root);
    dbus_message_iter_next(&root);
    DBusMessageIter children;
    dbus_message_iter_recurse(&root, &children);
    // Each child is wrapped in a variant. At the end of the array the type turns invalid, which
    // ends the loop and also covers a menu without entries.
    while (dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT) {
        DBusMessageIter node;
        DBusMessageIter fields;
        DBusMessageIter properties;
        // Two levels down from the child: out of the variant to the node, then into the node to
        // its fields. The first field is the id, which is passed over to reach the properties.
        dbus_message_iter_recurse(&children, &node);
        dbus_message_iter_recurse(&node, &fields);
        dbus_message_iter_next(&fields);
        dbus_message_iter_recurse(&fields, &properties);
        // What a node shows when it has neither a label nor a type.
        std::string label = "(none)";
        while (dbus_message_iter_get_arg_type(&properties) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter entry;
            DBusMessageIter value;
            const char* key = nullptr;
            dbus_message_iter_recurse(&properties, &entry);
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &value);
            // A separator is told by its type and an ordinary entry by its label, so both go into
            // the same slot. The value is read as a string only for these two keys, since other
            // properties may hold other types.
            if (std::string(key) == "label" || std::string(key) == "type") {
                const char* text = nullptr;
                dbus_message_iter_get_basic(&value, &text);
                // Copies the text, which otherwise belongs to the message.
                label = text;
            }
            dbus_message_iter_next(&properties);
        }
        read.second.push_back(label);
        dbus_message_iter_next(&children);
    }
    return read;
}

// Reads the menu as a tray would, clicks in it, then changes it in two ways: silently, to be
// noticed when the tray is about to show it, and by an announcement that sends a signal.
TEST_F(StatusItemInTray, ServesItsTrayMenuSendsTheChoiceAndTellsOfChanges)
{
    auto bus = PrivateSessionBus::start();
    if (!bus)
        GTEST_SKIP() << "no dbus-daemon to start a session bus with";
    platform::testing::World world;
    TrayWatcher watcher;
    ASSERT_TRUE(watcher.ready());

    StatusBar& bar = StatusBar::systemStatusBar();
    auto item = bar.statusItemWithLength(30);
    const std::string name = StatusBar::trayEntry(*item)->busName();
    EXPECT_EQ(watcher.stringProperty(name, "Menu"), "(no answer)") << "no menu, none said";

    auto recorder = std::make_shared<ChoiceRecorder>();
    int built = 0;
    // The provider reads this by reference, so adding a title later changes the next menu built
    // without the item being told.
    std::vector<std::string> titles {"Speakers", "Headphones"};
    // Captures the test's locals by reference, so they have to live as long as the provider may be
    // called. The item is removed at the end while they still exist.
    item->setTrayMenuProvider([&] {
        ++built;
        auto menu = Menu::create();
        menu->setAutoenablesItems(false);
        for (const std::string& title : titles) {
            auto entry = MenuItemObject::create(title, "chooseOutput:");
            // All entries share one action and one target; the recorder tells them apart by the
            // sender's title.
            entry->setTarget(recorder);
            menu->addItem(entry);
        }
        menu->addItem(MenuItemObject::separatorItem());
        return menu;
    });
    DBusMessage* path = watcher.call(name, "org.freedesktop.DBus.Properties", "Get", [](DBusMessage* message) {
        const char* interface = kStatusNotifierItemInterface;
        const char* property = "Menu";
        dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    });
    DBusMessageIter args;
    DBusMessageIter variant;
    ASSERT_TRUE(dbus_message_iter_init(path, &args));
    dbus_message_iter_recurse(&args, &variant);
    // An object path is a type of its own in D-Bus and not a string, which is why the value is
    // fetched here with a direct call.
    ASSERT_EQ(dbus_message_iter_get_arg_type(&variant), DBUS_TYPE_OBJECT_PATH);
    const char* menuPath = nullptr;
    dbus_message_iter_get_basic(&variant, &menuPath);
    EXPECT_STREQ(menuPath, kDBusMenuPath);

    auto getLayout = [&] {
        return watcher.call(name, kDBusMenuInterface, "GetLayout", [](DBusMessage* message) {
            DBusMessageIter out;
            DBusMessageIter names;
            // Asks for the children of the root, id 0, with -1 for no limit on the depth and an
            // empty list of names for all properties.
            dbus_int32_t parent = 0;
            dbus_int32_t depth = -1;
            dbus_message_iter_init_append(message, &out);
            dbus_message_iter_append_basic(&out, DBUS_TYPE_INT32, &parent);
            dbus_message_iter_append_basic(&out, DBUS_TYPE_INT32, &depth);
            // The empty array still has to be opened with its element type and closed, or the call
            // would lack its third argument.
            dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "s", &names);
            dbus_message_iter_close_container(&out, &names);
        }, kDBusMenuPath);
    };
    const auto first = topLabels(getLayout());
    // The provider's order is kept, and the separator appears through its type rather than a
    // label.
    EXPECT_EQ(first.second, (std::vector<std::string> {"Speakers", "Headphones", "separator"}));
    // Reading the menu's path and then its layout has built the menu a single time.
    EXPECT_EQ(built, 1);

    // Sends one menu event. Both parameters are captured by value, and the arguments go out as id,
    // event name, a variant for data and a time.
    auto event = [&](dbus_int32_t id, const char* eventId) {
        return watcher.call(name, kDBusMenuInterface, "Event", [=](DBusMessage* message) {
            DBusMessageIter out;
            DBusMessageIter data;
            dbus_message_iter_init_append(message, &out);
            dbus_message_iter_append_basic(&out, DBUS_TYPE_INT32, &id);
            dbus_message_iter_append_basic(&out, DBUS_TYPE_STRING, &eventId);
            const char* none = "";
            // The data has no meaning for these events, but the variant must hold something, so it
            // carries an empty string.
            dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "s", &data);
            dbus_message_iter_append_basic(&data, DBUS_TYPE_STRING, &none);
            dbus_message_iter_close_container(&out, &data);
            const dbus_uint32_t timestamp = 0;
            dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &timestamp);
        }, kDBusMenuPath);
    };
    // Hovering is answered like any other event but must choose nothing. The single title expected
    // below would be two if it counted as a click.
    EXPECT_EQ(dbus_message_get_type(event(2, "hovered")), DBUS_MESSAGE_TYPE_METHOD_RETURN);
    // Entries are numbered from 1 in menu order: 1 is Speakers, 2 is Headphones and 3 is the
    // separator. Id 9 below is therefore beyond the menu.
    EXPECT_EQ(dbus_message_get_type(event(2, "clicked")), DBUS_MESSAGE_TYPE_METHOD_RETURN);
    world.runUntil([&] { return !recorder->chosen.empty(); });
    EXPECT_EQ(recorder->chosen, std::vector<std::string> {"Headphones"}) << "the click only, on a later turn";
    EXPECT_TRUE(dbus_message_is_error(event(9, "clicked"), DBUS_ERROR_INVALID_ARGS)) << "no such item";
    event(3, "clicked");   // the separator
    world.runUntilIdle();
    // The count is still that of the Headphones click, so neither the unknown id nor the separator
    // sent an action.
    EXPECT_EQ(recorder->chosen.size(), 1U);

    auto aboutToShow = [&] {
        DBusMessage* reply = watcher.call(name, kDBusMenuInterface, "AboutToShow", [](DBusMessage* message) {
            dbus_int32_t id = 0;
            dbus_message_append_args(message, DBUS_TYPE_INT32, &id, DBUS_TYPE_INVALID);
        }, kDBusMenuPath);
        // Starts as false, which is also what is returned when the reply holds no boolean.
        dbus_bool_t needsUpdate = false;
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &needsUpdate, DBUS_TYPE_INVALID);
        return bool(needsUpdate);
    };
    EXPECT_FALSE(aboutToShow()) << "nothing changed";
    // Nothing tells the item of this. It can find out by asking its provider again when
    // AboutToShow arrives.
    titles.push_back("AirPlay");
    EXPECT_TRUE(aboutToShow()) << "the menu grew since the tray read it";
    const auto grown = topLabels(getLayout());
    // Three titles and the separator.
    EXPECT_EQ(grown.second.size(), 4U);
    // The tray tells an old layout from a new one by this number, so it has to rise when the
    // content does.
    EXPECT_GT(grown.first, first.first) << "a newer revision";

    // Leaves the list to hold just what trayMenuChanged causes.
    watcher.signals.clear();
    item->trayMenuChanged();
    world.runUntil([&] { return !watcher.signals.empty(); });
    // The signal carries the next revision and the parent whose children changed. Had the last
    // layout been revision 2, the text would be "LayoutUpdated 3 0", with 0 for the whole menu.
    EXPECT_EQ(watcher.signals, std::vector<std::string> {"LayoutUpdated " + std::to_string(grown.first + 1) + " 0"});
    bar.removeStatusItem(item);
}

// A status item has to work as an ordinary object when there is no bus: no tray entry is made, and
// its setters do their part without one.
TEST(StatusItemTray, WithoutASessionBusNothingIsPublished)
{
    const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copies the address, because the pointer from getenv need not stay valid once the environment
    // is changed below.
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    // The state that the calls below must cope with: they have no entry to pass their changes on
    // to.
    EXPECT_EQ(StatusBar::trayEntry(*item), nullptr);
    item->button()->setToolTip("still a tool tip");
    item->setVisible(false);
    EXPECT_EQ(item->button()->toolTip(), "still a tool tip");
    StatusBar::systemStatusBar().removeStatusItem(item);
    // The environment belongs to the whole process, so a later test finds the address it had. If
    // there was none before, it stays unset.
    if (kept)
        setenv("DBUS_SESSION_BUS_ADDRESS", kept->c_str(), 1);
}

// What the bus may deliver, decoded; messages are built as another process would send them.
TEST(StatusNotifierMessage, DecodesCallsAndRefusesArgumentsOfOtherTypesOrCounts)
{
    using Kind = StatusNotifierRequest::Kind;
    // One message to build and the kind it must decode to. The interface may be null, and the
    // arguments may be left empty for a call without any.
    struct Case {
        const char* what;
        const char* interface;
        const char* member;
        const char* path;
        std::function<void(DBusMessage*)> arguments;
        Kind kind;
    };
    // Makes a function that appends the given count of integers, each of them 3. Successive
    // appends add to the same message, so ints(2) gives the two coordinates a click carries.
    auto ints = [](int count) {
        return [count](DBusMessage* message) {
            dbus_int32_t value = 3;
            for (int i = 0; i < count; ++i)
                dbus_message_append_args(message, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID);
        };
    };
    auto strings = [](std::vector<const char*> values) {
        // The vector is captured by value, since the returned function is called after this one
        // has ended.
        return [values](DBusMessage* message) {
            for (const char* value : values)
                dbus_message_append_args(message, DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID);
        };
    };
    const char* item = kStatusNotifierItemInterface;
    const char* properties = "org.freedesktop.DBus.Properties";
    // The rows part two sorts of failure. A known member with wrong arguments is Malformed:
    // Activate with one integer, or with the texts "1" and "2". A message that does not match at
    // all is Unknown: another member, another path, or no interface.
    const std::vector<Case> cases {
        {"activate", item, "Activate", kStatusNotifierItemPath, ints(2), Kind::Activate},
        {"secondary", item, "SecondaryActivate", kStatusNotifierItemPath, ints(2), Kind::SecondaryActivate},
        {"context menu", item, "ContextMenu", kStatusNotifierItemPath, ints(2), Kind::ContextMenu},
        {"one coordinate", item, "Activate", kStatusNotifierItemPath, ints(1), Kind::Malformed},
        {"three coordinates", item, "ContextMenu", kStatusNotifierItemPath, ints(3), Kind::Malformed},
        {"coordinates as text", item, "Activate", kStatusNotifierItemPath, strings({"1", "2"}), Kind::Malformed},
        {"scroll", item, "Scroll", kStatusNotifierItemPath, [](DBusMessage* m) {
             dbus_int32_t delta = 1;
             const char* orientation = "vertical";
             dbus_message_append_args(m, DBUS_TYPE_INT32, &delta, DBUS_TYPE_STRING, &orientation, DBUS_TYPE_INVALID);
         }, Kind::Scroll},
        {"scroll without orientation", item, "Scroll", kStatusNotifierItemPath, ints(1), Kind::Malformed},
        {"unknown member", item, "Explode", kStatusNotifierItemPath, ints(2), Kind::Unknown},
        {"another path", item, "Activate", "/Elsewhere", ints(2), Kind::Unknown},
        {"get", properties, "Get", kStatusNotifierItemPath, strings({item, "ToolTip"}), Kind::GetProperty},
        {"get of another interface", properties, "Get", kStatusNotifierItemPath, strings({"org.example.Other", "Id"}), Kind::Malformed},
        {"get without a name", properties, "Get", kStatusNotifierItemPath, strings({item}), Kind::Malformed},
        {"get all", properties, "GetAll", kStatusNotifierItemPath, strings({item}), Kind::GetAllProperties},
        {"get all with a number", properties, "GetAll", kStatusNotifierItemPath, ints(1), Kind::Malformed},
        {"set", properties, "Set", kStatusNotifierItemPath, strings({item, "Id"}), Kind::Malformed},
        {"introspect", "org.freedesktop.DBus.Introspectable", "Introspect", kStatusNotifierItemPath, {}, Kind::Introspect},
        {"no interface", nullptr, "Activate", kStatusNotifierItemPath, ints(2), Kind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The message is decoded in place and not sent. libdbus accepts a null interface here,
        // which the last row needs.
        DBusMessage* message = dbus_message_new_method_call("org.kde.StatusNotifierItem-1-1", c.path, c.interface, c.member);
        // The introspect row has no function to call, and calling an empty std::function would
        // throw.
        if (c.arguments)
            c.arguments(message);
        const StatusNotifierRequest request = decodeStatusNotifierMessage(message);
        EXPECT_EQ(request.kind, c.kind);
        if (c.kind == Kind::Activate) {
            // Both coordinates are the 3 that ints appends.
            EXPECT_EQ(request.x, 3);
            EXPECT_EQ(request.y, 3);
        }
        if (c.kind == Kind::GetProperty) {
            // The property is the second string of the call; the first names the interface.
            EXPECT_EQ(request.property, "ToolTip");
        }
        if (c.kind == Kind::Malformed) {
            // A refused call needs a text to put in its error reply.
            EXPECT_FALSE(request.error.empty());
        }
        // The reference from creating the message is the test's to give back, after the last use
        // of it.
        dbus_message_unref(message);
    }
}

// Each row after the first differs from it in one respect: no new owner, another name, or a sender
// other than the bus itself. Each of these alone has to be enough to ignore the signal.
TEST(StatusNotifierMessage, OnlyTheBusSayingAWatcherAppearedRegistersAgain)
{
    using Kind = StatusNotifierRequest::Kind;
    struct Case {
        const char* sender;
        const char* name;
        // Empty when the name has lost its owner, which means that the watcher left rather than
        // came.
        const char* newOwner;
        Kind kind;
    };
    for (const Case c : {Case {DBUS_SERVICE_DBUS, kStatusNotifierWatcherName, ":1.9", Kind::WatcherAppeared},
             Case {DBUS_SERVICE_DBUS, kStatusNotifierWatcherName, "", Kind::Unknown},
             Case {DBUS_SERVICE_DBUS, "org.example.Other", ":1.9", Kind::Unknown},
             Case {":1.40", kStatusNotifierWatcherName, ":1.9", Kind::Unknown}}) {
        SCOPED_TRACE(std::string(c.sender) + " " + c.name + " '" + c.newOwner + "'");
        DBusMessage* signal = dbus_message_new_signal(DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameOwnerChanged");
        // A bus daemon would normally fill in the sender. This signal goes through none, so the
        // sender is set by hand.
        dbus_message_set_sender(signal, c.sender);
        // The signal has three strings: name, old owner and new owner. An empty old owner says
        // that nobody held the name before.
        const char* oldOwner = "";
        dbus_message_append_args(signal, DBUS_TYPE_STRING, &c.name, DBUS_TYPE_STRING, &oldOwner, DBUS_TYPE_STRING, &c.newOwner,
            DBUS_TYPE_INVALID);
        EXPECT_EQ(decodeStatusNotifierMessage(signal).kind, c.kind);
        dbus_message_unref(signal);
    }
}

// Premultiplied colours are divided by their alpha again. For 0x80402010 alpha is 128, so red
// becomes 64 × 255 / 128 = 127.5, rounded to 0x80, green 0x40 and blue 0x20. An alpha of 0 must
// not be divided by, and 0x01ffffff would reach 65025, so it is held at 0xff.
TEST(StatusNotifierIcon, PixelsAreStraightAlphaMostSignificantByteFirst)
{
    struct Case {
        // A number in the machine's own byte order, alpha in its top byte. The expected bytes do
        // not depend on that order.
        uint32_t premultiplied;
        std::array<uint8_t, 4> bytes;
    };
    for (const Case c : {Case {0xff112233, {0xff, 0x11, 0x22, 0x33}}, Case {0x80402010, {0x80, 0x80, 0x40, 0x20}},
             Case {0x00000000, {0, 0, 0, 0}}, Case {0x01ffffff, {0x01, 0xff, 0xff, 0xff}}}) {
        SCOPED_TRACE(c.premultiplied);
        // The pixel under test and a clear one after it. Together they come out as eight bytes, of
        // which the first four are compared.
        uint32_t row[2] = {c.premultiplied, 0};
        const std::vector<uint8_t> out = networkOrderARGB(reinterpret_cast<const uint8_t*>(row), 1, 2, 4);
        ASSERT_EQ(out.size(), 8u);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    }
}

} // namespace
