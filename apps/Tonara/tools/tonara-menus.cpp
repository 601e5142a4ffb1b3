// tonara-menus: a sample menu value made into live items, printed with their identities, storage keys and the column flags they raised;
// or tracked as a person would: opened, moved through with keys and Option, closed, the item tree after each step.
//
//     tonara-menus                                 # the sample menu's items, then the flags
//     tonara-menus --track down,right,option,escape  # the tree after each step; the rebuild report on standard error
//     tonara-menus --hosted                        # a menu of rows that host markup, with the frames of their columns
//     tonara-menus --popup-host [--activate-after MS]  # a pop-up host clicked while another application is in front
//     tonara-menus --demo [--without-tracking-class]  # keys replayed on the virtual clock over a simulated device
//     tonara-menus --devices [--x11 [--stay]]      # the device and timed-mute menus over simulated devices
//     tonara-menus --app-menus [--x11 [--stay]]    # the status item's alternate menu, unlocked and locked, and the application menu
//     tonara-menus --row-menus                     # the Add Favorite menu and an effect row's preset menu
//     tonara-menus --effect-picker [--x11 [--stay]]  # a source's effect picker, before and after a filter text
//     tonara-menus --help
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ApplicationDrawing.h"
#include "RowMenusDemo.h"
#include "AppMenusDemo.h"
#include "DeviceMenusDemo.h"
#include "EffectPickerDemo.h"
#include "ForEachMenuItem.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HotKeyComboArchive.h"
#include "QXEnvironment.h"
#include "QXSharedSampleRatePopupView.h"
#include "QXView.h"
#include "TNHotKeyManager.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "MenuLog.h"
#include "MenuRebuildLog.h"
#include "MenuGroup.h"
#include "MenuHeader.h"
#include "MenuItem.h"
#include "MenuItemObjectStorage.h"
#include "MenuSelectorTarget.h"
#include "MenuSeparator.h"
#include "NSBackingMenu.h"
#include "QXMarkupLabel.h"
#include "QXMarkupView.h"
#include "QXMenuItemHostingRow.h"
#include "MarkupFlexHostView.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMenuContent+Menus.h"
#include "QXMenuContent.h"
#include "QXModelTree.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNQXPopupMenuHostView.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Concurrency/Async.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/System/EventTap.h"

namespace {

using platform::appkit::EventModifierFlags;
using platform::appkit::MenuItemObject;

// Goes to standard output for --help, and to standard error below a one-line reason whenever main
// or track refuses the command line with status 2. The adjacent literals are joined into one
// string, so each line needs its own \n.
constexpr const char* kUsage = "usage: tonara-menus [--track KEYS | --hosted | --popup-host [--activate-after MS] |\n"
                               "  --demo [--without-tracking-class] | --devices [--x11 [--stay]] |\n"
                               "  --app-menus [--x11 [--stay]] | --row-menus |\n"
                               "  --effect-picker [--x11 [--stay]]] [--help]\n"
                               "  prints the sample output menu's items (identity, storage keys, state, key\n"
                               "  equivalent, submenu) and the column flags its build raised; with --track,\n"
                               "  opens the menu and sends KEYS, a comma-separated list of down, up, right,\n"
                               "  left, return, option (pressed or released in turn) and escape, printing the\n"
                               "  open menus after each; the rebuild report goes to standard error; with\n"
                               "  --hosted, builds a menu of rows that host markup (one selected, one with\n"
                               "  a key equivalent, one with a submenu, one highlighted) and prints the frames\n"
                               "  of each row's content, checkmark, glyphs, arrow and selection; with\n"
                               "  --popup-host, clicks a pop-up menu's host while another application is in\n"
                               "  front (brought back after MS milliseconds when given) and prints when the\n"
                               "  menu came on screen and what its model's presented key went through; with\n"
                               "  --demo, opens a menu with a header, key equivalents, a hosted row and a\n"
                               "  submenu of a simulated device's sample rates on the virtual clock, replays\n"
                               "  down, right, left, option, command-K and return, and prints the open menus,\n"
                               "  the hot keys suspended and resumed and when actions ran; with --devices,\n"
                               "  over simulated devices (built-in output, an eight-channel USB interface,\n"
                               "  earbuds with battery readings, sixteen receivers, an output group) opens the\n"
                               "  output, input and timed-mute menus one after another, prints each as\n"
                               "  indented text and, where $TONARA_PICTURE_DIR names a folder, draws each\n"
                               "  to device-menu-<name>.png with the earbuds' row (device-row.png) and\n"
                               "  battery read-out (battery-readout.png); with --x11 each menu is shown in\n"
                               "  an X11 window on $DISPLAY and read back, and with --stay as well it stays\n"
                               "  open for a person to look at until it is closed (Escape or a click\n"
                               "  elsewhere), then the next opens; with --app-menus, over the same devices\n"
                               "  with two Vedid Uvazods, opens the status item's alternate menu, then the\n"
                               "  same with the interface locked, then the application menu, prints each as\n"
                               "  indented text and draws them (alternate-menu.png, alternate-menu-locked.png,\n"
                               "  main-menu.png), --x11 [--stay] as for --devices; with --row-menus, prints the Add Favorite\n"
                               "  menu and an equaliser row's preset menu before and after a user preset\n"
                               "  (drawn open as preset-menu.png);\n"
                               "  with --effect-picker, opens a source's effect picker over the test units\n"
                               "  (a favourite, a recent unit, built-in effects, one already in the chain),\n"
                               "  prints it, types \"gain\" into its filter and prints it again; pictures\n"
                               "  (effect-picker.png, effect-picker-filtered.png) and --x11 [--stay] as for\n"
                               "  --devices\n";

// The co_return is what makes this a coroutine; without it the body would be a plain function that
// returns no value. It stands in as the action of items whose choice needs no effect but which
// should still have one.
platform::concurrency::Async<void> nothing()
{
    co_return;
}

// The devices' identifiers, which name their rows and the scopes their rows are made in.
std::string deviceName(const std::string& uid)
{
    // Every identifier other than BuiltInSpeakers is titled "Headset", so a third device in the
    // sample list would need a case here or two rows would read the same.
    return uid == "BuiltInSpeakers" ? "Speakers" : "Headset";
}

// The output menu as the application writes one: a header, a row per device, the current one selected, and
// rows with key equivalents and a submenu.
class SampleOutputMenu : public MenuComponent<SampleOutputMenu> {
public:
    AnyMenuView body() const override
    {
        // The identifiers do double duty: deviceName turns them into titles, and id() and
        // selected() below use them as they are.
        const std::vector<std::string> devices {"BuiltInSpeakers", "USBHeadset"};
        auto rows = ForEachMenuItem::of(devices, [](const std::string& uid) {
            // A group of its own, which shows the state column for its selection.
            const MenuItem row = MenuItem(deviceName(uid), nothing).id(uid).selected(uid == "USBHeadset");
            return MenuGroup(std::vector<AnyMenuView> {row.view()}).view();
        });
        // Two ways of giving a shortcut: Mute has its modifiers inside the text, while Settings
        // passes a bare comma and sets its modifier mask to 0 separately.
        MenuItem mute = MenuItem("Mute", nothing).id("mute");
        mute.keyEquivalent("⌥⌘M");
        MenuItem settings = MenuItem("Settings…", nothing).id("settings").modifierFlags(EventModifierFlags(0));
        settings.keyEquivalent(",");
        // The submenu's content is a closure rather than finished items, and its last argument,
        // "rates", is the submenu row's identity.
        TNMenu rates("Sample Rate", [] { return MenuGroup::build({MenuItem("48000 Hz").view()}); }, "rates");
        return MenuGroup::build({MenuHeader("Output", "header").view(), rows.view(), MenuSeparator("line").view(),
            mute.view(), settings.view(), rates.view()});
    }
};

std::string hexFlags(EventModifierFlags flags)
{
    // The longest result is "0x" with 16 digits and the terminating null, 19 bytes, so 32 are
    // enough for any 64-bit mask. A mask with only bit 19 set prints as 0x80000.
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(flags));
    return text;
}

