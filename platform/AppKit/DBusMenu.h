// platform::appkit::DBusMenu: a status item's menu as the desktop's tray reads it over the session bus
// ("com.canonical.dbusmenu"): the calls decoded and checked, the menu's items numbered and their properties.
#pragma once

// A tray shows the menu it reads with GetLayout and sends the person's choice
// back as an Event "clicked" naming an item's id. Ids are the items' places in
// the menu walked depth first (the menu itself is 0), so they hold while the
// menu keeps its shape; LayoutUpdated tells the tray to read it again. Each
// item says "label" (underscores doubled, the tray's mnemonic mark), and,
// where they differ from the defaults, "enabled", "visible", "type"
// ("separator"), "toggle-type" and "toggle-state" (a checked item's
// checkmark) and "children-display" ("submenu"). An item that hosts a view
// is labelled by the view's accessibility title. Main thread.
//
//     DBusMenuLayout layout = DBusMenuLayout::of(menu);
//     if (auto chosen = layout.entry(id)) chosen->menu->performActionForItemAtIndex(chosen->index);

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::appkit {

class Menu;

inline constexpr const char* kDBusMenuInterface = "com.canonical.dbusmenu";
inline constexpr const char* kDBusMenuPath = "/MenuBar";

// What a message read from the bus asks of the menu. Everything is checked: a
// member with arguments of other types or counts is Malformed.
struct DBusMenuRequest {
    enum class Kind {
        GetLayout,            // parentId, depth (-1: all), propertyNames (empty: all)
        GetGroupProperties,   // ids, propertyNames
        Event,                // ids (one), eventId
        EventGroup,           // ids with their eventIds, in order
        AboutToShow,          // ids (one)
        AboutToShowGroup,     // ids
        GetProperty,          // property
        GetAllProperties,
        Introspect,
        Malformed,            // answered with InvalidArgs
        Unknown,              // not the menu's: left to whoever else answers
    };
    Kind kind = Kind::Unknown;
    int32_t parentId = 0;
    int32_t depth = -1;
    std::vector<std::string> propertyNames;
    std::vector<int32_t> ids;
    std::vector<std::string> eventIds;
    std::string property;
    std::string error;
};

DBusMenuRequest decodeDBusMenuMessage(DBusMessage* message);

// One numbered place of the exported menu.
struct DBusMenuEntry {
    int32_t id = 0;
    int32_t parent = -1;            // -1 for the menu itself
    std::shared_ptr<Menu> menu;     // the menu holding the item (the root's: the menu itself)
    int index = -1;                 // the item's index in `menu`; -1 for the root
    std::vector<int32_t> children;  // the ids of the entries of its submenu (the root's: the menu's items)

    std::string label;
    bool enabled = true;
    bool visible = true;
    bool separator = false;
    bool checkmark = false;         // shows a check state
    int32_t toggleState = 0;        // 1 on, 0 off, -1 mixed
};

class DBusMenuLayout {
public:
    DBusMenuLayout() = default;
    // The menu and its submenus, each updated first (their delegates asked, their items enabled), as opening does.
    static DBusMenuLayout of(const std::shared_ptr<Menu>& menu);

    // None for an id the menu has no place for.
    const DBusMenuEntry* entry(int32_t id) const;
    const std::vector<DBusMenuEntry>& entries() const { return m_entries; }
    // Whether a tray would show the two alike: the same places with the same properties.
    bool sameAs(const DBusMenuLayout& other) const;

    // GetLayout's (ia{sv}av) for `parentId`, its children `depth` levels down (-1: all); false for an unknown id.
    bool appendLayout(DBusMessageIter& into, int32_t parentId, int32_t depth, const std::vector<std::string>& names) const;
    // An entry's properties as a{sv}, only those named (all when none are).
    void appendProperties(DBusMessageIter& into, const DBusMenuEntry& entry, const std::vector<std::string>& names) const;

private:
    void add(const std::shared_ptr<Menu>& menu, int32_t parent);
    std::vector<DBusMenuEntry> m_entries;
};

} // namespace platform::appkit
