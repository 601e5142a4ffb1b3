// PrivateSessionBus and TrayWatcher: a session bus of a test's own and the desktop tray's side of it, for tests of
// status items as tray entries.
#pragma once

// Both are for one test at a time, on the main thread under a World: the
// bus names itself in DBUS_SESSION_BUS_ADDRESS while it lasts; the watcher
// owns the watcher's name, records registrations, the items' signals and
// names that left the bus, and calls the items.
//
//     auto bus = PrivateSessionBus::start();   // none without dbus-daemon: skip
//     TrayWatcher watcher;
//     world.runUntil([&] { return !watcher.registered.empty(); });

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/StatusNotifierItem.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Source.h"
#include "platform/Dispatch/testing/World.h"

// Runs a dbus-daemon for one test and plays the tray's side on it. start() spawns the daemon,
// reads the address it prints and puts it in the environment, from which TrayWatcher opens its
// private connection, so the bus has to come first. Messages reach filter() through pump(), which
// runs from a read source on the main queue and also inside call() while that waits for a reply.
// What filter() recognises is added to the public vectors, which a test can poll.
extern char** environ;

namespace platform::appkit::traytesting {

// A session bus of the test's own in a scratch folder, named by DBUS_SESSION_BUS_ADDRESS while it lasts.
class PrivateSessionBus {
public:
    static std::unique_ptr<PrivateSessionBus> start()
    {
        std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's in place, so
        // afterwards the pattern holds the real folder name.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tonara-bus.XXXXXX";
        if (!mkdtemp(pattern.data()))
            return nullptr;
        bus->m_folder = pattern;
        int out[2];
        if (pipe(out) != 0)
            return nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, which is how the printed
        // address gets back here.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string address = "--address=unix:dir=" + bus->m_folder;
        // With --nofork the daemon stays the process that was spawned, so m_pid is the one the
        // destructor has to stop.
        std::vector<std::string> words {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address", address};
        std::vector<char*> argv;
        // The pointers refer into `words`, which must stay unchanged until the spawn; the null
        // entry ends the list.
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&bus->m_pid, "dbus-daemon", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end must go before reading, or a daemon that exits
        // without printing would never give end of file and the read below would hang.
        close(out[1]);
        // The address is printed once the bus listens.
        std::string line;
        char c;
        while (spawned == 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        // An empty line means that the daemon ended or closed its output before printing an
        // address.
        if (spawned != 0 || line.empty())
            return nullptr;
        // Saved before it is overwritten; an empty m_previous tells the destructor that the
        // variable was not set and is to be removed again.
        if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            bus->m_previous = previous;
        setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
        return bus;
    }

    ~PrivateSessionBus()
    {
        if (m_previous)
            setenv("DBUS_SESSION_BUS_ADDRESS", m_previous->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Waiting reaps the child and also makes sure that the daemon has gone before its
            // socket folder is removed.
            waitpid(m_pid, nullptr, 0);
        }
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    PrivateSessionBus() = default;
    pid_t m_pid = -1;
    std::string m_folder;
    std::optional<std::string> m_previous;
};

// The tray's side: owns the watcher's name, records registrations and the items' signals, and calls the items.
class TrayWatcher {
public:
    TrayWatcher()
    {
        // The library keeps the first session address it read: the bus is named afresh.
        m_connection = dbus_connection_open_private(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
        // A connection opened by address has not greeted the bus yet; it must register before it
        // can ask for a name or add matches.
        if (!m_connection || !dbus_bus_register(m_connection, nullptr))
            return;
        // Keeps libdbus from ending the test process when the bus goes away.
        dbus_connection_set_exit_on_disconnect(m_connection, false);
        // Without queueing, a name that someone else holds is refused at once; only primary
        // ownership makes ready() true.
        m_ownsName = dbus_bus_request_name(m_connection, kStatusNotifierWatcherName, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr)
            == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        // The bus delivers broadcast signals only to connections with a matching rule; method
        // calls sent to the owned name need none.
        dbus_bus_add_match(m_connection, "type='signal',interface='org.kde.StatusNotifierItem'", nullptr);
        dbus_bus_add_match(m_connection, "type='signal',interface='com.canonical.dbusmenu'", nullptr);
        dbus_bus_add_match(m_connection, "type='signal',member='NameOwnerChanged'", nullptr);
        dbus_connection_add_filter(m_connection, &TrayWatcher::filter, this, nullptr);
        // The descriptor still belongs to libdbus; the source only watches it.
        int fd = -1;
        dbus_connection_get_unix_fd(m_connection, &fd);
        m_source = platform::dispatch::Source::createRead(fd, platform::dispatch::Queue::main(), [this] { pump(); });
    }

    ~TrayWatcher()
    {
        if (!m_connection)
            return;
        // The source goes first because its handler uses this object and the connection. A private
        // connection must be closed before its last reference is dropped.
        m_source->cancel();
        dbus_connection_remove_filter(m_connection, &TrayWatcher::filter, this);
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
    }

    bool ready() const { return m_connection && m_ownsName; }

    // Calls a member of the item's object; the reply (an error reply included), once the item answered.
    DBusMessage* call(const std::string& item, const char* interface, const char* member,
        const std::function<void(DBusMessage*)>& appendArguments = {}, const char* path = kStatusNotifierItemPath)
    {
        DBusMessage* message = dbus_message_new_method_call(item.c_str(), path, interface, member);
        if (appendArguments)
            appendArguments(message);
        DBusPendingCall* pending = nullptr;
        dbus_connection_send_with_reply(m_connection, message, &pending, 5000);
        // Writes the call out now instead of leaving it for a later pump.
        dbus_connection_flush(m_connection);
        dbus_message_unref(message);
        // The condition pumps the connection itself, so the reply is noticed even if the read
        // source's handler has not run.
        platform::testing::World::current()->runUntil([&] {
            pump();
            return dbus_pending_call_get_completed(pending);
        });
        DBusMessage* reply = dbus_pending_call_steal_reply(pending);
        dbus_pending_call_unref(pending);
        // m_replies holds the reference for the watcher's lifetime, so callers may keep the
        // returned pointer that long and must not unref it.
        m_replies.emplace_back(reply, &dbus_message_unref);
        return reply;
    }

    DBusMessage* activate(const std::string& item, const char* member)
    {
        // Both arguments are 32-bit integers, a made-up pointer position of 700, 12.
        return call(item, kStatusNotifierItemInterface, member, [](DBusMessage* message) {
            dbus_int32_t x = 700;
            dbus_int32_t y = 12;
            dbus_message_append_args(message, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID);
        });
    }

    // A string property, or the tool tip's title.
    std::string stringProperty(const std::string& item, const char* property)
    {
        // Get takes the interface name and the property name. libdbus wants the address of a
        // string pointer, hence the local variable for the constant.
        DBusMessage* reply = call(item, "org.freedesktop.DBus.Properties", "Get", [property](DBusMessage* message) {
            const char* interface = kStatusNotifierItemInterface;
            dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
        });
        DBusMessageIter args;
        DBusMessageIter variant;
        if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN || !dbus_message_iter_init(reply, &args))
            return "(no answer)";
        // A Get reply holds one variant; the value is read from inside it.
        dbus_message_iter_recurse(&args, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRUCT) {
            DBusMessageIter tooltip;
            dbus_message_iter_recurse(&variant, &tooltip);
            // A tool tip is a structure of icon name, icon pixmaps, title and text, so two steps
            // forward reach the title.
            dbus_message_iter_next(&tooltip);
            dbus_message_iter_next(&tooltip);
            variant = tooltip;
        }
        const char* value = nullptr;
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRING)
            return "(not a string)";
        // The string points into the reply; returning it as std::string makes a copy.
        dbus_message_iter_get_basic(&variant, &value);
        return value;
    }

    void pump()
    {
        // The zero timeout makes this a poll that never waits for data.
        dbus_connection_read_write(m_connection, 0);
        // Each dispatch handles one message, while a single read may bring in several. Stopping
        // early would strand the rest, since the descriptor does not become readable again for
        // bytes already taken.
        while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) { }
    }

    std::vector<std::string> registered;
    std::vector<std::string> signals;   // "NewToolTip", "NewStatus Passive", …
    std::vector<std::string> namesGone;

private:
    static DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* self)
    {
        auto& watcher = *static_cast<TrayWatcher*>(self);
        const char* name = nullptr;
        if (dbus_message_is_method_call(message, kStatusNotifierWatcherName, "RegisterStatusNotifierItem")
            && dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
            watcher.registered.emplace_back(name);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        // An empty new owner means that the name left the bus; a name that appears or changes
        // hands is not recorded.
        if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")
            && dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner, DBUS_TYPE_STRING,
                &newOwner, DBUS_TYPE_INVALID)
            && !*newOwner)
            watcher.namesGone.emplace_back(name);
        dbus_uint32_t revision = 0;
        dbus_int32_t parent = 0;
        // Revision 3 for parent 0 is recorded as "LayoutUpdated 3 0".
        if (dbus_message_is_signal(message, kDBusMenuInterface, "LayoutUpdated")
            && dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent, DBUS_TYPE_INVALID))
            watcher.signals.push_back("LayoutUpdated " + std::to_string(revision) + " " + std::to_string(parent));
        if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL && dbus_message_has_interface(message, kStatusNotifierItemInterface)) {
            std::string signal = dbus_message_get_member(message);
            const char* status = nullptr;
            // Reading a string fails when the signal carries none, and then the member name stands
            // alone: "NewToolTip", but "NewStatus Passive" with its argument.
            if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &status, DBUS_TYPE_INVALID))
                signal += std::string(" ") + status;
            watcher.signals.push_back(signal);
        }
        // Signals are only observed here, so libdbus may go on passing them to other handlers.
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    DBusConnection* m_connection = nullptr;
    bool m_ownsName = false;
    std::shared_ptr<platform::dispatch::Source> m_source;
    std::vector<std::unique_ptr<DBusMessage, void (*)(DBusMessage*)>> m_replies;
};

} // namespace platform::appkit::traytesting
