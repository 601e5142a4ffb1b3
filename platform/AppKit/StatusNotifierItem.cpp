/*
 * Publishes a status item on the D-Bus session bus as a StatusNotifierItem, with its menu as a
 * com.canonical.dbusmenu object, over a private connection of its own. Bus traffic is read on the
 * main queue: readBus dispatches, the filter hands each message to answer, and the free decode
 * functions turn it into a request before anything is done. Clicks from the tray come back as
 * mouse events sent to the button's window, and menu choices as actions of the menu, both on a
 * later turn of the queue. Menu ids are looked up in m_menuLayout, the layout last read from the
 * item, which the calls for the menu share.
 */
#include "platform/AppKit/StatusNotifierItem.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform::appkit {

namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectableInterface = "org.freedesktop.DBus.Introspectable";
// What GetAll walks, in reply order. A name added here needs a branch in appendProperty, or its
// dictionary entry is closed with a key and no value, which is not a valid message.
constexpr std::array kPropertyNames {"Category", "Id", "Title", "Status", "IconName", "IconPixmap", "ToolTip", "ItemIsMenu", "Menu"};

// The types declared here are a promise to callers: they have to agree with the signatures
// decodeItemCall checks and with the variants appendProperty writes, so change them together.
constexpr const char* kIntrospection = R"xml(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>
)xml";

// Its property types have to agree with the variants written at the end of answerMenu, and its
// reply types with what the cases there append.
constexpr const char* kMenuIntrospection = R"xml(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout"><arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
   <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" direction="in"/><arg type="as" direction="in"/>
   <arg type="a(ia{sv})" direction="out"/></method>
  <method name="GetProperty"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="Event"><arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
   <arg type="u" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/></method>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>
)xml";

// libdbus gives null for a header field the message does not carry, such as the interface of a
// call, so null simply matches nothing.
bool is(const char* value, const char* expected)
{
    return value && std::strcmp(value, expected) == 0;
}

StatusNotifierRequest malformed(std::string error)
{
    StatusNotifierRequest request;
    request.kind = StatusNotifierRequest::Kind::Malformed;
    request.error = std::move(error);
    return request;
}

// The string arguments of a message whose signature is all strings, checked against `signature` first.
bool readStrings(DBusMessage* message, const char* signature, std::vector<std::string>& out)
{
    // The check has to come before the loop: dbus_message_iter_get_basic writes whatever type the
    // argument has, and only a string may land in a char pointer.
    if (!dbus_message_has_signature(message, signature))
        return false;
    DBusMessageIter args;
    // False for a message without arguments, which leaves `out` as it was.
    if (dbus_message_iter_init(message, &args)) {
        do {
            const char* value = nullptr;
            dbus_message_iter_get_basic(&args, &value);
            out.emplace_back(value ? value : "");
        } while (dbus_message_iter_next(&args));
    }
    // Each "s" is one character of the signature, so "sss" calls for three strings. `out` has to
    // be empty on entry for the count to hold, and callers may then index up to that count.
    return out.size() == std::strlen(signature);
}

StatusNotifierRequest decodeItemCall(DBusMessage* message, const char* member)
{
    using Kind = StatusNotifierRequest::Kind;
    StatusNotifierRequest request;
    if (is(member, "Scroll")) {
        // The arguments are checked but not kept: a scroll is acknowledged with an empty reply and
        // has no further effect.
        if (!dbus_message_has_signature(message, "is"))
            return malformed("Scroll takes (is)");
        request.kind = Kind::Scroll;
        return request;
    }
    if (is(member, "Activate"))
        request.kind = Kind::Activate;
    else if (is(member, "SecondaryActivate"))
        request.kind = Kind::SecondaryActivate;
    else if (is(member, "ContextMenu"))
        request.kind = Kind::ContextMenu;
    else
        return request;
    // Reached only for the three click members, which share one signature. Once it matches, both
    // reads below are known to find a 32-bit integer, so the iterator results need no check.
    if (!dbus_message_has_signature(message, "ii"))
        return malformed(std::string(member) + " takes (ii)");
    dbus_int32_t x = 0;
    dbus_int32_t y = 0;
    DBusMessageIter args;
    dbus_message_iter_init(message, &args);
    dbus_message_iter_get_basic(&args, &x);
    dbus_message_iter_next(&args);
    dbus_message_iter_get_basic(&args, &y);
    request.x = x;
    request.y = y;
    return request;
}

