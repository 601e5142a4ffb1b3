// DBusMenuTests: a menu numbered and described as a tray reads it (separators, checks, submenus, disabled and hidden
// items, hosted views by their spoken titles, Option-key twins left out), a layout read back as the tray decodes it,
// and the decoding of the tray's calls with arguments of other types or counts refused.
#include "platform/AppKit/DBusMenu.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace platform::appkit;

namespace {

// The action name "noop:" is the same for each item made here, so tests tell items apart by title,
// state and flags.
std::shared_ptr<MenuItemObject> item(const std::string& title)
{
    auto made = MenuItemObject::create(title, "noop:");
    return made;
}

// "Volume_Up" checked, a separator, "Output" with a submenu of "Speakers" (disabled) and "Hidden" (hidden), a hosted
// view spoken as "Volume slider", and an Option-key twin of the first.
std::shared_ptr<Menu> sampleMenu()
{
    auto menu = Menu::create("Tray");
    // Automatic enabling is off here and in the submenu, so the enabled flags set by hand are the
    // ones the layout is expected to report.
    menu->setAutoenablesItems(false);
    auto checked = item("Volume_Up");
    checked->setState(MenuItemState::On);
    menu->addItem(checked);
    // The twin sits at index 1 and pushes the later items down by one: separator 2, "Output" 3,
    // hosted view 4. The layout test relies on this to tell an item's index from its id.
    auto twin = item("Volume Up Quietly");
    twin->setAlternate(true);
    menu->addItem(twin);
    menu->addItem(MenuItemObject::separatorItem());
    auto output = item("Output");
    auto submenu = Menu::create("Output");
    submenu->setAutoenablesItems(false);
    auto speakers = item("Speakers");
    speakers->setEnabled(false);
    submenu->addItem(speakers);
    auto hidden = item("Hidden");
    hidden->setHidden(true);
    submenu->addItem(hidden);
    output->setSubmenu(submenu);
    menu->addItem(output);
    // The title is empty on purpose, so the label "Volume slider" can only come from the view's
    // accessibility title.
    auto hosted = item("");
    auto view = View::create(CGRectMake(0, 0, 250, 22));
    view->setAccessibilityTitle("Volume slider");
    hosted->setView(view);
    menu->addItem(hosted);
    return menu;
}

// Ids are given in the order a depth-first walk meets the items. The root is 0, then "Volume_Up"
// 1, the separator 2, "Output" 3, its children 4 and 5, and only then the hosted view 6. The twin
// takes no number.
TEST(DBusMenuLayout, NumbersTheItemsDepthFirstAndSaysWhatATrayShows)
{
    const DBusMenuLayout layout = DBusMenuLayout::of(sampleMenu());
    // One expected entry, field by field. The children are ids in menu order, and a parent of -1
    // marks the root.
    struct Row {
        int32_t id;
        int32_t parent;
        const char* label;
        bool enabled;
        bool visible;
        bool separator;
        bool checkmark;
        int32_t toggleState;
        std::vector<int32_t> children;
    };
    // The label's underscore is doubled because a single one marks an access key in this menu
    // protocol, so "Volume_Up" is expected as "Volume__Up". A hidden item keeps its id and its
    // place among its parent's children and only has visible false, while the twin appears
    // nowhere. The separator is expected to be disabled.
    const Row rows[] = {
        {0, -1, "", true, true, false, false, 0, {1, 2, 3, 6}},
        {1, 0, "Volume__Up", true, true, false, true, 1, {}},
        {2, 0, "", false, true, true, false, 0, {}},
        {3, 0, "Output", true, true, false, false, 0, {4, 5}},
        {4, 3, "Speakers", false, true, false, false, 0, {}},
        {5, 3, "Hidden", true, false, false, false, 0, {}},
        {6, 0, "Volume slider", true, true, false, false, 0, {}},
    };
    // Five items in the tray menu, two in the submenu and the root make eight. Without the twin
    // there are seven.
    ASSERT_EQ(layout.entries().size(), std::size(rows)) << "the Option-key twin is left out";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const DBusMenuEntry* entry = layout.entry(row.id);
        // This has to stop the test on failure, since the lines below read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->parent, row.parent);
        EXPECT_EQ(entry->label, row.label);
        EXPECT_EQ(entry->enabled, row.enabled);
        EXPECT_EQ(entry->visible, row.visible);
        EXPECT_EQ(entry->separator, row.separator);
        EXPECT_EQ(entry->checkmark, row.checkmark);
        EXPECT_EQ(entry->toggleState, row.toggleState);
        EXPECT_EQ(entry->children, row.children);
    }
    // Ids run from 0 to 6, so 7 is the first one past the end. The value -1 is the root's parent
    // and must not lead to an entry either.
    EXPECT_EQ(layout.entry(7), nullptr);
    EXPECT_EQ(layout.entry(-1), nullptr);
    // An entry leads back to its item through its menu and its index there, not through its id.
    EXPECT_EQ(layout.entry(3)->menu->itemAtIndex(layout.entry(3)->index)->title(), "Output");
    // The hosted view has id 6 but index 4, so using one number for the other would reach the
    // wrong item.
    EXPECT_EQ(layout.entry(6)->index, 4) << "the index in its own menu, counting the twin";
    // The second menu is built afresh with items of its own, so equality has to rest on what the
    // entries say and not on which objects they came from.
    EXPECT_TRUE(layout.sameAs(DBusMenuLayout::of(sampleMenu())));
    auto changed = sampleMenu();
    // One check mark turned off is the only difference, and it must be enough to make the layouts
    // unequal.
    changed->itemAtIndex(0)->setState(MenuItemState::Off);
    EXPECT_FALSE(layout.sameAs(DBusMenuLayout::of(changed)));
}

