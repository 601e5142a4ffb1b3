/*
 * Presents a Menu over D-Bus to a tray, in two halves. The decoding half turns an incoming method
 * call into a DBusMenuRequest, checking the argument signature before it reads anything. The
 * layout half takes a snapshot of a Menu as a flat list of entries, where an entry's id is its
 * position, and writes those entries into messages as nested structures. Nothing here sends a
 * reply or triggers an item; the caller does that with the request and the layout.
 */
#include "platform/AppKit/DBusMenu.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/View.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace platform::appkit {

namespace {

constexpr const char* kMenuPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kMenuIntrospectableInterface = "org.freedesktop.DBus.Introspectable";

// Accepts null because libdbus returns null for a header field the message lacks, and a method
// call may leave out its interface.
bool named(const char* value, const char* expected)
{
    return value && std::strcmp(value, expected) == 0;
}

DBusMenuRequest refused(std::string error)
{
    // Starts from a fresh request, so nothing decoded before the refusal reaches the caller.
    DBusMenuRequest request;
    request.kind = DBusMenuRequest::Kind::Malformed;
    request.error = std::move(error);
    return request;
}

int32_t readInt32(DBusMessageIter& iter)
{
    // dbus_message_iter_get_basic() writes whatever type the iterator stands on without checking
    // it, so the caller must already have matched the signature.
    dbus_int32_t value = 0;
    dbus_message_iter_get_basic(&iter, &value);
    return value;
}

std::string readString(DBusMessageIter& iter)
{
    const char* value = nullptr;
    dbus_message_iter_get_basic(&iter, &value);
    // Copied into a string, because the pointer belongs to the message and must not be used once
    // that is freed.
    return value ? value : "";
}

// The elements of an array of int32 or of strings the signature already vouched for.
std::vector<int32_t> readInt32Array(DBusMessageIter& iter)
{
    std::vector<int32_t> values;
    DBusMessageIter element;
    dbus_message_iter_recurse(&iter, &element);
    // At the end of the array the argument type is DBUS_TYPE_INVALID, so the loop ends there, at
    // once for an empty array.
    while (dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_INT32) {
        values.push_back(readInt32(element));
        dbus_message_iter_next(&element);
    }
    return values;
}

std::vector<std::string> readStringArray(DBusMessageIter& iter)
{
    std::vector<std::string> values;
    DBusMessageIter element;
    dbus_message_iter_recurse(&iter, &element);
    while (dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_STRING) {
        values.push_back(readString(element));
        dbus_message_iter_next(&element);
    }
    return values;
}

// Each branch matches the full signature first, then reads the arguments in order, advancing the
// iterator between them. A member that matches no branch returns the request with its kind left at
// the default.
DBusMenuRequest decodeMenuMemberCall(DBusMessage* message, const char* member)
{
    using Kind = DBusMenuRequest::Kind;
    DBusMenuRequest request;
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    if (named(member, "GetLayout")) {
        if (!dbus_message_has_signature(message, "iias"))
            return refused("GetLayout takes (iias)");
        request.kind = Kind::GetLayout;
        request.parentId = readInt32(args);
        dbus_message_iter_next(&args);
        request.depth = readInt32(args);
        dbus_message_iter_next(&args);
        request.propertyNames = readStringArray(args);
    } else if (named(member, "GetGroupProperties")) {
        if (!dbus_message_has_signature(message, "aias"))
            return refused("GetGroupProperties takes (aias)");
        request.kind = Kind::GetGroupProperties;
        request.ids = readInt32Array(args);
        dbus_message_iter_next(&args);
        request.propertyNames = readStringArray(args);
    } else if (named(member, "Event")) {
        if (!dbus_message_has_signature(message, "isvu"))
            return refused("Event takes (isvu)");
        request.kind = Kind::Event;
        // Event fills the same lists as EventGroup, with one element each, so both can be handled
        // alike. The variant and the unsigned integer that follow are not read.
        request.ids.push_back(readInt32(args));
        dbus_message_iter_next(&args);
        request.eventIds.push_back(readString(args));
    } else if (named(member, "EventGroup")) {
        if (!dbus_message_has_signature(message, "a(isvu)"))
            return refused("EventGroup takes (a(isvu))");
        request.kind = Kind::EventGroup;
        DBusMessageIter element;
        dbus_message_iter_recurse(&args, &element);
        // ids and eventIds grow together: the same index in both belongs to one event. The fields
        // iterator is separate, so the remaining two fields can be left unread while element moves
        // on to the next struct.
        while (dbus_message_iter_get_arg_type(&element) == DBUS_TYPE_STRUCT) {
            DBusMessageIter fields;
            dbus_message_iter_recurse(&element, &fields);
            request.ids.push_back(readInt32(fields));
            dbus_message_iter_next(&fields);
            request.eventIds.push_back(readString(fields));
            dbus_message_iter_next(&element);
        }
    } else if (named(member, "AboutToShow")) {
        if (!dbus_message_has_signature(message, "i"))
            return refused("AboutToShow takes (i)");
        request.kind = Kind::AboutToShow;
        request.ids.push_back(readInt32(args));
    } else if (named(member, "AboutToShowGroup")) {
        if (!dbus_message_has_signature(message, "ai"))
            return refused("AboutToShowGroup takes (ai)");
        request.kind = Kind::AboutToShowGroup;
        request.ids = readInt32Array(args);
    }
    return request;
}

DBusMenuRequest decodeMenuPropertiesCall(DBusMessage* message, const char* member)
{
    using Kind = DBusMenuRequest::Kind;
    DBusMenuRequest request;
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    if (named(member, "Get")) {
        if (!dbus_message_has_signature(message, "ss"))
            return refused("Get takes (ss)");
        const std::string interface = readString(args);
        dbus_message_iter_next(&args);
        // The Properties interface serves any interface by name, so the first argument has to be
        // checked. The property name is passed on unchecked for the caller to judge.
        if (interface != kDBusMenuInterface)
            return refused("no interface \"" + interface + "\"");
        request.kind = Kind::GetProperty;
        request.property = readString(args);
    } else if (named(member, "GetAll")) {
        if (!dbus_message_has_signature(message, "s"))
            return refused("GetAll takes (s)");
        const std::string interface = readString(args);
        if (interface != kDBusMenuInterface)
            return refused("no interface \"" + interface + "\"");
        request.kind = Kind::GetAllProperties;
    } else if (named(member, "Set")) {
        // Refused by name alone, before its arguments are looked at.
        return refused("the properties are read-only");
    }
    return request;
}

// The tray reads one underscore as the mark of the next letter's access key: the menu's own are doubled.
std::string escapedLabel(const std::string& title)
{
    // The title "save_as" becomes "save__as". Going by bytes is sound for UTF-8, where no
    // multi-byte character contains the underscore's byte.
    std::string label;
    label.reserve(title.size());
    for (const char c : title) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

bool wanted(const std::vector<std::string>& names, const char* name)
{
    // An empty list asks for every property.
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// Writes one {sv} entry. The value is passed by address, as libdbus expects: for a string that is
// the address of the char pointer, not the pointer itself. The type and the signature must name
// the same type.
void appendEntry(DBusMessageIter& dictionary, const char* name, int type, const char* signature, const void* value)
{
    DBusMessageIter entry;
    DBusMessageIter variant;
    dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    // Containers close in the reverse of the order they were opened, the variant before its entry.
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dictionary, &entry);
}

} // namespace

DBusMenuRequest decodeDBusMenuMessage(DBusMessage* message)
{
    using Kind = DBusMenuRequest::Kind;
    DBusMenuRequest request;
    // Messages other than method calls, and calls to other paths, come back as the default
    // request, not as Malformed, so the caller can tell them from a bad call to the menu.
    if (!message || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL
        || !named(dbus_message_get_path(message), kDBusMenuPath))
        return request;
    const char* interface = dbus_message_get_interface(message);
    const char* member = dbus_message_get_member(message);
    if (named(interface, kDBusMenuInterface))
        return decodeMenuMemberCall(message, member);
    if (named(interface, kMenuPropertiesInterface))
        return decodeMenuPropertiesCall(message, member);
    if (named(interface, kMenuIntrospectableInterface) && named(member, "Introspect")) {
        if (!dbus_message_has_signature(message, ""))
            return refused("Introspect takes no arguments");
        request.kind = Kind::Introspect;
    }
    return request;
}

DBusMenuLayout DBusMenuLayout::of(const std::shared_ptr<Menu>& menu)
{
    DBusMenuLayout layout;
    DBusMenuEntry root;
    root.menu = menu;
    // The root goes in first and so takes position 0, the parent number passed to add(). A null
    // menu gives a layout with the root alone.
    layout.m_entries.push_back(std::move(root));
    if (menu)
        layout.add(menu, 0);
    return layout;
}

// Numbers the items depth first. For File (Open, Close) followed by Help, the ids are File 1, Open
// 2, Close 3 and Help 4. The parent's entry must already be in m_entries.
void DBusMenuLayout::add(const std::shared_ptr<Menu>& menu, int32_t parent)
{
    // Brought up to date before the items are read, so that titles, states and the item list are
    // current.
    menu->update();
    // Copied: updating a submenu may rebuild its items, never this menu's.
    const auto items = menu->items();
    for (size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        if (item->isAlternate())
            continue;   // an Option-key twin: the tray has no modifier to show it by
        DBusMenuEntry entry;
        entry.id = int32_t(m_entries.size());
        entry.parent = parent;
        entry.menu = menu;
        // The position in the menu's own item list, skipped alternates included: after Open and
        // its alternate, Close has index 2 although it is the second child.
        entry.index = int(index);
        entry.separator = item->isSeparatorItem();
        std::string title = item->title();
        // For an item drawn by a view, the view's accessibility title replaces the item's title,
        // unless it is missing or empty.
        if (const auto& view = item->view()) {
            if (auto spoken = view->accessibilityTitle(); spoken && !spoken->empty())
                title = *spoken;
        }
        entry.label = escapedLabel(title);
        entry.enabled = item->isEnabled();
        entry.visible = !item->isHidden();
        entry.checkmark = item->state() != MenuItemState::Off;
        entry.toggleState = item->state() == MenuItemState::On ? 1 : item->state() == MenuItemState::Mixed ? -1 : 0;
        // Saved here because entry is moved from before the submenu needs the number.
        const int32_t id = entry.id;
        // Reached by index each time: push_back() here or in a nested call may move the entries
        // and leave a reference dangling.
        m_entries[size_t(parent)].children.push_back(id);
        m_entries.push_back(std::move(entry));
        // Only after the entry is stored, because the nested call appends to its children.
        if (const auto& submenu = item->submenu())
            add(submenu, id);
    }
}

// Compares what the tray is shown. The menu pointer and the item index are left out, so a menu
// rebuilt with equal items counts as the same.
bool DBusMenuLayout::sameAs(const DBusMenuLayout& other) const
{
    auto shown = [](const DBusMenuEntry& e) {
        return std::tie(e.parent, e.children, e.label, e.enabled, e.visible, e.separator, e.checkmark, e.toggleState);
    };
    // With both end iterators given, layouts of different lengths are unequal and neither is read
    // past its end. Ids need no comparison, being positions.
    return std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin(), other.m_entries.end(),
        [&](const DBusMenuEntry& a, const DBusMenuEntry& b) { return shown(a) == shown(b); });
}

