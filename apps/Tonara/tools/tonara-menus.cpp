// tonara-menus: a sample menu value made into live items, printed with their identities, storage keys and the column flags they raised.
//
//     tonara-menus           # the sample menu's items, then the flags
//     tonara-menus --help
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ForEachMenuItem.h"
#include "MenuGroup.h"
#include "MenuHeader.h"
#include "MenuItem.h"
#include "MenuItemObjectStorage.h"
#include "MenuSelectorTarget.h"
#include "MenuSeparator.h"
#include "TNMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/Concurrency/Async.h"

namespace {

using platform::appkit::EventModifierFlags;
using platform::appkit::MenuItemObject;

constexpr const char* kUsage = "usage: tonara-menus [--help]\n"
                               "  prints the sample output menu's items (identity, storage keys, state, key\n"
                               "  equivalent, submenu) and the column flags its build raised\n";

platform::concurrency::Async<void> nothing()
{
    co_return;
}

// The devices' identifiers, which name their rows and the scopes their rows are made in.
std::string deviceName(const std::string& uid)
{
    return uid == "BuiltInSpeakers" ? "Speakers" : "Headset";
}

// The output menu as the application writes one: a header, a row per device, the current one selected, and
// rows with key equivalents and a submenu.
class SampleOutputMenu : public MenuComponent<SampleOutputMenu> {
public:
    AnyMenuView body() const override
    {
        const std::vector<std::string> devices {"BuiltInSpeakers", "USBHeadset"};
        auto rows = ForEachMenuItem::of(devices, [](const std::string& uid) {
            // A group of its own, which shows the state column for its selection.
            const MenuItem row = MenuItem(deviceName(uid), nothing).id(uid).selected(uid == "USBHeadset");
            return MenuGroup(std::vector<AnyMenuView> {row.view()}).view();
        });
        MenuItem mute = MenuItem("Mute", nothing).id("mute");
        mute.keyEquivalent("⌥⌘M");
        MenuItem settings = MenuItem("Settings…", nothing).id("settings").modifierFlags(EventModifierFlags(0));
        settings.keyEquivalent(",");
        TNMenu rates("Sample Rate", [] { return MenuGroup::build({MenuItem("48000 Hz").view()}); }, "rates");
        return MenuGroup::build({MenuHeader("Output", "header").view(), rows.view(), MenuSeparator("line").view(),
            mute.view(), settings.view(), rates.view()});
    }
};

std::string hexFlags(EventModifierFlags flags)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(flags));
    return text;
}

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
    return "<" + std::string(value.type().name()) + ">";
}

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
    return item.keyEquivalent().empty() ? "none" : text + item.keyEquivalent();
}

void print(MenuItemObject& item)
{
    if (item.isSeparatorItem())
        std::printf("--- separator  id %s\n", menuItemID(item).description().c_str());
    else
        std::printf("%-12s id %s  %s%s  key %s%s\n", ("\"" + item.title() + "\"").c_str(),
            menuItemID(item).description().c_str(), item.isEnabled() ? "enabled" : "disabled",
            item.state() == platform::appkit::MenuItemState::On ? ", on" : "", keyText(item).c_str(),
            item.hasSubmenu() ? ("  submenu \"" + item.submenu()->title() + "\"").c_str() : "");
    for (const auto& [key, value] : menuStorage(item))
        std::printf("    %-24s %s\n", menuStorageKeyName(key), describe(value).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "tonara-menus: unknown argument \"%s\"\n%s", argv[index], kUsage);
        return 2;
    }
    auto menu = platform::appkit::Menu::create("Output");
    MenuViewEnvironment::current() = MenuViewEnvironment(menu);
    const AnyMenuView content = SampleOutputMenu().resolvedBody();
    const MenuItemObjects items = content->makeMenuItems();
    for (const auto& item : items) {
        menu->addItem(item);
        print(*item);
    }
    const MenuViewEnvironment& environment = MenuViewEnvironment::current();
    std::printf("columns: state %s, key equivalent %s\n", environment.stateColumnShowing ? "shown" : "hidden",
        environment.keyEquivalentShowing ? "shown" : "hidden");
    return 0;
}