// One node of a layout read back: its id, its properties as text, its children.
struct Node {
    // No entry has the id -1, so a node that was never filled in can't pass for the root, whose id
    // is 0.
    int32_t id = -1;
    std::map<std::string, std::string> properties;
    // A vector of the type still being defined is allowed since C++17.
    std::vector<Node> children;
};

// Expects the iterator to stand on a structure of the form (ia{sv}av) and reads its three fields
// in that order. It calls itself for each child, so the result mirrors the tree as deep as it was
// written. Strings are copied into the node, which therefore stays valid after the message is
// released.
Node readNode(DBusMessageIter& structure)
{
    Node node;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&structure, &fields);
    dbus_message_iter_get_basic(&fields, &node.id);
    dbus_message_iter_next(&fields);
    DBusMessageIter dictionary;
    dbus_message_iter_recurse(&fields, &dictionary);
    // On an empty dictionary the type is invalid from the start, so the loop is skipped and the
    // node has no properties.
    while (dbus_message_iter_get_arg_type(&dictionary) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        DBusMessageIter variant;
        dbus_message_iter_recurse(&dictionary, &entry);
        const char* key = nullptr;
        // The pointer refers to memory owned by the message, and nothing here frees it. The map
        // below makes its own copy.
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        // Each value is wrapped in a variant, so one more step inward is needed before its real
        // type can be seen.
        dbus_message_iter_recurse(&entry, &variant);
        std::string text;
        switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_STRING: {
            const char* value = nullptr;
            dbus_message_iter_get_basic(&variant, &value);
            text = value;
            break;
        }
        case DBUS_TYPE_BOOLEAN: {
            // dbus_bool_t is 32 bits wide. Reading into a C++ bool would write past the variable.
            dbus_bool_t value = false;
            dbus_message_iter_get_basic(&variant, &value);
            text = value ? "true" : "false";
            break;
        }
        case DBUS_TYPE_INT32: {
            dbus_int32_t value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            text = std::to_string(value);
            break;
        }
        default:
            // A value of a type not handled above turns into "?", which none of the expected maps
            // contains, so the comparison fails instead of the property going unnoticed.
            text = "?";
        }
        node.properties[key] = text;
        dbus_message_iter_next(&dictionary);
    }
    // The loop moved only its own iterator. This one still stands on the dictionary and has to
    // step over it to reach the children.
    dbus_message_iter_next(&fields);
    DBusMessageIter children;
    dbus_message_iter_recurse(&fields, &children);
    // Children come as variants because a D-Bus signature can't describe a structure that contains
    // itself.
    while (dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT) {
        DBusMessageIter variant;
        dbus_message_iter_recurse(&children, &variant);
        // The variant's iterator stands on the child's structure, which is just what this function
        // expects.
        node.children.push_back(readNode(variant));
        dbus_message_iter_next(&children);
    }
    return node;
}

