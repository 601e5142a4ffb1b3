// FarunitClient+Connections: one connection per host service, established once however many callers ask, and
// dropped again when its host goes away.
#include "FarunitClient.h"

#include "VLAUAccentColor.h"
#include "VLAUDaemonDetection.h"
#include "VLAUDebugLog.h"
#include "VLAUDescriptor.h"
#include "VLAUWindowQueueHelpers.h"
#include "VLAUXPCProtocols.h"

#include "platform/Dispatch/Semaphore.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

// Keeps at most one stored connection per host service key. hostProxy and hostAsyncProxy go
// through establish, where connectionState tells the caller to use the stored connection, to wait
// for another caller's attempt, or to make one itself and then release the waiters. The maps are
// guarded by m_lock, which is not held while a connection is made, resumed or waited for. When a
// host goes away, its handler leads to invalidateConnection, which forgets the connection, and
// then to connectionLost on the registration queue, which runs the retry handlers.
extern char** environ;

using platform::xpc::Connection;

namespace {

constexpr const char* kProxySource = "frmks/Farunit/src/Client/FarunitClientService";

// The development environment's attach sheet, filled with the pid and confirmed.
std::string attachScript(int32_t pid)
{
    const std::string p = std::to_string(pid);
    // Two spellings of the menu title are tried, then an item starting with the same words, for
    // five rounds 0.2 s apart. If none can be clicked the script returns before typing, so the pid
    // and key presses do not land elsewhere.
    return "tell application \"Xcode\" to activate\n"
           "tell application \"System Events\" to tell process \"Xcode\"\n"
           "  set opened to false\n"
           "  repeat 5 times\n"
           "    try\n"
           "      click menu item \"Attach to Process by PID or Name...\" of menu \"Debug\" of menu bar 1\n"
           "      set opened to true\n"
           "    on error\n"
           "      try\n"
           "        click menu item \"Attach to Process by PID or Name\xE2\x80\xA6\" of menu \"Debug\" of menu bar 1\n"
           "        set opened to true\n"
           "      on error\n"
           "        try\n"
           "          repeat with anItem in menu items of menu \"Debug\" of menu bar 1\n"
           "            if name of anItem starts with \"Attach to Process by PID or Name\" then\n"
           "              click anItem\n"
           "              set opened to true\n"
           "              exit repeat\n"
           "            end if\n"
           "          end repeat\n"
           "        end try\n"
           "      end try\n"
           "    end try\n"
           "    if opened then exit repeat\n"
           "    delay 0.2\n"
           "  end repeat\n"
           "  if not opened then return\n"
           "  repeat 10 times\n"
           "    if exists sheet 1 of front window then exit repeat\n"
           "    delay 0.1\n"
           "  end repeat\n"
           "  set value of text field 1 of sheet 1 of front window to \""
        + p
        + "\"\n"
          "  delay 0.1\n"
          "  key code 36\n"
          "  delay 0.2\n"
          "  key code 36\n"
          "end tell\n";
}

struct ScriptToolSlot {
    std::mutex mutex;
    std::string path = "/usr/bin/osascript"; // Guarded by mutex.
};

ScriptToolSlot& scriptTool()
{
    static ScriptToolSlot& slot = *new ScriptToolSlot();
    return slot;
}

// Runs the tool and waits for it; a tool that cannot be started is ignored.
void runScript(const std::string& script)
{
    std::string tool;
    {
        std::lock_guard lock(scriptTool().mutex);
        // Copied so that the lock is free while the tool runs; setDebuggerScriptToolForTesting
        // would otherwise wait for the child to end.
        tool = scriptTool().path;
    }
    std::string flag = "-e";
    std::string text = script;
    char* argv[] = {tool.data(), flag.data(), text.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv, environ) != 0)
        return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

void FarunitClient::setDebuggerScriptToolForTesting(std::string path)
{
    std::lock_guard lock(scriptTool().mutex);
    scriptTool().path = std::move(path);
}

// Looks up and registers under one hold of the lock, so of several callers at once only one gets
// fresh. The group is entered before it is published, which makes waiters block at once. Whoever
// gets fresh must later erase the entry and leave the group; until then others asking for the key,
// with no connection stored, wait up to their full timeout.
FarunitClient::ConnectionState FarunitClient::connectionState(const HostServiceKey& key)
{
    std::lock_guard lock(m_lock);
    if (auto stored = m_hostConnections.find(key); stored != m_hostConnections.end())
        return {ConnectionState::Kind::existing, stored->second, nullptr};
    if (auto flight = m_inFlightConnectionEstablishments.find(key); flight != m_inFlightConnectionEstablishments.end())
        return {ConnectionState::Kind::inFlight, nullptr, flight->second};
    auto group = platform::dispatch::Group::create();
    group->enter();
    m_inFlightConnectionEstablishments[key] = group;
    return {ConnectionState::Kind::fresh, nullptr, group};
}

std::shared_ptr<Connection> FarunitClient::storedConnection(const HostServiceKey& key) const
{
    std::lock_guard lock(m_lock);
    auto stored = m_hostConnections.find(key);
    return stored == m_hostConnections.end() ? nullptr : stored->second;
}

std::optional<Connection::Proxy> FarunitClient::proxyOf(const std::shared_ptr<Connection>& connection, bool synchronous)
{
    if (!connection)
        return std::nullopt;
    if (!synchronous)
        return connection->remoteObjectProxy();
    return connection->synchronousRemoteObjectProxyWithErrorHandler([](const platform::foundation::ErrorValue& error) {
        VLAUDebugLog(std::string("file=") + kProxySource + " line=" + std::to_string(__LINE__) + " " + error.description());
    });
}

void FarunitClient::setUpConnection(const std::shared_ptr<Connection>& connection, const HostServiceKey& key)
{
    connection->setExportedInterface(FarunitClientXPCInterface());
    connection->setRemoteObjectInterface(FarunitHostXPCInterface());
    // Weak, because the connection holds these handlers and the client holds the connection:
    // strong captures would form cycles and keep both alive.
    std::weak_ptr<Connection> weakConnection = connection;
    std::weak_ptr<FarunitClient> weakClient = weak_from_this();
    // The one call a host makes into the client: the debug sampler, for the host at this connection's other end.
    std::map<std::string, platform::xpc::MethodHandler> exported;
    exported["runDebugSamplerWithPid:"] = [weakConnection, weakClient](platform::xpc::Arguments arguments,
                                             platform::xpc::ReplyHandler) {
        const auto pid = platform::xpc::valueAt(arguments, 0).integerValue();
        auto connection = weakConnection.lock();
        auto client = weakClient.lock();
        // The upper bound comes before the narrowing cast: 4294967297 would otherwise become pid
        // 1.
        if (pid && *pid > 0 && *pid <= INT32_MAX && connection && client)
            client->runDebugSampler(int32_t(*pid), connection->processIdentifier());
    };
    connection->setExportedObject(std::move(exported));
    auto lost = [weakConnection, weakClient, key] {
        // Dropping the connection clears this very handler: nothing of it is used after that.
        const HostServiceKey lostKey = key;
        auto connection = weakConnection.lock();
        auto client = weakClient.lock();
        // Passing the connection lets a late notice from an old one leave its successor in place.
        if (connection && client)
            client->invalidateConnection(lostKey, connection);
    };
    connection->setInvalidationHandler(lost);
    connection->setInterruptionHandler(lost);
}

void FarunitClient::dropConnection(const std::shared_ptr<Connection>& connection)
{
    // Handlers go first, so invalidating does not run the lost handler for a connection that is
    // being discarded on purpose.
    connection->setInvalidationHandler(nullptr);
    connection->setInterruptionHandler(nullptr);
    connection->invalidate();
}

// onResume runs only for the caller that made and resumed the connection; those who find or wait
// for one just get a proxy. It replaces onResumeWork rather than adding to it.
std::optional<Connection::Proxy> FarunitClient::establish(const HostServiceKey& key, const std::optional<std::string>& label,
    bool synchronous, const std::function<void(const Connection::Proxy&)>& onResume)
{
    ConnectionState state = connectionState(key);
    if (state.kind == ConnectionState::Kind::existing)
        return proxyOf(state.connection, synchronous);
    if (state.kind == ConnectionState::Kind::inFlight) {
        // Bounded, unlike the establishing caller's own steps: a waiter whose
        // establishing caller never finishes fails as it would have.
        const auto patience = std::chrono::duration_cast<platform::dispatch::Duration>(
            std::chrono::duration<double>(VLAUDescriptor::instantiationTimeout()));
        if (!state.group->wait(patience))
            return std::nullopt;
        return proxyOf(storedConnection(key), synchronous);
    }

    std::optional<Connection::Proxy> result;
    std::shared_ptr<Connection> made;
    // Inside the daemon its own hook would answer, and in this framework it answers nothing.
    if (!VLAUIsAudioDaemonProcess() && (!synchronous || label)) {
        // Only the label's presence counted above: a synchronous call without one makes no
        // connection, and the configuration is looked up by the key alone.
        if (auto config = hostServiceConfig(key))
            made = connection(*config, true);
    }
    if (made) {
        // Before storing and resuming, so no other caller or early message meets a connection
        // without its interfaces and handlers.
        setUpConnection(made, key);
        bool stored = false;
        {
            std::lock_guard lock(m_lock);
            // Checked again because the lock was free while the connection was made; a connection
            // stored meanwhile wins and this one is dropped.
            if (!m_hostConnections.count(key)) {
                m_hostConnections[key] = made;
                stored = true;
            }
        }
        if (!stored) {
            dropConnection(made);
            result = proxyOf(storedConnection(key), synchronous);
        } else if (storedConnection(key) == made) {
            // Reached only while this connection is still the stored one. If an invalidation
            // removed it since, resuming it would leave a live connection that no lookup finds, so
            // it is dropped below.
            VLAUDebugLog("Resuming connection for " + key.description());
            made->resume();
            attachDebuggerOnResume(made);
            result = proxyOf(made, synchronous);
            if (result) {
                if (onResume)
                    onResume(*result);
                else
                    onResumeWork(*result, key);
            }
        } else {
            dropConnection(made);
            result = proxyOf(storedConnection(key), synchronous);
        }
    }
    {
        std::lock_guard lock(m_lock);
        if (auto flight = m_inFlightConnectionEstablishments.find(key);
            flight != m_inFlightConnectionEstablishments.end() && flight->second == state.group)
            m_inFlightConnectionEstablishments.erase(flight);
    }
    // Comes after the store and the erase: waiters wake to the final state, and later callers
    // cannot join a finished attempt. Every path from fresh must reach this line, so an early
    // return above would strand the waiters until their timeout.
    state.group->leave();
    return result;
}

void FarunitClient::onResumeWork(const Connection::Proxy& proxy, const HostServiceKey& key)
{
    applyLaunchContext(proxy, key);
    if (VLAUIsAudioDaemonProcess())
        return;
    // Queued rather than run in place, so the colour is read on the main queue and this caller
    // does not wait for it, even if the main thread is itself waiting for this connection.
    platform::dispatch::Queue::main()->async([proxy] {
        proxy.call("hostAppThemeChangedWithAccentColor:", {VLAUCodedObject(VLAUAccentColorArchive(hostAccentColor()))});
    });
}

std::optional<Connection::Proxy> FarunitClient::hostAsyncProxy(const std::string& label, const HostServiceKey& key)
{
    return establish(key, label, false, nullptr);
}

std::optional<Connection::Proxy> FarunitClient::hostProxy(const HostServiceKey& key, const std::optional<std::string>& label,
    const std::function<void(const Connection::Proxy&)>& onResume)
{
    return establish(key, label, true, onResume);
}

std::optional<Connection::Proxy> FarunitClient::connectHostService(const std::shared_ptr<VLAUDescriptor>& descriptor,
    VLAUHostArchitecture architecture, VLAUHostGroupingMode groupingMode, bool useClientGroupingMode,
    const std::optional<std::string>& preferredLabel)
{
    const HostServiceKey key = hostServiceKey(architecture, descriptor, groupingMode, useClientGroupingMode);
    std::optional<std::string> label = preferredLabel ? preferredLabel : serviceLabelForDescriptor(descriptor);
    return hostProxy(key, label, [this, key](const Connection::Proxy& proxy) { onResumeWork(proxy, key); });
}

// Returns only a connection already stored. With schedule alone, the attempt runs later and this
// call usually returns nothing the first time, a later call finding the result; with wait as well,
// the attempt has ended before the lookup. Without schedule nothing is made.
std::optional<Connection::Proxy> FarunitClient::existingHostProxy(const std::shared_ptr<VLAUDescriptor>& descriptor,
    VLAUHostArchitecture architecture, const std::optional<std::string>& preferredLabel, bool schedule, bool wait,
    VLAUHostGroupingMode groupingMode, bool useClientGroupingMode)
{
    if (schedule) {
        std::weak_ptr<FarunitClient> weak = weak_from_this();
        auto work = [weak, descriptor, architecture, groupingMode, useClientGroupingMode, preferredLabel] {
            if (auto self = weak.lock())
                (void)self->connectHostService(descriptor, architecture, groupingMode, useClientGroupingMode, preferredLabel);
        };
        // Attempts run on the registration queue itself: there the connection is made inline.
        if (wait)
            VLAUSyncUnlessOnCurrentQueue(*m_registrationQueue, work);
        else
            m_registrationQueue->async(work);
    }
    const HostServiceKey key = hostServiceKey(architecture, descriptor, groupingMode, useClientGroupingMode);
    return proxyOf(storedConnection(key), false);
}

// With expected, this is a notice from that connection, which is forgotten only if it is still the
// stored one. With null, whatever is stored under the key is removed and invalidated. In both
// cases the retry handlers follow later on the registration queue; when nothing matches, nothing
// happens.
void FarunitClient::invalidateConnection(const HostServiceKey& key, const std::shared_ptr<Connection>& expected)
{
    std::shared_ptr<Connection> stored;
    {
        std::lock_guard lock(m_lock);
        auto found = m_hostConnections.find(key);
        if (found == m_hostConnections.end() || (expected && found->second != expected))
            return;
        stored = found->second;
        m_hostConnections.erase(found);
        stored->setInvalidationHandler(nullptr);
        stored->setInterruptionHandler(nullptr);
    }
    VLAUDebugLog("Invalidating connection for " + key.description());
    if (!expected)
        stored->invalidate();
    std::weak_ptr<FarunitClient> weak = weak_from_this();
    m_registrationQueue->async([weak, key] {
        if (auto self = weak.lock())
            self->connectionLost(key);
    });
}

void FarunitClient::connectionLost(const HostServiceKey& key)
{
    pruneHostServices("connection-invalidated");
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_lock);
        auto& pending = m_inFlightRegistrationRetryHandlers[key];
        for (auto& [uuid, callback] : pending)
            callbacks.push_back(std::move(callback));
        pending.clear();
    }
    // Run outside the lock, so a callback may call addRegistrationRetryHandler, which takes it. A
    // callback that adds itself again lands in the emptied list and waits for the next loss
    // instead of running twice now.
    for (const auto& callback : callbacks)
        callback();
}

void FarunitClient::addRegistrationRetryHandler(const HostServiceKey& key, const std::string& uuid, std::function<void()> callback)
{
    std::lock_guard lock(m_lock);
    m_inFlightRegistrationRetryHandlers[key].emplace_back(uuid, std::move(callback));
}

void FarunitClient::attachDebuggerOnResume(const std::shared_ptr<Connection>& connection)
{
    if (!environmentSwitchIsOn("VL_ATTACH_XCODE_ON_RESUME"))
        return;
    // Up to 30 rounds of 100 ms, about 3 s on the calling thread, for the host process to show up;
    // after that no debugger is attached.
    for (int round = 0; round < 30; ++round) {
        const int32_t pid = connection->processIdentifier();
        if (pid > 0 && ::kill(pid, 0) == 0) {
            {
                std::lock_guard lock(m_lock);
                // Recorded before the script runs, so a pid is handed to it once even with
                // concurrent callers.
                if (!m_xcodeAttachedPIDs.insert(pid).second)
                    return;
            }
            runScript(attachScript(pid));
            return;
        }
        platform::dispatch::Semaphore pause;
        (void)pause.wait(std::chrono::milliseconds(100));
    }
}