// The pointer form of any_cast gives null unless the held type matches exactly, so the tests can
// follow one another without throwing. Nothing is converted: a stored const char* would not count
// as a std::string and would end at the last line.
std::string describe(const std::any& value)
{
    if (const bool* flag = std::any_cast<bool>(&value))
        return *flag ? "true" : "false";
    if (const std::string* text = std::any_cast<std::string>(&value))
        return "\"" + *text + "\"";
    if (const MenuIdentity* identity = std::any_cast<MenuIdentity>(&value))
        return identity->description();
    if (std::any_cast<MenuViewEnvironment>(&value))
        return "<environment>";
    if (const EventModifierFlags* flags = std::any_cast<EventModifierFlags>(&value))
        return hexFlags(*flags);
    if (const MenuSelector* selector = std::any_cast<MenuSelector>(&value))
        return selector->name;
    // A type without a case above shows as the implementation's own type name, which differs
    // between compilers. An empty value lands here too, since its type() is that of void.
    return "<" + std::string(value.type().name()) + ">";
}

// Puts the modifier signs in the order control, option, shift, command, whatever the order they
// were set in. Option and command with "m" give "⌥⌘m".
std::string keyText(const MenuItemObject& item)
{
    std::string text;
    const EventModifierFlags mask = item.keyEquivalentModifierMask();
    if (mask & platform::appkit::kEventModifierFlagControl)
        text += "⌃";
    if (mask & platform::appkit::kEventModifierFlagOption)
        text += "⌥";
    if (mask & platform::appkit::kEventModifierFlagShift)
        text += "⇧";
    if (mask & platform::appkit::kEventModifierFlagCommand)
        text += "⌘";
    // A mask without a key is no shortcut, so the signs gathered above are dropped and "none" is
    // printed.
    return item.keyEquivalent().empty() ? "none" : text + item.keyEquivalent();
}

// The c_str() pointers come from temporary strings that live until the whole printf call has
// ended. Moving one of them into a variable of its own would need a std::string to hold the text.
void print(MenuItemObject& item)
{
    if (item.isSeparatorItem())
        std::printf("--- separator  id %s\n", menuItemID(item).description().c_str());
    else
        std::printf("%-12s id %s  %s%s  key %s%s\n", ("\"" + item.title() + "\"").c_str(),
            menuItemID(item).description().c_str(), item.isEnabled() ? "enabled" : "disabled",
            item.state() == platform::appkit::MenuItemState::On ? ", on" : "", keyText(item).c_str(),
            item.hasSubmenu() ? ("  submenu \"" + item.submenu()->title() + "\"").c_str() : "");
    // The stored values can be of different types, so each goes through describe to become text.
    for (const auto& [key, value] : menuStorage(item))
        std::printf("    %-24s %s\n", menuStorageKeyName(key), describe(value).c_str());
}