StatusNotifierRequest decodePropertiesCall(DBusMessage* message, const char* member)
{
    using Kind = StatusNotifierRequest::Kind;
    StatusNotifierRequest request;
    std::vector<std::string> strings;
    if (is(member, "Get")) {
        if (!readStrings(message, "ss", strings))
            return malformed("Get takes (ss)");
        // A Get for another interface at this path is refused here, while an unknown property name
        // passes through and is refused later, when appendProperty does not know it.
        if (strings[0] != kStatusNotifierItemInterface)
            return malformed("no interface \"" + strings[0] + "\"");
        request.kind = Kind::GetProperty;
        request.property = strings[1];
    } else if (is(member, "GetAll")) {
        if (!readStrings(message, "s", strings))
            return malformed("GetAll takes (s)");
        if (strings[0] != kStatusNotifierItemInterface)
            return malformed("no interface \"" + strings[0] + "\"");
        request.kind = Kind::GetAllProperties;
    } else if (is(member, "Set")) {
        // Answered explicitly, so that a caller trying to write gets a reason in place of the
        // library's general unknown-method error.
        return malformed("the properties are read-only");
    }
    return request;
}

// Numbers the bus names within the process. It goes up on each attempt to claim a name, a failed
// one included, so a number is not used twice.
std::atomic<unsigned> itemsPublished {0};

} // namespace

// Sorts a message into a request without touching any item or connection. Whatever is not meant
// for the item's object, null included, comes back as a request left as it was made, which answer
// then tries as a menu call; wrong arguments come back as Malformed with the text for the error
// reply.
StatusNotifierRequest decodeStatusNotifierMessage(DBusMessage* message)
{
    using Kind = StatusNotifierRequest::Kind;
    StatusNotifierRequest request;
    if (!message)
        return request;
    const char* interface = dbus_message_get_interface(message);
    const char* member = dbus_message_get_member(message);
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
        // Only the bus itself says who owns a name.
        std::vector<std::string> names;
        // The three strings are the name, its old owner and its new owner. An empty new owner
        // means the watcher left, which calls for nothing; a non-empty one means a watcher is
        // there that has not heard of this item yet.
        if (is(dbus_message_get_sender(message), DBUS_SERVICE_DBUS) && is(interface, DBUS_INTERFACE_DBUS)
            && is(member, "NameOwnerChanged") && readStrings(message, "sss", names) && names[0] == kStatusNotifierWatcherName
            && !names[2].empty())
            request.kind = Kind::WatcherAppeared;
        return request;
    }
    // The menu lives at a path of its own, so its calls stop here and are decoded separately.
    if (type != DBUS_MESSAGE_TYPE_METHOD_CALL || !is(dbus_message_get_path(message), kStatusNotifierItemPath))
        return request;
    if (is(interface, kStatusNotifierItemInterface))
        return decodeItemCall(message, member);
    if (is(interface, kPropertiesInterface))
        return decodePropertiesCall(message, member);
    if (is(interface, kIntrospectableInterface) && is(member, "Introspect")) {
        // An empty signature matches only a message without arguments.
        if (!dbus_message_has_signature(message, ""))
            return malformed("Introspect takes no arguments");
        request.kind = Kind::Introspect;
    }
    return request;
}

// Turns premultiplied 32-bit pixels in host byte order into the straight-alpha bytes A, R, G, B
// that the tray protocol wants. Row padding is dropped: a row of 30 pixels with a stride of 128
// contributes 120 bytes.
std::vector<uint8_t> networkOrderARGB(const uint8_t* pixels, int width, int height, int stride)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            // Copied rather than read through a cast pointer, which would need aligned data.
            // Taking the channels out by shifts afterwards gives the same output order on
            // little-endian and big-endian hosts.
            std::memcpy(&word, pixels + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
            const uint32_t a = word >> 24;
            // Undoes the premultiplication, rounding to nearest: alpha 128 and channel 64 give (64
            // * 255 + 64) / 128 = 128. Alpha 0 has no colour to recover and must not be divided
            // by. The cap catches a channel larger than its alpha: 101 over 100 would come to 258
            // and wrap when cut to a byte.
            auto straight = [a](uint32_t channel) { return a == 0 ? 0u : std::min(255u, (channel * 255 + a / 2) / a); };
            out.push_back(uint8_t(a));
            out.push_back(uint8_t(straight((word >> 16) & 0xff)));
            out.push_back(uint8_t(straight((word >> 8) & 0xff)));
            out.push_back(uint8_t(straight(word & 0xff)));
        }
    }
    return out;
}