const DBusMenuEntry* DBusMenuLayout::entry(int32_t id) const
{
    // Ids come from the other side of the bus, so both bounds are checked. The pointer returned is
    // into m_entries and lasts only as long as the layout stays unchanged.
    if (id < 0 || size_t(id) >= m_entries.size())
        return nullptr;
    return &m_entries[size_t(id)];
}

void DBusMenuLayout::appendProperties(DBusMessageIter& into, const DBusMenuEntry& entry, const std::vector<std::string>& names) const
{
    DBusMessageIter dictionary;
    // The array is opened and closed even when no property is written, since the layout's
    // signature requires it.
    dbus_message_iter_open_container(&into, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
    // Mostly what differs from the protocol's defaults is written: an enabled, visible, unchecked
    // item gets just its label. An entry with a negative parent is no item and can only get
    // children-display.
    if (entry.parent >= 0) {
        if (entry.separator) {
            const char* separator = "separator";
            if (wanted(names, "type"))
                appendEntry(dictionary, "type", DBUS_TYPE_STRING, "s", &separator);
        } else if (wanted(names, "label")) {
            const char* label = entry.label.c_str();
            appendEntry(dictionary, "label", DBUS_TYPE_STRING, "s", &label);
        }
        // A dbus_bool_t is 32 bits wide and libdbus reads that much through the pointer, so a C++
        // bool would not do.
        const dbus_bool_t no = false;
        // A separator is never chosen: the tray needs no word of it.
        if (!entry.enabled && !entry.separator && wanted(names, "enabled"))
            appendEntry(dictionary, "enabled", DBUS_TYPE_BOOLEAN, "b", &no);
        if (!entry.visible && wanted(names, "visible"))
            appendEntry(dictionary, "visible", DBUS_TYPE_BOOLEAN, "b", &no);
        if (entry.checkmark) {
            const char* checkmark = "checkmark";
            const dbus_int32_t state = entry.toggleState;
            if (wanted(names, "toggle-type"))
                appendEntry(dictionary, "toggle-type", DBUS_TYPE_STRING, "s", &checkmark);
            if (wanted(names, "toggle-state"))
                appendEntry(dictionary, "toggle-state", DBUS_TYPE_INT32, "i", &state);
        }
    }
    // Depends on the collected children, so a submenu that is empty or holds only alternates is
    // not announced. It is outside the parent test because the root needs it too.
    if (!entry.children.empty() && wanted(names, "children-display")) {
        const char* submenu = "submenu";
        appendEntry(dictionary, "children-display", DBUS_TYPE_STRING, "s", &submenu);
    }
    dbus_message_iter_close_container(&into, &dictionary);
}

// Writes one node as (ia{sv}av): id, properties, children. A depth of 0 stops at the node, 1 adds
// its direct children, and a negative depth takes the whole tree.
bool DBusMenuLayout::appendLayout(DBusMessageIter& into, int32_t parentId, int32_t depth, const std::vector<std::string>& names) const
{
    const DBusMenuEntry* parent = entry(parentId);
    // Checked before anything is opened, so on false the message is untouched and the caller can
    // still answer with an error.
    if (!parent)
        return false;
    DBusMessageIter node;
    dbus_message_iter_open_container(&into, DBUS_TYPE_STRUCT, nullptr, &node);
    const dbus_int32_t id = parent->id;
    dbus_message_iter_append_basic(&node, DBUS_TYPE_INT32, &id);
    appendProperties(node, *parent, names);
    DBusMessageIter children;
    dbus_message_iter_open_container(&node, DBUS_TYPE_ARRAY, "v", &children);
    // At depth 0 the array stays empty, but children-display has already told the reader that
    // there are children to ask for.
    if (depth != 0) {
        for (const int32_t child : parent->children) {
            DBusMessageIter variant;
            // Each child is wrapped in a variant because a D-Bus signature cannot describe a type
            // that contains itself.
            dbus_message_iter_open_container(&children, DBUS_TYPE_VARIANT, "(ia{sv}av)", &variant);
            // A negative depth is passed on as -1, not decremented, so even the lowest integer
            // cannot overflow. The result needs no check: add() creates an entry for each child id
            // it records.
            appendLayout(variant, child, depth < 0 ? -1 : depth - 1, names);
            dbus_message_iter_close_container(&children, &variant);
        }
    }
    dbus_message_iter_close_container(&node, &children);
    dbus_message_iter_close_container(&into, &node);
    return true;
}

} // namespace platform::appkit