// The open menus, outermost first, each row marked when highlighted ("> ") or holding an open submenu ("▸ ").
void printOpenMenus(const platform::appkit::MenuTrackingSession& session, const std::string& step)
{
    // The count covers the whole run, not the step. The rebuilds a step caused are the difference
    // between its line and the one before: 2 and then 3 means one rebuild.
    std::printf("after %s (%zu rebuild(s) so far):\n", step.c_str(), MenuRebuildLog::shared().records.size());
    for (size_t depth = 0; depth < session.openMenus().size(); ++depth) {
        const auto& menu = session.openMenus()[depth];
        const std::string indent(depth * 4, ' ');
        std::printf("%s[%s]\n", indent.c_str(), menu->title().c_str());
        for (const auto& item : menu->items()) {
            const char* mark = item == menu->highlightedItem() ? "> " : "  ";
            std::printf("%s%s%s  id %s\n", indent.c_str(), mark, item->isSeparatorItem() ? "---" : item->title().c_str(),
                menuItemID(*item).description().c_str());
        }
    }
    if (session.openMenus().empty())
        std::printf("closed\n");
    // In order with the report on standard error.
    std::fflush(stdout);
}

// Empty pieces are kept, not skipped: "down,,up" gives three names with an empty one in the
// middle, and an empty list gives a single empty name. track then refuses them as unknown keys.
std::vector<std::string> splitKeys(const std::string& list)
{
    std::vector<std::string> keys;
    size_t start = 0;
    // With <= a trailing comma still yields its empty piece. For "down," the comma is at 4, start
    // becomes 5, which equals the size, and one more pass adds "" and stops.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        keys.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return keys;
}

// An empty result means the name is unknown. "option" has no code here because track treats it as
// a modifier that is held or let go, not as a key press.
std::optional<uint16_t> keyCode(const std::string& key)
{
    using namespace platform::appkit;
    if (key == "down")
        return kMenuKeyCodeDownArrow;
    if (key == "up")
        return kMenuKeyCodeUpArrow;
    if (key == "right")
        return kMenuKeyCodeRightArrow;
    if (key == "left")
        return kMenuKeyCodeLeftArrow;
    if (key == "return")
        return kMenuKeyCodeReturn;
    if (key == "escape")
        return kMenuKeyCodeEscape;
    return std::nullopt;
}

int track(const std::string& list)
{
    const std::vector<std::string> keys = splitKeys(list);
    // All names are checked before a menu exists, so a misspelt last key prints no half-finished
    // run. The check is also what allows keyCode's result to be dereferenced in the second loop.
    for (const std::string& key : keys) {
        if (key != "option" && !keyCode(key)) {
            std::fprintf(stderr, "tonara-menus: unknown key \"%s\"\n%s", key.c_str(), kUsage);
            return 2;
        }
    }
    // Switched on before the menu is made, so that what is logged while it is built and opened is
    // in the report as well.
    menuLogger().setDebugEnabled(true);
    auto menu = TNMenu::makeBackingMenu("Output", [] { return SampleOutputMenu().view(); });
    // This local keeps the delegate alive until the session is over, whatever the menu itself
    // holds on to.
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    auto session = platform::appkit::MenuTrackingSession::create(menu);
    session->open();
    printOpenMenus(*session, "open");
    bool option = false;
    for (const std::string& key : keys) {
        // Option changes the state that is polled, and no event is sent to the session. Each
        // mention flips it: the first presses, the second releases. Bit 19 is AppKit's Option
        // flag, the one demo sets by name.
        if (key == "option") {
            option = !option;
            platform::system::EventTaps::shared().setModifierFlags(option ? uint64_t(1) << 19 : 0);
        } else {
            session->handleEvent(platform::appkit::MenuTrackingEvent(platform::appkit::Event::keyEvent(
                platform::appkit::EventType::KeyDown, {}, 0, 0, 0, "", "", false, *keyCode(key))));
        }
        // Long enough for the Option watch to see a change.
        session->run(std::chrono::milliseconds(250));
        printOpenMenus(*session, key == "option" ? (option ? "option pressed" : "option released") : key);
    }
    // The list need not end with escape, so a menu that the keys left open is closed here.
    session->cancel();
    return 0;
}

// Builds a row whose look comes from markup. Without withAction the action field stays empty, and
// an empty submenu means a plain row, so "Balance" in hosted has neither of the two.
MenuItem hostedRow(const std::string& title, bool withAction, MenuContent submenu = {})
{
    MenuItemFields fields;
    fields.title = title;
    if (withAction)
        fields.action = nothing;
    fields.subMenu = std::move(submenu);
    // The title is captured by value because the closure is kept in the row and can run after this
    // function has returned, when a reference to the parameter would dangle.
    fields.qxMarkup = QXMarkupView({}, 160, 20, [title] { return std::vector<QXMarkupNode> {QXMarkupLabel::label(title)}; });
    return MenuItem(std::move(fields));
}