// Connects, claims a bus name and only then builds the object. Any failure gives null with the
// connection cleaned up, and means that the item has no tray entry.
std::unique_ptr<StatusNotifierItem> StatusNotifierItem::publish(const std::shared_ptr<StatusItem>& item)
{
    // libdbus would autolaunch a bus where none is named: a session without one publishes nothing.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!item || !address || !*address)
        return nullptr;
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to this item alone, so the destructor may close it; libdbus
    // forbids closing a shared one, which other code in the process could be using.
    DBusConnection* connection = dbus_connection_open_private(address, &error);
    if (!connection) {
        dbus_error_free(&error);
        return nullptr;
    }
    // A bus that goes away must not end the process; readBus notices the loss and stops reading.
    dbus_connection_set_exit_on_disconnect(connection, false);
    // Process id plus running number keeps names apart between processes and between items: the
    // first item of process 4321 becomes "org.kde.StatusNotifierItem-4321-1".
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++itemsPublished);
    // Registering has to come first, since the bus accepts no other call from a connection before
    // it. Without queueing, a name that is already taken is reported at once, and anything but
    // primary ownership counts as failure. Both calls wait for the bus to answer.
    if (!dbus_bus_register(connection, &error)
        || dbus_bus_request_name(connection, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
            != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        dbus_error_free(&error);
        // A private connection has to be closed before its last reference is dropped; unref alone
        // does not close it.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        return nullptr;
    }
    // From here the object owns the connection, and its destructor does the closing.
    std::unique_ptr<StatusNotifierItem> published(new StatusNotifierItem(connection, name, item));
    return published;
}

StatusNotifierItem::StatusNotifierItem(DBusConnection* connection, std::string busName, std::weak_ptr<StatusItem> item)
    : m_connection(connection), m_busName(std::move(busName)), m_item(std::move(item))
{
    // The filter goes in before the match rule, so that a signal the rule lets through already has
    // a handler. The destructor removes it with the same function and data pointer, which is how
    // libdbus finds it.
    dbus_connection_add_filter(m_connection, &StatusNotifierItem::handleMessage, this, nullptr);
    // No error given: the rule is added without waiting for the bus's answer.
    dbus_bus_add_match(m_connection,
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
        "arg0='org.kde.StatusNotifierWatcher'",
        nullptr);
    // With no watcher running this call reaches nobody. The rule above covers that case: when a
    // watcher takes its name, answer registers again. Asking for the rule first leaves no gap in
    // which a new watcher goes unnoticed.
    registerWithWatcher();
    int fd = -1;
    dbus_connection_get_unix_fd(m_connection, &fd);
    // The source fires when the socket has something to read, and the handler runs on the main
    // queue, where the item's button and menu may be used.
    m_source = dispatch::Source::createRead(fd, dispatch::Queue::main(), whileAlive([this] { readBus(); }));
    // What arrived while the name was being asked for waits in the library, not on the socket.
    dispatch::Queue::main()->async(whileAlive([this] { readBus(); }));
}

// Wraps work that captures `this` for a queue that may run it after the object is gone. The
// closure holds only a weak reference to m_alive, so it does not prolong anything, and once the
// destructor has reset the token the work is skipped.
std::function<void()> StatusNotifierItem::whileAlive(std::function<void()> work) const
{
    return [alive = std::weak_ptr<const bool>(m_alive), work = std::move(work)] {
        if (alive.lock())
            work();
    };
}

StatusNotifierItem::~StatusNotifierItem()
{
    // First, so that reads and presses still queued turn into nothing. The source is cancelled
    // before the connection closes, because closing ends the descriptor the source watches.
    m_alive.reset();
    m_source->cancel();
    dbus_connection_remove_filter(m_connection, &StatusNotifierItem::handleMessage, this);
    // Pushes out what is still queued before the close. The bus gives up the item's name when the
    // connection ends, so the name needs no release of its own.
    dbus_connection_flush(m_connection);
    dbus_connection_close(m_connection);
    dbus_connection_unref(m_connection);
}