// Writes the layout into a message and reads it back from the same message, with no bus involved.
// The parent is the id to start from, and the depth and names are passed on as a tray would give
// them.
Node layoutAsRead(const DBusMenuLayout& layout, int32_t parent, int32_t depth, const std::vector<std::string>& names)
{
    // The message is only a container for the arguments and is never sent. The destination "a.b"
    // just has to be a well-formed bus name.
    DBusMessage* message = dbus_message_new_method_call("a.b", kDBusMenuPath, kDBusMenuInterface, "GetLayout");
    DBusMessageIter out;
    dbus_message_iter_init_append(message, &out);
    // An EXPECT is used because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(layout.appendLayout(out, parent, depth, names));
    // The form is checked before reading, since readNode takes the order and types of the fields
    // for granted.
    EXPECT_STREQ(dbus_message_get_signature(message), "(ia{sv}av)");
    DBusMessageIter in;
    dbus_message_iter_init(message, &in);
    Node node = readNode(in);
    // Released only after the reading is over, because the iterators point into the message.
    dbus_message_unref(message);
    return node;
}

TEST(DBusMenuLayout, ALayoutReadBackGivesOnlyWhatDiffersFromATraysDefaultsAndStopsAtItsDepth)
{
    const DBusMenuLayout layout = DBusMenuLayout::of(sampleMenu());
    // A depth of -1 asks for the whole tree, and an empty list of names asks for each property
    // that has something to say.
    const Node root = layoutAsRead(layout, 0, -1, {});
    // The root is enabled, visible and without a label. Those are the defaults, so only the mark
    // that it has children is left.
    EXPECT_EQ(root.properties, (std::map<std::string, std::string> {{"children-display", "submenu"}}));
    ASSERT_EQ(root.children.size(), 4U);
    EXPECT_EQ(root.children[0].properties,
        (std::map<std::string, std::string> {{"label", "Volume__Up"}, {"toggle-type", "checkmark"}, {"toggle-state", "1"}}));
    // The separator's entry is disabled, yet the layout sends nothing but its type.
    EXPECT_EQ(root.children[1].properties, (std::map<std::string, std::string> {{"type", "separator"}}));
    EXPECT_EQ(root.children[2].properties, (std::map<std::string, std::string> {{"label", "Output"}, {"children-display", "submenu"}}));
    ASSERT_EQ(root.children[2].children.size(), 2U);
    // Enabled and visible appear only when false. "Speakers" shows the first and "Hidden", below,
    // the second.
    EXPECT_EQ(root.children[2].children[0].properties, (std::map<std::string, std::string> {{"label", "Speakers"}, {"enabled", "false"}}));
    EXPECT_EQ(root.children[2].children[1].properties, (std::map<std::string, std::string> {{"label", "Hidden"}, {"visible", "false"}}));

    // Depth 1 gives the root's children without theirs. The names then filter the properties, so
    // "Output" keeps its label and loses "children-display".
    const Node shallow = layoutAsRead(layout, 0, 1, {"label"});
    ASSERT_EQ(shallow.children.size(), 4U);
    EXPECT_TRUE(shallow.children[2].children.empty()) << "one level down only";
    EXPECT_EQ(shallow.children[2].properties, (std::map<std::string, std::string> {{"label", "Output"}})) << "the names asked for";
    // A layout can start at an item other than the root, and depth 0 gives that item alone.
    EXPECT_EQ(layoutAsRead(layout, 3, 0, {}).id, 3);

    // Built by hand here because layoutAsRead expects the writing to succeed and then reads the
    // result.
    DBusMessage* message = dbus_message_new_method_call("a.b", kDBusMenuPath, kDBusMenuInterface, "GetLayout");
    DBusMessageIter out;
    dbus_message_iter_init_append(message, &out);
    EXPECT_FALSE(layout.appendLayout(out, 42, -1, {})) << "no such item";
    dbus_message_unref(message);
}