// %g prints whole sizes without decimals, so a frame reads (0, 0, 160 × 20). Four such numbers
// take at most 13 characters each, which with the signs and " hidden" stays below the 96 bytes.
std::string frameText(const platform::appkit::View& view)
{
    const CGRect frame = view.frame();
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g × %g)%s", frame.origin.x, frame.origin.y, frame.size.width,
        frame.size.height, view.isHidden() ? " hidden" : "");
    return text;
}

// The markup views rows are made of, by the application's own start-up step.
void registerMarkupViews()
{
    // main calls this before it looks at its arguments, so every mode finds the markup views
    // registered, including those that build hosted rows.
    tools::installApplicationDrawing();
}

int hosted()
{
    // The four rows cover the cases that change a row's columns: selected, with a key equivalent,
    // with a submenu, and with none of these.
    auto menu = TNMenu::makeBackingMenu("Output", [] {
        MenuItem mute = hostedRow("Mute", true).id("mute");
        mute.keyEquivalent("⌥⌘M");
        return MenuGroup::build({hostedRow("Speakers", true).id("speakers").selected(true).view(), mute.view(),
            hostedRow("Sample Rate", false, [] { return MenuItem("48000 Hz").view(); }).id("rates").view(),
            hostedRow("Balance", false).id("balance").view()});
    });
    // No session is opened in this mode, so the items are built by an explicit call. Before it
    // there would be no item 1 to highlight.
    rebuild(*menu);
    // Items count from 0 in the order built above, so this is Mute: the row with the key
    // equivalent is also the highlighted one.
    TNMenuDelegate::setHighlightedItem(menu->itemAtIndex(1));
    std::printf("menu \"%s\": minimum width %g\n", menu->title().c_str(), menu->minimumWidth());
    for (const auto& item : menu->items()) {
        // The cast gives null both for an item with no view and for one whose view is of another
        // class; either is passed over.
        auto* row = dynamic_cast<QXMenuItemHostingRow*>(item->view().get());
        if (!row)
            continue;
        // The highlight was set by hand and not by tracking, so each row is told to take it up
        // before its emphasis and its selection's frame are read.
        row->updateHighlight();
        std::printf("row id %s  %s%s  key column %g\n", menuItemID(*item).description().c_str(),
            item->isEnabled() ? "enabled" : "disabled", row->effectView()->isEmphasized() ? ", emphasised" : "",
            row->keyColumnWidth());
        std::printf("    row        %s\n    content    %s\n    checkmark  %s\n    glyphs     %s\n    arrow      %s\n"
                    "    selection  %s\n",
            frameText(*row).c_str(), frameText(*row->content()).c_str(), frameText(*row->checkmark()).c_str(),
            frameText(*row->keyEquivalentLabel()).c_str(), frameText(*row->submenuArrow()).c_str(),
            frameText(*row->effectView()).c_str());
    }
    return 0;
}

// The simulated audio system of the demo: one interface at 48 kHz that offers three rates.
constexpr const char* kDemoWorld = R"({
  "devices": [
    {"uid": "Duo", "name": "Duo Interface", "manufacturer": "Focal Audio", "modelUID": "Duo:1", "transport": "usb ",
     "sampleRate": 48000, "sampleRates": [44100, 48000, 96000], "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Duo"}
})";

// The model the sample-rate rows are built on: the device under "device".
class DemoDeviceModel : public QXModelTree {
public:
    // The device is moved into the member that the getter below reads, so the model shares
    // ownership of it for as long as the model lives.
    explicit DemoDeviceModel(std::shared_ptr<HDXDevice> device) : m_device(std::move(device))
    {
        // The getter captures this, so the model has to stay where it was made; demo creates it
        // with make_shared and passes only the pointer around. No setter is given.
        registerKey("device", [this] { return platform::observation::AnyValue(m_device); });
    }

private:
    std::shared_ptr<HDXDevice> m_device;
};

// A hosted row shows markup, not its title.
std::string demoTitle(const std::shared_ptr<MenuItemObject>& item)
{
    // Null is an expected input: printState passes the highlighted and the animating item, and
    // often there is neither. It has to be tested before anything is asked of the item.
    if (!item)
        return "none";
    if (item->isSeparatorItem())
        return "---";
    return item->view() ? "<hosted row>" : item->title();
}