void StatusNotifierItem::readBus()
{
    // A timeout of 0 takes what is there and returns without blocking the main queue. False means
    // that the connection is lost, and a closed socket would otherwise keep the source firing.
    if (!dbus_connection_read_write(m_connection, 0)) {
        m_source->cancel();   // The bus went away; the item stays in the menu bar.
        return;
    }
    // One read can bring in several messages, and each dispatch handles at most one. Stopping
    // early would leave the rest in the library's queue, where the socket source does not see
    // them.
    while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) { }
}

// Takes over the caller's reference, so the message must not be used or released afterwards. Null,
// which libdbus returns when it is out of memory, is ignored.
void StatusNotifierItem::send(DBusMessage* message)
{
    if (!message)
        return;
    dbus_connection_send(m_connection, message, nullptr);
    // Written out at once, because only readability of the socket is watched here and nothing
    // would come back later to empty the outgoing queue.
    dbus_connection_flush(m_connection);
    dbus_message_unref(message);
}

void StatusNotifierItem::registerWithWatcher()
{
    DBusMessage* call = dbus_message_new_method_call(kStatusNotifierWatcherName, "/StatusNotifierWatcher",
        kStatusNotifierWatcherName, "RegisterStatusNotifierItem");
    const char* name = m_busName.c_str();
    dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    // The watcher's answer is not used, and the flag spares it from sending one.
    dbus_message_set_no_reply(call, true);
    send(call);
}

void StatusNotifierItem::emitSignal(const char* member)
{
    send(dbus_message_new_signal(kStatusNotifierItemPath, kStatusNotifierItemInterface, member));
}

// Unlike the signals of emitSignal, this one carries the new value, in the same words the Status
// property gives. An item that no longer exists counts as "Passive".
void StatusNotifierItem::statusChanged()
{
    auto item = m_item.lock();
    DBusMessage* signal = dbus_message_new_signal(kStatusNotifierItemPath, kStatusNotifierItemInterface, "NewStatus");
    const char* status = item && item->isVisible() ? "Active" : "Passive";
    dbus_message_append_args(signal, DBUS_TYPE_STRING, &status, DBUS_TYPE_INVALID);
    send(signal);
}

DBusHandlerResult StatusNotifierItem::handleMessage(DBusConnection*, DBusMessage* message, void* self)
{
    // libdbus hands back the pointer given to dbus_connection_add_filter, which is the object
    // itself.
    return static_cast<StatusNotifierItem*>(self)->answer(message);
}

// Turns a tray click into a button press by sending a down and an up through the application, so
// it takes the same route as other mouse events. `alternate` chooses the right button.
void StatusNotifierItem::press(bool alternate)
{
    // Holding the item strongly keeps it in existence until the up is sent, even if what the down
    // sets off lets go of it. Hidden items and buttons without a window take no press.
    auto item = m_item.lock();
    auto button = item ? item->button() : nullptr;
    auto window = button ? button->window() : nullptr;
    if (!window || !item->isVisible())
        return;
    // Where the tray was clicked says nothing about the button: the press lands on its centre.
    const CGRect bounds = button->bounds();
    // Converting to a null view gives window coordinates. For bounds of 30 × 24 at the origin the
    // point converted is (15, 12).
    const CGPoint centre = button->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr);
    const double now = std::chrono::duration<double>(dispatch::MonotonicClock::now().time_since_epoch()).count();
    Application& application = Application::shared();
    application.sendEvent(Event::mouseEvent(alternate ? EventType::RightMouseDown : EventType::LeftMouseDown, centre, 0, now,
        window->windowNumber(), 1, 1));
    application.sendEvent(Event::mouseEvent(alternate ? EventType::RightMouseUp : EventType::LeftMouseUp, centre, 0, now,
        window->windowNumber(), 1, 0));
}

