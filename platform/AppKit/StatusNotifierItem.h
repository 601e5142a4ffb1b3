// platform::appkit::StatusNotifierItem: a status item shown in the desktop's tray, published on the session bus.
#pragma once

// While a session bus is reachable (DBUS_SESSION_BUS_ADDRESS; never
// autolaunched), each status item also owns a connection of its own with the
// name "org.kde.StatusNotifierItem-<pid>-<n>", answers at "/StatusNotifierItem"
// and registers that name with "org.kde.StatusNotifierWatcher" (again whenever
// a watcher appears). Its "Id" is the item's autosave name, "ToolTip" the
// button's tool tip, "Status" "Active" while the item is visible, else
// "Passive", and "IconPixmap" the button's drawing. The tray's "Activate"
// becomes a left press of the button, "SecondaryActivate" and "ContextMenu" a
// right one. An item with a tray menu (StatusItem::trayMenu) also says "Menu"
// and serves that menu at "/MenuBar" as "com.canonical.dbusmenu" (DBusMenu.h):
// the tray's "clicked" chooses the item as a click in the menu does, and
// menuChanged() or a menu found changed when the tray is about to show it
// sends "LayoutUpdated". Closing the connection takes the name, and so the
// item, off the bus. The connection is read on the main queue; main thread.
//
//     auto tray = StatusNotifierItem::publish(item);   // none without a bus
//     tray->toolTipChanged();

#include "platform/AppKit/DBusMenu.h"
#include "platform/Dispatch/Source.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::appkit {

class StatusItem;

inline constexpr const char* kStatusNotifierWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kStatusNotifierItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kStatusNotifierItemPath = "/StatusNotifierItem";

// What a message read from the bus asks of the item. Everything is checked:
// a member with arguments of other types or counts is Malformed.
struct StatusNotifierRequest {
    enum class Kind {
        Activate,            // primary press
        SecondaryActivate,   // alternate press
        ContextMenu,         // alternate press
        Scroll,              // answered, does nothing
        GetProperty,
        GetAllProperties,
        Introspect,
        WatcherAppeared,     // register again
        Malformed,           // answered with InvalidArgs
        Unknown,             // left to the bus library (UnknownMethod)
    };
    Kind kind = Kind::Unknown;
    int32_t x = 0;
    int32_t y = 0;
    std::string property;   // GetProperty
    std::string error;      // Malformed
};

StatusNotifierRequest decodeStatusNotifierMessage(DBusMessage* message);

// "IconPixmap"'s pixels: rows of 0xAARRGGBB words, not premultiplied, most significant byte first.
std::vector<uint8_t> networkOrderARGB(const uint8_t* nativePremultiplied, int width, int height, int stride);

class StatusNotifierItem {
public:
    static std::unique_ptr<StatusNotifierItem> publish(const std::shared_ptr<StatusItem>& item);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    const std::string& busName() const { return m_busName; }
    void toolTipChanged() { emitSignal("NewToolTip"); }
    void iconChanged() { emitSignal("NewIcon"); }
    void statusChanged();
    // The tray reads the menu again.
    void menuChanged();
    // The revision of the menu the tray was last given or told of.
    uint32_t menuRevision() const { return m_menuRevision; }

private:
    StatusNotifierItem(DBusConnection* connection, std::string busName, std::weak_ptr<StatusItem> item);
    static DBusHandlerResult handleMessage(DBusConnection*, DBusMessage* message, void* self);
    DBusHandlerResult answer(DBusMessage* message);
    void registerWithWatcher();
    void emitSignal(const char* member);
    void readBus();
    void press(bool alternate);
    void send(DBusMessage* message);
    void appendProperty(DBusMessageIter& variantHolder, const std::string& name, bool& known);
    DBusHandlerResult answerMenu(DBusMessage* message, const DBusMenuRequest& request);
    // The tray menu read afresh; true when it shows otherwise than the one the tray was given.
    bool refreshMenuLayout();
    void choose(int32_t id);
    void emitLayoutUpdated();
    // `work`, unless the item is gone by the time it runs.
    std::function<void()> whileAlive(std::function<void()> work) const;

    DBusConnection* m_connection;
    std::string m_busName;
    std::weak_ptr<StatusItem> m_item;
    std::shared_ptr<dispatch::Source> m_source;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    DBusMenuLayout m_menuLayout;
    uint32_t m_menuRevision = 1;
};

} // namespace platform::appkit