int demo(bool withoutTrackingClass)
{
    // Made before the first clock reading, so that both ends of stamp() come from the same clock.
    // Being the first local, it is also destroyed last, after the menu, the delegate and the
    // sessions that were made under it.
    platform::testing::World world;
    const auto start = platform::dispatch::MonotonicClock::now();
    auto stamp = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(platform::dispatch::MonotonicClock::now() - start).count();
    };
    auto description = platform::coreaudio::AudioWorldReader::read(kDemoWorld);
    auto hal = platform::coreaudio::HAL::create(description.value());
    // The simulated system has to be the current one before the shared manager is asked for, since
    // the manager is to find its devices there.
    platform::coreaudio::HAL::setCurrent(hal.value());
    auto manager = HDXDeviceManager::sharedDeviceManager();
    // Lets the work queued by the manager finish, so that the lookup below sees the device.
    world.runUntilIdle();
    const std::string uid = "Duo";
    auto device = manager->deviceWithDeviceUID(&uid, false);
    if (!device) {
        std::fprintf(stderr, "tonara-menus: the simulated device did not appear\n");
        return 1;
    }
    // Marks the session's event hook as missing for this run. The command-K step then goes without
    // the application's handler, which is why an escape step is kept for a menu that is still
    // open.
    if (withoutTrackingClass)
        platform::appkit::MenuTrackingSession::handleEventHook().setMissing(true);

    // Two hot keys; the menu shows ⌘K as a key equivalent, so that one steps aside while it is open.
    TNHotKeyManager::shared()->reset();
    // The combo is archived and stored first and registered after, because updateRegistration can
    // only work from the data that the hot key already has.
    auto makeHotkey = [](TNHotkeyType type, uint16_t keyCode, EventModifierFlags modifiers) {
        auto hotkey = TNHotKeyManager::shared()->hotkey(TNHotkeyIdentifier::model("demo", type), true);
        const auto archive = archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(keyCode, modifiers));
        hotkey->data.set(std::vector<uint8_t>(archive->bytes().begin(), archive->bytes().end()));
        hotkey->updateRegistration();
        return hotkey;
    };
    // Key 0x28 with command is the same press that the command-K step sends later and that "Mute
    // All" shows. The second hot key uses control and matches no item of this menu, so it serves
    // as the comparison.
    auto killHotkey = makeHotkey(TNHotkeyType::toggleMute, 0x28, platform::appkit::kEventModifierFlagCommand);
    auto upHotkey = makeHotkey(TNHotkeyType::volumeUp, 0x7E, platform::appkit::kEventModifierFlagControl);
    auto printHotkeys = [&] {
        for (const auto& [name, hotkey] : {std::pair {"mute", killHotkey}, std::pair {"volume up", upHotkey}}) {
            // Suspension is a count, and any number above zero reads as "suspended". The
            // registrations are printed beside it, so that a hot key that was given up and taken
            // again can be told from one left alone.
            std::printf("  hot key %s (%s): %s, %zu registration(s) given\n", name, hotkey->keyEquivalent().c_str(),
                hotkey->carbonSuspendCount() ? "suspended" : "registered", hotkey->systemHotKey().givenCombos().size());
        }
    };

    auto model = std::make_shared<DemoDeviceModel>(device);
    // This view is never put in a window. It only carries the model, so that the sample-rate rows
    // can look up "device" through it.
    auto view = std::make_shared<QXView>(CGRectMake(0, 0, 80, 20));
    view->vlHelper().setModel(model);
    // The closures hold stamp and view by reference and run whenever the menu is built. Both are
    // declared before the menu and so outlive it; keep that order when moving lines.
    auto menu = TNMenu::makeBackingMenu("Output", [&] {
        // The action prints its own time, so the delay between the shortcut and its effect can be
        // read against the time of the step.
        MenuItem mute = MenuItem("Mute All", [&]() -> platform::concurrency::Async<void> {
            std::printf("  action \"Mute All\" ran at +%lld ms\n", static_cast<long long>(stamp()));
            co_return;
        }).id("mute");
        mute.keyEquivalent("⌘K");
        MenuItem settings = MenuItem("Settings…", [&]() -> platform::concurrency::Async<void> {
            std::printf("  action \"Settings…\" ran at +%lld ms\n", static_cast<long long>(stamp()));
            co_return;
        }).id("settings");
        settings.keyEquivalent("⌘,");
        TNMenu rates("Sample Rate", [&] {
            // The scope makes the view current only while the content is made. The returned value
            // is evaluated before the scope is destroyed, so the key path "device" still finds the
            // model.
            QXEnvironment::ViewScope scope(view);
            return QXSharedSampleRatePopupView {.deviceKeyPath = "device"}.menuContent();
        }, "rates");
        return MenuGroup::build({MenuHeader("Output", "header").view(), hostedRow("Duo Interface", true).id("duo").view(),
            mute.view(), settings.view(), rates.view()});
    });
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);

    auto printState = [&](const std::string& step) {
        std::printf("+%lld ms %s\n", static_cast<long long>(stamp()), step.c_str());
        // Looked up afresh each time, because demo opens two sessions on the same menu. Before
        // opening and after closing there is none, which gives the empty list and the line
        // "closed".
        auto session = platform::appkit::MenuTrackingSession::sessionTracking(*menu);
        // One branch creates a new vector, so the expression yields a value of its own and the
        // reference extends its life. What is printed is a snapshot, not the session's own list.
        const auto& open = session ? session->openMenus() : std::vector<std::shared_ptr<platform::appkit::Menu>> {};
        for (size_t depth = 0; depth < open.size(); ++depth) {
            const std::string indent(depth * 4 + 2, ' ');
            std::printf("%s[%s]\n", indent.c_str(), open[depth]->title().c_str());
            for (const auto& item : open[depth]->items()) {
                std::printf("%s%s%s%s%s\n", indent.c_str(), item == open[depth]->highlightedItem() ? "> " : "  ",
                    demoTitle(item).c_str(),
                    item->state() == platform::appkit::MenuItemState::On ? "  ✓" : "", item->isEnabled() ? "" : "  (disabled)");
            }
        }
        if (open.empty())
            std::printf("  closed\n");
        std::printf("  highlighted %s, animating %s, rebuilds %zu\n", demoTitle(TNMenuDelegate::highlightedItem()).c_str(),
            demoTitle(TNMenuDelegate::actionAnimationItem()).c_str(), MenuRebuildLog::shared().records.size());
        printHotkeys();
        std::fflush(stdout);
    };
    // Arrow keys need only a code. A shortcut also needs its flags and characters, as with "k" for
    // command-K, and Return passes "\r".
    auto key = [](uint16_t code, EventModifierFlags flags = 0, const char* characters = "") {
        return platform::appkit::MenuTrackingEvent(platform::appkit::Event::keyEvent(
            platform::appkit::EventType::KeyDown, {}, flags, 0, 0, characters, characters, false, code));
    };

    menuLogger().setDebugEnabled(true);
    // A state from before the menu opens, against which the later rebuild counts and hot key lines
    // can be compared.
    printState("before opening");
    auto session = platform::appkit::MenuTrackingSession::create(menu);
    session->open();
    world.advance(std::chrono::milliseconds(300));
    printState("opened");
    // The header is no row to choose, so four downs pass Duo Interface, Mute All and Settings and
    // end on Sample Rate. Right then opens its submenu and left goes back.
    const std::pair<const char*, platform::appkit::MenuTrackingEvent> steps[] = {
        {"down", key(platform::appkit::kMenuKeyCodeDownArrow)},
        {"down", key(platform::appkit::kMenuKeyCodeDownArrow)},
        {"down", key(platform::appkit::kMenuKeyCodeDownArrow)},
        {"down", key(platform::appkit::kMenuKeyCodeDownArrow)},
        {"right", key(platform::appkit::kMenuKeyCodeRightArrow)},
        {"left", key(platform::appkit::kMenuKeyCodeLeftArrow)},
    };
    for (const auto& [name, event] : steps) {
        session->handleEvent(event);
        // Time stands still unless it is advanced, so delayed work such as opening a submenu or a
        // rebuild gets its 300 ms here before the state is printed.
        world.advance(std::chrono::milliseconds(300));
        printState(name);
    }
    // Sets the modifier state without sending the session an event; the menu has to notice the
    // change by itself during the 200 ms that follow.
    platform::system::EventTaps::shared().setModifierFlags(platform::appkit::kEventModifierFlagOption);
    world.advance(std::chrono::milliseconds(200));
    printState("option pressed");
    platform::system::EventTaps::shared().setModifierFlags(0);
    world.advance(std::chrono::milliseconds(200));
    printState("option released");
    // The state is printed twice, first with no time advanced and then 1000 ms later. The first
    // print can catch the item while it animates, the second shows what came of it.
    session->handleEvent(key(0x28, platform::appkit::kEventModifierFlagCommand, "k"));
    printState("command-K");
    world.advance(std::chrono::milliseconds(1000));
    printState("a second later");
    // Without our handler the platform has no use for the shortcut and the menu stays open.
    if (session->isTracking()) {
        session->handleEvent(key(platform::appkit::kMenuKeyCodeEscape));
        world.advance(std::chrono::milliseconds(300));
        printState("escape");
    }

    // Open again and choose a rate with Return.
    auto again = platform::appkit::MenuTrackingSession::create(menu);
    again->open();
    world.advance(std::chrono::milliseconds(300));
    // These presses follow one another with no time in between. Four downs reach Sample Rate,
    // right enters at the first rate, 44100, and two more downs pass 48000 and stop on 96000.
    for (int step = 0; step < 4; ++step)
        again->handleEvent(key(platform::appkit::kMenuKeyCodeDownArrow));
    again->handleEvent(key(platform::appkit::kMenuKeyCodeRightArrow));
    again->handleEvent(key(platform::appkit::kMenuKeyCodeDownArrow));
    again->handleEvent(key(platform::appkit::kMenuKeyCodeDownArrow));
    world.advance(std::chrono::milliseconds(300));
    printState("reopened, on to 96000 Hz");
    again->handleEvent(key(platform::appkit::kMenuKeyCodeReturn, 0, "\r"));
    world.advance(std::chrono::milliseconds(1000));
    printState("return");
    // Read from the device and not from the menu, so it tells whether the choice went all the way
    // through: 48000 at the start, 96000 once it has.
    std::printf("device rate %g Hz\n", device->sampleRate());
    std::fflush(stdout);

    // Taken down in the reverse of the order it was set up: hot keys, then the manager, then the
    // audio system. The queue is drained after each of the first two, so work they leave behind
    // still finds a current audio system.
    TNHotKeyManager::shared()->reset();
    world.runUntilIdle();
    HDXDeviceManager::resetSharedDeviceManager();
    world.runUntilIdle();
    platform::coreaudio::HAL::setCurrent(nullptr);
    return 0;
}