// Writes exactly one variant into `holder`, which is the reply itself for Get and a dictionary
// entry for GetAll. For a name it does not know it writes nothing and clears `known`, so the
// caller can still drop the reply or report an error.
void StatusNotifierItem::appendProperty(DBusMessageIter& holder, const std::string& name, bool& known)
{
    auto item = m_item.lock();
    auto button = item ? item->button() : nullptr;
    known = true;
    auto appendString = [&holder](const std::string& value) {
        DBusMessageIter variant;
        const char* text = value.c_str();
        dbus_message_iter_open_container(&holder, DBUS_TYPE_VARIANT, "s", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
        dbus_message_iter_close_container(&holder, &variant);
    };
    // The button's drawing, at most one pixmap.
    auto appendPixmaps = [&button](DBusMessageIter& into) {
        DBusMessageIter array;
        dbus_message_iter_open_container(&into, DBUS_TYPE_ARRAY, "(iiay)", &array);
        // Drawn anew for each request at one pixel per point, so the icon is as current as the
        // button. A button smaller than one point either way is not drawn; the array is then
        // closed without elements, which is still a valid value of its type.
        auto drawn = button && button->bounds().size.width >= 1 && button->bounds().size.height >= 1
            ? button->cacheDisplayInRect(button->bounds(), 1)
            : Result<graphics::Bitmap>(Error {"StatusNotifierItem", 0, "nothing drawn"});
        if (drawn.ok()) {
            const graphics::Bitmap& bitmap = drawn.value();
            const std::vector<uint8_t> bytes = networkOrderARGB(bitmap.data(), bitmap.width(), bitmap.height(), bitmap.stride());
            const dbus_int32_t width = bitmap.width();
            const dbus_int32_t height = bitmap.height();
            const uint8_t* data = bytes.data();
            DBusMessageIter pixmap;
            DBusMessageIter pixels;
            // Containers have to be closed in the reverse order of opening, and a struct takes no
            // signature because its members define it. The byte array goes in with one call in
            // place of one append per byte.
            dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &pixmap);
            dbus_message_iter_append_basic(&pixmap, DBUS_TYPE_INT32, &width);
            dbus_message_iter_append_basic(&pixmap, DBUS_TYPE_INT32, &height);
            dbus_message_iter_open_container(&pixmap, DBUS_TYPE_ARRAY, "y", &pixels);
            dbus_message_iter_append_fixed_array(&pixels, DBUS_TYPE_BYTE, &data, int(bytes.size()));
            dbus_message_iter_close_container(&pixmap, &pixels);
            dbus_message_iter_close_container(&array, &pixmap);
        }
        dbus_message_iter_close_container(&into, &array);
    };
    if (name == "Category") {
        appendString("ApplicationStatus");
    } else if (name == "Id" || name == "Title") {
        // Both come from the autosave name, so an item that was not given one has them blank.
        appendString(item ? item->autosaveName() : "");
    } else if (name == "Status") {
        appendString(item && item->isVisible() ? "Active" : "Passive");
    } else if (name == "IconName") {
        appendString("");
    } else if (name == "IconPixmap") {
        DBusMessageIter variant;
        dbus_message_iter_open_container(&holder, DBUS_TYPE_VARIANT, "a(iiay)", &variant);
        appendPixmaps(variant);
        dbus_message_iter_close_container(&holder, &variant);
    } else if (name == "ToolTip") {
        const std::string tip = button ? button->toolTip().value_or("") : "";
        const char* empty = "";
        const char* title = tip.c_str();
        DBusMessageIter variant;
        DBusMessageIter tooltip;
        // The members have to follow the order of the signature: string, pixmap array, string,
        // string. The button's tool tip is the third, the title.
        dbus_message_iter_open_container(&holder, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &tooltip);
        dbus_message_iter_append_basic(&tooltip, DBUS_TYPE_STRING, &empty);
        // An array without elements still has to be opened and closed, or the struct would lack
        // its second member.
        DBusMessageIter noPixmaps;
        dbus_message_iter_open_container(&tooltip, DBUS_TYPE_ARRAY, "(iiay)", &noPixmaps);
        dbus_message_iter_close_container(&tooltip, &noPixmaps);
        dbus_message_iter_append_basic(&tooltip, DBUS_TYPE_STRING, &title);
        dbus_message_iter_append_basic(&tooltip, DBUS_TYPE_STRING, &empty);
        dbus_message_iter_close_container(&variant, &tooltip);
        dbus_message_iter_close_container(&holder, &variant);
    } else if (name == "Menu" && item && item->hasTrayMenu()) {
        // Without a menu the condition above fails and the name ends up in the last branch as
        // unknown, so a tray asking for it gets an error in place of a path where nothing answers.
        // GetAll leaves the entry out by the same test.
        DBusMessageIter variant;
        const char* path = kDBusMenuPath;
        dbus_message_iter_open_container(&holder, DBUS_TYPE_VARIANT, "o", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_OBJECT_PATH, &path);
        dbus_message_iter_close_container(&holder, &variant);
    } else if (name == "ItemIsMenu") {
        DBusMessageIter variant;
        // D-Bus booleans are 32 bits wide in libdbus; passing the address of a C++ bool would make
        // it read beyond the variable. False tells the tray that the item takes Activate and is
        // not merely a menu.
        dbus_bool_t no = false;
        dbus_message_iter_open_container(&holder, DBUS_TYPE_VARIANT, "b", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &no);
        dbus_message_iter_close_container(&holder, &variant);
    } else {
        known = false;
    }
}