// The small functions below each return a writer that fills a message with arguments of one shape.
// The table pairs a writer with the kind the decoder should report, and the loop at the end runs
// them.
TEST(DBusMenuMessage, DecodesTheTraysCallsAndRefusesArgumentsOfOtherTypesOrCounts)
{
    using Kind = DBusMenuRequest::Kind;
    const char* menu = kDBusMenuInterface;
    const char* properties = "org.freedesktop.DBus.Properties";
    auto layoutCall = [](dbus_int32_t parent, dbus_int32_t depth, std::vector<const char*> names) {
        // Captured by copy, as the writer runs long after the call that made it has returned. The
        // same holds for the writers below.
        return [=](DBusMessage* m) {
            DBusMessageIter out;
            DBusMessageIter array;
            dbus_message_iter_init_append(m, &out);
            dbus_message_iter_append_basic(&out, DBUS_TYPE_INT32, &parent);
            dbus_message_iter_append_basic(&out, DBUS_TYPE_INT32, &depth);
            // "s" is the type of the elements, not of the array. An array opened and closed with
            // no names is still an argument, which is different from leaving it out.
            dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "s", &array);
            for (const char* name : names)
                dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &name);
            dbus_message_iter_close_container(&out, &array);
        };
    };
    // Writes the four arguments of a single event: id, event name, a variant of data and a time.
    // The table's check looks only at the first two.
    auto event = [](dbus_int32_t id, const char* eventId) {
        return [=](DBusMessage* m) {
            DBusMessageIter out;
            DBusMessageIter variant;
            dbus_message_iter_init_append(m, &out);
            dbus_message_iter_append_basic(&out, DBUS_TYPE_INT32, &id);
            dbus_message_iter_append_basic(&out, DBUS_TYPE_STRING, &eventId);
            const dbus_int32_t data = 0;
            dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "i", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &data);
            dbus_message_iter_close_container(&out, &variant);
            const dbus_uint32_t timestamp = 7;
            dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &timestamp);
        };
    };
    // Writes one array of structures, each holding the same four fields as a single event.
    auto eventGroup = [](std::vector<std::pair<dbus_int32_t, const char*>> events) {
        return [=](DBusMessage* m) {
            DBusMessageIter out;
            DBusMessageIter array;
            dbus_message_iter_init_append(m, &out);
            dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(isvu)", &array);
            for (const auto& [id, eventId] : events) {
                DBusMessageIter structure;
                DBusMessageIter variant;
                // libdbus takes no signature for a structure. Its type follows from what is
                // appended to it.
                dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &structure);
                dbus_message_iter_append_basic(&structure, DBUS_TYPE_INT32, &id);
                dbus_message_iter_append_basic(&structure, DBUS_TYPE_STRING, &eventId);
                const char* data = "";
                // The data is a string here and an integer in the single event, so the decoder has
                // to accept either inside the variant.
                dbus_message_iter_open_container(&structure, DBUS_TYPE_VARIANT, "s", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &data);
                dbus_message_iter_close_container(&structure, &variant);
                const dbus_uint32_t timestamp = 0;
                dbus_message_iter_append_basic(&structure, DBUS_TYPE_UINT32, &timestamp);
                // Containers close from the inside out: the variant, then the structure, then the
                // array.
                dbus_message_iter_close_container(&array, &structure);
            }
            dbus_message_iter_close_container(&out, &array);
        };
    };
    auto ids = [](std::vector<dbus_int32_t> values) {
        return [=](DBusMessage* m) {
            DBusMessageIter out;
            DBusMessageIter array;
            dbus_message_iter_init_append(m, &out);
            dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "i", &array);
            for (const dbus_int32_t value : values)
                dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &value);
            dbus_message_iter_close_container(&out, &array);
        };
    };
    // Each string becomes an argument of its own, unlike the names of a layout call, which share
    // one array.
    auto strings = [](std::vector<const char*> values) {
        return [=](DBusMessage* m) {
            for (const char* value : values)
                dbus_message_append_args(m, DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID);
        };
    };
    auto oneInt = [](dbus_int32_t value) {
        return [=](DBusMessage* m) { dbus_message_append_args(m, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID); };
    };
    // One call and what should come of it. Empty arguments mean a call without any, and an empty
    // check means that only the kind is compared.
    struct Case {
        const char* what;
        const char* interface;
        const char* member;
        const char* path;
        std::function<void(DBusMessage*)> arguments;
        Kind kind;
        std::function<void(const DBusMenuRequest&)> check = {};
    };
    const std::vector<Case> cases {
        {"layout", menu, "GetLayout", kDBusMenuPath, layoutCall(3, 1, {"label", "enabled"}), Kind::GetLayout,
            [](const DBusMenuRequest& r) {
                EXPECT_EQ(r.parentId, 3);
                EXPECT_EQ(r.depth, 1);
                EXPECT_EQ(r.propertyNames, (std::vector<std::string> {"label", "enabled"}));
            }},
        {"layout without names", menu, "GetLayout", kDBusMenuPath, [](DBusMessage* m) {
             // Two integers with no array after them: a missing list of names is malformed, though
             // an empty one is fine.
             dbus_int32_t parent = 0;
             dbus_int32_t depth = -1;
             dbus_message_append_args(m, DBUS_TYPE_INT32, &parent, DBUS_TYPE_INT32, &depth, DBUS_TYPE_INVALID);
         }, Kind::Malformed},
        {"event", menu, "Event", kDBusMenuPath, event(4, "clicked"), Kind::Event,
            [](const DBusMenuRequest& r) {
                EXPECT_EQ(r.ids, std::vector<int32_t> {4});
                EXPECT_EQ(r.eventIds, std::vector<std::string> {"clicked"});
            }},
        {"event without its data", menu, "Event", kDBusMenuPath, [](DBusMessage* m) {
             // The id and name are right, but the variant and the time are missing, so the count
             // is wrong.
             dbus_int32_t id = 4;
             const char* eventId = "clicked";
             dbus_message_append_args(m, DBUS_TYPE_INT32, &id, DBUS_TYPE_STRING, &eventId, DBUS_TYPE_INVALID);
         }, Kind::Malformed},
        {"event group", menu, "EventGroup", kDBusMenuPath, eventGroup({{1, "hovered"}, {2, "clicked"}}), Kind::EventGroup,
            [](const DBusMenuRequest& r) {
                // Ids and event names are two parallel lists, so the event at one position in the
                // first is named at the same position in the second.
                EXPECT_EQ(r.ids, (std::vector<int32_t> {1, 2}));
                EXPECT_EQ(r.eventIds, (std::vector<std::string> {"hovered", "clicked"}));
            }},
        {"group properties", menu, "GetGroupProperties", kDBusMenuPath, [ids](DBusMessage* m) {
             ids({1, 2})(m);
             DBusMessageIter out;
             DBusMessageIter array;
             // A new append iterator starts at the end of the body, so this empty array of names
             // follows the ids written above. The next row sends the ids alone and is refused.
             dbus_message_iter_init_append(m, &out);
             dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "s", &array);
             dbus_message_iter_close_container(&out, &array);
         }, Kind::GetGroupProperties, [](const DBusMenuRequest& r) { EXPECT_EQ(r.ids, (std::vector<int32_t> {1, 2})); }},
        {"group properties without names", menu, "GetGroupProperties", kDBusMenuPath, ids({1}), Kind::Malformed},
        {"about to show", menu, "AboutToShow", kDBusMenuPath, oneInt(0), Kind::AboutToShow},
        {"about to show by name", menu, "AboutToShow", kDBusMenuPath, strings({"0"}), Kind::Malformed},
        {"about to show a group", menu, "AboutToShowGroup", kDBusMenuPath, ids({0, 3}), Kind::AboutToShowGroup},
        {"a property", properties, "Get", kDBusMenuPath, strings({menu, "Version"}), Kind::GetProperty,
            [](const DBusMenuRequest& r) { EXPECT_EQ(r.property, "Version"); }},
        {"the item's interface's property here", properties, "Get", kDBusMenuPath,
            strings({"org.kde.StatusNotifierItem", "Id"}), Kind::Malformed},
        {"all properties", properties, "GetAll", kDBusMenuPath, strings({menu}), Kind::GetAllProperties},
        {"setting", properties, "Set", kDBusMenuPath, strings({menu, "Status", "x"}), Kind::Malformed},
        {"introspection", "org.freedesktop.DBus.Introspectable", "Introspect", kDBusMenuPath, {}, Kind::Introspect},
        {"another path", menu, "GetLayout", "/StatusNotifierItem", layoutCall(0, -1, {}), Kind::Unknown},
        {"another member", menu, "Vanish", kDBusMenuPath, {}, Kind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DBusMessage* message = dbus_message_new_method_call("a.b", c.path, c.interface, c.member);
        // Calling an empty std::function would throw, so calls without arguments skip this.
        if (c.arguments)
            c.arguments(message);
        const DBusMenuRequest request = decodeDBusMenuMessage(message);
        EXPECT_EQ(request.kind, c.kind);
        if (request.kind == Kind::Malformed) {
            // A refusal has to carry a text saying why, whatever its wording.
            EXPECT_FALSE(request.error.empty());
        }
        // With the wrong kind the fields mean nothing, so they are compared only when the kind is
        // right.
        if (c.check && request.kind == c.kind)
            c.check(request);
        dbus_message_unref(message);
    }
    // Path, interface and member are those of a real call. Only the message type differs, and that
    // must be enough to ignore it.
    DBusMessage* signal = dbus_message_new_signal(kDBusMenuPath, menu, "GetLayout");
    EXPECT_EQ(decodeDBusMenuMessage(signal).kind, Kind::Unknown) << "a signal asks nothing";
    dbus_message_unref(signal);
    // No message at all is answered like an unknown one, not with a crash.
    EXPECT_EQ(decodeDBusMenuMessage(nullptr).kind, Kind::Unknown);
}

} // namespace