// The model behind the pop-up host: "menuShown" absent at first, every write and commit noted.
class HostModel : public QXModelTree, public QXModelObserver {
public:
    // Both closures and the observer registration hold this object's address, so it must not be
    // copied or moved after construction. popupHost makes it with make_shared for its whole run.
    HostModel()
    {
        // While nothing has been written the getter returns an empty value, not false, so a reader
        // can tell "absent" from "closed".
        registerKey(
            "menuShown", [this] { return menuShown ? platform::observation::AnyValue(*menuShown) : platform::observation::AnyValue(); },
            [this](const platform::observation::AnyValue& value) {
                // An absent value leaves the write in its property-list form.
                std::optional<bool> shown;
                if (const bool* held = value.get<bool>())
                    shown = *held;
                else if (const auto* plist = value.get<platform::foundation::Value>(); plist && plist->isBoolean())
                    shown = plist->boolValue();
                // A value in neither form is refused with false, and menuShown and the list of
                // writes stay as they were.
                if (!shown)
                    return false;
                menuShown = *shown;
                writes.push_back(*shown ? "true" : "false");
                return true;
            });
        addCommitObserver(*this);
    }
    // Counts commits apart from writes, so the last line of popupHost can show whether each change
    // of the key was committed.
    void modelDidCommit(QXModelBase&) override { ++commits; }