// Runs inside the library's dispatch, called by the filter. Returning HANDLED means that the
// message was dealt with here; otherwise libdbus goes on and answers an unknown call with an error
// of its own.
DBusHandlerResult StatusNotifierItem::answer(DBusMessage* message)
{
    using Kind = StatusNotifierRequest::Kind;
    const StatusNotifierRequest request = decodeStatusNotifierMessage(message);
    if (request.kind == Kind::WatcherAppeared) {
        registerWithWatcher();
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (request.kind == Kind::Unknown) {
        auto item = m_item.lock();
        // Menu calls are tried only after the item's own decoding found nothing, and only while
        // the item has a menu. Without one they fall through and are refused as unknown.
        if (const DBusMenuRequest menu = decodeDBusMenuMessage(message); menu.kind != DBusMenuRequest::Kind::Unknown && item
            && item->hasTrayMenu())
            return answerMenu(message, menu);
    }
    // The rest (calls of other paths and members) the library answers as unknown.
    if (request.kind == Kind::Unknown || dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // The bad call gets an error that names the expected arguments, sent before a reply is
    // allocated.
    if (request.kind == Kind::Malformed) {
        send(dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS, request.error.c_str()));
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    // Every path below has to hand this reply to send exactly once or unref it, or it leaks.
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    switch (request.kind) {
    case Kind::Activate:
    case Kind::SecondaryActivate:
    case Kind::ContextMenu:
        // On a later turn: the press may track a menu, whose run would read the bus again from inside this
        // dispatch, which the library does not allow.
        send(reply);
        // SecondaryActivate and ContextMenu both become a right-button press and Activate a left
        // one. The guard matters because the item may be removed between this turn and the next.
        dispatch::Queue::main()->async(whileAlive([this, alternate = request.kind != Kind::Activate] { press(alternate); }));
        return DBUS_HANDLER_RESULT_HANDLED;
    case Kind::GetProperty: {
        bool known = false;
        appendProperty(out, request.property, known);
        if (!known) {
            // A method return cannot be turned into an error, so the prepared reply is dropped and
            // a new message takes its place.
            dbus_message_unref(reply);
            const std::string text = "no property \"" + request.property + "\"";
            send(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, text.c_str()));
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        break;
    }
    case Kind::GetAllProperties: {
        DBusMessageIter dictionary;
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
        auto item = m_item.lock();
        for (const char* name : kPropertyNames) {
            // appendProperty writes nothing for Menu here, and an entry holding a key without a
            // value would spoil the whole reply.
            if (std::strcmp(name, "Menu") == 0 && !(item && item->hasTrayMenu()))
                continue;
            DBusMessageIter entry;
            // Not looked at afterwards: with Menu skipped when there is none, every remaining name
            // has a branch.
            bool known = false;
            dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
            appendProperty(entry, name, known);
            dbus_message_iter_close_container(&dictionary, &entry);
        }
        dbus_message_iter_close_container(&out, &dictionary);
        break;
    }
    case Kind::Introspect:
        dbus_message_iter_append_basic(&out, DBUS_TYPE_STRING, &kIntrospection);
        break;
    // Scroll arrives here, and the caller gets an empty reply.
    default:
        break;
    }
    send(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// Only announces the change. The layout is read again when the tray next asks for the whole tree
// or is about to show it, so several changes in a row cost one signal each but no rebuilding.
void StatusNotifierItem::menuChanged()
{
    ++m_menuRevision;
    emitLayoutUpdated();
}

void StatusNotifierItem::emitLayoutUpdated()
{
    DBusMessage* signal = dbus_message_new_signal(kDBusMenuPath, kDBusMenuInterface, "LayoutUpdated");
    const dbus_uint32_t revision = m_menuRevision;
    // Id 0 is the root of the menu, so the signal declares the whole tree out of date rather than
    // one submenu.
    const dbus_int32_t parent = 0;
    dbus_message_append_args(signal, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent, DBUS_TYPE_INVALID);
    send(signal);
}

// Reads the item's menu again, which runs the provider where one is set, and says whether the
// layout differs from the one held. The new layout replaces the old even when they are equal, so
// that later choices go to the menu just made. The comparison has to come before the move, which
// empties `fresh`.
bool StatusNotifierItem::refreshMenuLayout()
{
    auto item = m_item.lock();
    DBusMenuLayout fresh = DBusMenuLayout::of(item ? item->trayMenu() : nullptr);
    const bool changed = !fresh.sameAs(m_menuLayout);
    m_menuLayout = std::move(fresh);
    return changed;
}

// Performs the entry the tray names by its id in the layout last read. The root, separators,
// entries with a submenu, disabled entries and unknown ids are quietly ignored.
void StatusNotifierItem::choose(int32_t id)
{
    const DBusMenuEntry* chosen = m_menuLayout.entry(id);
    if (!chosen || chosen->parent < 0 || chosen->separator || !chosen->children.empty() || !chosen->enabled)
        return;
    // On a later turn, as a press is: the action may run a session of its own.
    dispatch::Queue::main()->async([menu = chosen->menu, index = chosen->index] { menu->performActionForItemAtIndex(index); });
}

// Answers calls on the menu's object from m_menuLayout. As in answer, the prepared reply is either
// sent once at the end or released before an error goes out in its place.
DBusHandlerResult StatusNotifierItem::answerMenu(DBusMessage* message, const DBusMenuRequest& request)
{
    using Kind = DBusMenuRequest::Kind;
    auto fail = [&](const char* name, const std::string& text) {
        send(dbus_message_new_error(message, name, text.c_str()));
        return DBUS_HANDLER_RESULT_HANDLED;
    };
    if (request.kind == Kind::Malformed)
        return fail(DBUS_ERROR_INVALID_ARGS, request.error);
    // Read on first use and whenever the tray asks for the tree from the root. A request for a
    // submenu uses the layout held, so the ids the tray got with the root still mean the same
    // entries.
    if (m_menuLayout.entries().empty() || (request.kind == Kind::GetLayout && request.parentId == 0))
        refreshMenuLayout();
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    // Looks at the layout as it is when called, so the group calls run it after any refresh.
    auto unknownIds = [&] {
        std::vector<dbus_int32_t> unknown;
        for (const int32_t id : request.ids)
            if (!m_menuLayout.entry(id))
                unknown.push_back(id);
        return unknown;
    };
    auto appendIds = [](DBusMessageIter& into, const std::vector<dbus_int32_t>& ids) {
        DBusMessageIter array;
        dbus_message_iter_open_container(&into, DBUS_TYPE_ARRAY, "i", &array);
        for (const dbus_int32_t id : ids)
            dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &id);
        dbus_message_iter_close_container(&into, &array);
    };
    switch (request.kind) {
    case Kind::GetLayout: {
        // Checked before anything is appended, since the parent id comes straight from the caller.
        if (!m_menuLayout.entry(request.parentId)) {
            dbus_message_unref(reply);
            return fail(DBUS_ERROR_INVALID_ARGS, "no menu item " + std::to_string(request.parentId));
        }
        // Sent ahead of the tree so that the tray can tell which LayoutUpdated signal this layout
        // answers.
        const dbus_uint32_t revision = m_menuRevision;
        dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &revision);
        m_menuLayout.appendLayout(out, request.parentId, request.depth, request.propertyNames);
        break;
    }
    case Kind::GetGroupProperties: {
        DBusMessageIter array;
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(ia{sv})", &array);
        for (const int32_t id : request.ids) {
            const DBusMenuEntry* entry = m_menuLayout.entry(id);
            // Ids that are not in the layout are left out without an error, so one stale id does
            // not cost the tray the properties of the others.
            if (!entry)
                continue;
            DBusMessageIter pair;
            const dbus_int32_t number = id;
            dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &pair);
            dbus_message_iter_append_basic(&pair, DBUS_TYPE_INT32, &number);
            m_menuLayout.appendProperties(pair, *entry, request.propertyNames);
            dbus_message_iter_close_container(&array, &pair);
        }
        dbus_message_iter_close_container(&out, &array);
        break;
    }
    case Kind::Event:
        // The single-entry calls read front(), so they depend on the decoder having put one id,
        // and here one event name, into the request.
        if (!m_menuLayout.entry(request.ids.front())) {
            dbus_message_unref(reply);
            return fail(DBUS_ERROR_INVALID_ARGS, "no menu item " + std::to_string(request.ids.front()));
        }
        // Other events, such as the pointer resting on an entry, are acknowledged with an empty
        // reply and cause nothing.
        if (request.eventIds.front() == "clicked")
            choose(request.ids.front());
        break;
    case Kind::EventGroup:
        // ids and eventIds run in parallel, entry i of one belonging to entry i of the other. An
        // unknown id does not stop the rest; it is reported in the list appended after the loop.
        for (size_t i = 0; i < request.ids.size(); ++i)
            if (request.eventIds[i] == "clicked")
                choose(request.ids[i]);
        appendIds(out, unknownIds());
        break;
    case Kind::AboutToShow: {
        // The tray is about to show the menu: what changed since it last read it is read again.
        const dbus_bool_t needsUpdate = request.ids.front() == 0 && refreshMenuLayout();
        // Only the root is read again; for any other id the test stops early and the answer is
        // false. With revision 4, a changed menu makes it 5 and answers true, an unchanged one
        // leaves 4 and answers false.
        if (needsUpdate)
            ++m_menuRevision;
        dbus_message_iter_append_basic(&out, DBUS_TYPE_BOOLEAN, &needsUpdate);
        break;
    }
    case Kind::AboutToShowGroup: {
        std::vector<dbus_int32_t> updates;
        // However many ids are asked about, the menu is read at most once, and only if the root is
        // among them.
        if (std::find(request.ids.begin(), request.ids.end(), 0) != request.ids.end() && refreshMenuLayout()) {
            ++m_menuRevision;
            updates.push_back(0);
        }
        appendIds(out, updates);
        // Appended after the refresh, so an id that the new layout no longer has is reported as
        // unknown. The updated ids have to come first, as the introspection declares.
        appendIds(out, unknownIds());
        break;
    }
    case Kind::GetProperty:
    case Kind::GetAllProperties: {
        const dbus_uint32_t version = 3;
        const char* direction = "ltr";
        const char* status = "normal";
        // Returns false before opening any container, so for an unknown name the reply is
        // untouched and can be dropped for an error.
        auto append = [&](DBusMessageIter& holder, const std::string& name) {
            DBusMessageIter variant;
            if (name == "Version") {
                dbus_message_iter_open_container(&holder, DBUS_TYPE_VARIANT, "u", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &version);
            } else if (name == "TextDirection" || name == "Status") {
                dbus_message_iter_open_container(&holder, DBUS_TYPE_VARIANT, "s", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, name == "Status" ? &status : &direction);
            } else if (name == "IconThemePath") {
                DBusMessageIter none;
                dbus_message_iter_open_container(&holder, DBUS_TYPE_VARIANT, "as", &variant);
                dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &none);
                dbus_message_iter_close_container(&variant, &none);
            } else {
                return false;
            }
            dbus_message_iter_close_container(&holder, &variant);
            return true;
        };
        if (request.kind == Kind::GetProperty) {
            if (!append(out, request.property)) {
                dbus_message_unref(reply);
                return fail(DBUS_ERROR_UNKNOWN_PROPERTY, "no property \"" + request.property + "\"");
            }
            break;
        }
        DBusMessageIter dictionary;
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
        // The same names the lambda answers, which is why its result is not checked; a name added
        // to only one of the two would break this reply or go unlisted.
        for (const char* name : {"Version", "TextDirection", "Status", "IconThemePath"}) {
            DBusMessageIter entry;
            dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
            append(entry, name);
            dbus_message_iter_close_container(&dictionary, &entry);
        }
        dbus_message_iter_close_container(&out, &dictionary);
        break;
    }
    case Kind::Introspect:
        dbus_message_iter_append_basic(&out, DBUS_TYPE_STRING, &kMenuIntrospection);
        break;
    default:
        break;
    }
    // Event gets here with nothing appended: its empty return is the acknowledgement the caller
    // waits for.
    send(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

} // namespace platform::appkit