    std::optional<bool> menuShown;
    std::vector<std::string> writes;
    int commits = 0;
};

long long millisecondsSince(platform::dispatch::TimePoint start)
{
    // The counterpart of demo's stamp with the start passed in. popupHost sets up no virtual
    // world, so these are real milliseconds and vary from run to run.
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::dispatch::MonotonicClock::now() - start).count();
}

int popupHost(std::optional<int> activateAfter)
{
    using platform::appkit::Workspace;
    // A made-up process that exists only as a notice to the workspace; nothing is started or
    // looked up under this number.
    const platform::system::RunningApplication other {.pid = 4242, .bundleIdentifier = "com.example.player", .localizedName = "Player"};
    auto content = QXMenuContent::create(
        []() -> std::shared_ptr<MenuItemConvertible> {
            // The group is handed out as a pointer to const, while the provider's return type is
            // not const, hence the cast.
            return std::const_pointer_cast<MenuView>(MenuGroup::build({MenuItem("Speakers", nothing).id("speakers").view(),
                MenuItem("Headset", nothing).id("headset").selected(true).view()}));
        },
        nullptr);
    auto model = std::make_shared<HostModel>();
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 60));
    auto host = std::make_shared<TNQXPopupMenuHostView>(CGRectMake(20, 20, 80, 22));
    // The two entries tie the host to its surroundings: the content it pops up, and the name of
    // the key it writes as the menu comes and goes. "menuShown" has to match the key that
    // HostModel registers.
    const platform::foundation::Dictionary info {{"qxMenuContent", platform::foundation::Value(content)},
        {"qxPopupMenuPresentedKey", "menuShown"}};
    (void)host->vlSetInfo(QXInfo::infoWithDictionary(platform::foundation::Value(info)));
    host->vlHelper().setModel(model);
    window->contentView()->addSubview(host);

    // Posted before the click, so that the host finds the application in the background when the
    // mouse goes down.
    Workspace::shared().postFrontmostApplication(other);
    std::printf("%s in front; clicking the host\n", other.localizedName.c_str());
    const auto start = platform::dispatch::MonotonicClock::now();
    if (activateAfter) {
        // Queued before the click, because the click may not return until the menu is closed. The
        // block captures start by value and refers to no local. The loop further down gives up
        // after two seconds, so a larger MS falls due beyond it.
        platform::dispatch::Queue::main()->after(std::chrono::milliseconds(*activateAfter), [start] {
            std::printf("the application came to the front after %lld ms\n", millisecondsSince(start));
            Workspace::shared().postFrontmostApplication(platform::appkit::RunningApplication::current().info());
        });
    }
    bool closed = false;
    // Whoever stands for the user looks at the menu once it tracks, then presses Escape.
    platform::dispatch::RunLoop::main().perform(
        [&] {
            // The last entry is the pop-up that has just opened. The menu is held there weakly, so
            // it is locked to keep it alive while its items are printed.
            auto menu = platform::appkit::menuPopUps().back().menu.lock();
            const bool inFront = Workspace::shared().frontmostApplication() == std::optional(platform::appkit::RunningApplication::current());
            std::printf("menu on screen after %lld ms, the application %s\n", millisecondsSince(start),
                inFront ? "in front" : "still behind");
            for (const auto& item : menu->items())
                std::printf("    %s%s\n", item->title().c_str(), item->state() == platform::appkit::MenuItemState::On ? " (on)" : "");
            const CGPoint at = platform::appkit::menuPopUps().back().location;
            std::printf("    at (%g, %g) in the host, presented key %s\n", at.x, at.y,
                model->menuShown ? (*model->menuShown ? "true" : "false") : "absent");
            // Escape ends the tracking, so whichever call is running the menu can return. Without
            // it the program would wait for a person.
            platform::appkit::MenuTrackingSession::sessionTracking(*menu)->handleEvent(platform::appkit::MenuTrackingEvent(
                platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, {}, 0, 0, 0, "", "", false,
                    platform::appkit::kMenuKeyCodeEscape)));
            closed = true;
        },
        platform::dispatch::RunLoop::kEventTrackingMode);
    // Returns in one of two ways: after the menu has been shown and closed, or at once with the
    // menu still to come. The flag closed tells them apart in the next line.
    host->mouseDown(platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {}, 0, 0,
        window->windowNumber(), 1, 1));
    std::printf("the click returned after %lld ms, the menu %s\n", millisecondsSince(start),
        closed ? "closed already" : "waiting for the application");
    const auto deadline = start + std::chrono::seconds(2);
    // Each call returns after handling a source or at the deadline, so closed is looked at again
    // after every piece of work. The deadline counts from the click, not from here.
    while (!closed && platform::dispatch::MonotonicClock::now() < deadline)
        platform::dispatch::RunLoop::main().runInMode(platform::dispatch::RunLoop::kDefaultMode, deadline, true);
    // Reached only when two seconds have passed without the tracking block running; status 1 lets
    // a script notice.
    if (!closed) {
        std::printf("the menu never came on screen\n");
        return 1;
    }
    std::string writes;
    // Joins the writes in the order they came: a menu that was shown and then closed reads "true,
    // false".
    for (const std::string& write : model->writes)
        writes += (writes.empty() ? "" : ", ") + write;
    std::printf("closed; presented key written: %s; %d commit(s)\n", writes.c_str(), model->commits);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    registerMarkupViews();
    // Every way through the body returns, so the first argument decides the mode and the loop
    // never comes to a second. With no arguments it is skipped and the sample menu is printed
    // below.
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // KEYS has to follow; a --track that stands last fails this test and ends as an unknown
        // argument. Anything after KEYS is not looked at.
        if (argument == "--track" && index + 1 < argc)
            return track(argv[index + 1]);
        if (argument == "--hosted")
            return hosted();
        if (argument == "--row-menus" && index + 1 == argc)
            return tools::runRowMenusDemo();
        if (argument == "--effect-picker") {
            // Takes everything after the option, so that words too many can be told from the
            // permitted ones.
            const std::vector<std::string_view> rest(argv + index + 1, argv + argc);
            const bool x11 = !rest.empty() && rest[0] == "--x11";
            const bool stay = rest.size() == 2 && x11 && rest[1] == "--stay";
            // The flags count as 0 or 1, so the sizes agree only if every word was recognised.
            // "--x11 --stay" gives 2 = 1 + 1; "--stay" alone gives 1 against 0 and is refused, as
            // --stay needs --x11 before it.
            if (rest.size() == size_t(x11) + size_t(stay))
                return tools::runEffectPickerDemo(x11, stay);
            std::fprintf(stderr, "tonara-menus: --effect-picker takes only --x11 [--stay]\n%s", kUsage);
            return 2;
        }
        if (argument == "--app-menus") {
            const std::vector<std::string_view> rest(argv + index + 1, argv + argc);
            const bool x11 = !rest.empty() && rest[0] == "--x11";
            const bool stay = rest.size() == 2 && x11 && rest[1] == "--stay";
            // The same count as for --effect-picker: "--x11 other" has two words but only one
            // recognised, so it is refused.
            if (rest.size() == size_t(x11) + size_t(stay))
                return tools::runAppMenusDemo(x11, stay);
            std::fprintf(stderr, "tonara-menus: --app-menus takes only --x11 [--stay]\n%s", kUsage);
            return 2;
        }
        if (argument == "--devices") {
            const std::vector<std::string_view> rest(argv + index + 1, argv + argc);
            const bool x11 = !rest.empty() && rest[0] == "--x11";
            const bool stay = rest.size() == 2 && x11 && rest[1] == "--stay";
            // Accepts no words, --x11, or --x11 --stay in that order, like the two modes above.
            if (rest.size() == size_t(x11) + size_t(stay))
                return tools::runDeviceMenusDemo(x11, stay);
            std::fprintf(stderr, "tonara-menus: --devices takes only --x11 [--stay]\n%s", kUsage);
            return 2;
        }
        if (argument == "--demo") {
            if (index + 1 == argc)
                return demo(false);
            // The count is compared exactly, so a further word after --without-tracking-class
            // leads to the error and is not silently ignored.
            if (index + 2 == argc && std::string_view(argv[index + 1]) == "--without-tracking-class")
                return demo(true);
            std::fprintf(stderr, "tonara-menus: --demo takes only --without-tracking-class\n%s", kUsage);
            return 2;
        }
        if (argument == "--popup-host") {
            if (index + 1 == argc)
                return popupHost(std::nullopt);
            if (index + 3 == argc && std::string_view(argv[index + 1]) == "--activate-after") {
                char* end = nullptr;
                const long milliseconds = std::strtol(argv[index + 2], &end, 10);
                // end must stand on the terminating null, so "20ms" is refused for its leftover
                // letters, while an empty text counts as 0. A number too large for long comes back
                // as the largest long and fails the upper limit, which also keeps the cast to int
                // exact.
                if (end && *end == '\0' && milliseconds >= 0 && milliseconds <= 10000)
                    return popupHost(int(milliseconds));
            }
            std::fprintf(stderr, "tonara-menus: --popup-host takes only --activate-after MS (0 to 10000)\n%s", kUsage);
            return 2;
        }
        std::fprintf(stderr, "tonara-menus: unknown argument \"%s\"\n%s", argv[index], kUsage);
        return 2;
    }
    auto menu = platform::appkit::Menu::create("Output");
    // Must be set before the body is resolved, because building the items raises the column flags
    // in the current environment. Those flags are what the last line prints.
    MenuViewEnvironment::current() = MenuViewEnvironment(menu);
    const AnyMenuView content = SampleOutputMenu().resolvedBody();
    const MenuItemObjects items = content->makeMenuItems();
    for (const auto& item : items) {
        // The item joins the menu before it is printed, so the text describes it as part of the
        // menu.
        menu->addItem(item);
        print(*item);
    }
    // Read only now, after all items were made: the group around each device turns on the state
    // column, and Mute and Settings have key equivalents.
    const MenuViewEnvironment& environment = MenuViewEnvironment::current();
    std::printf("columns: state %s, key equivalent %s\n", environment.stateColumnShowing ? "shown" : "hidden",
        environment.keyEquivalentShowing ? "shown" : "hidden");
    return 0;
}
