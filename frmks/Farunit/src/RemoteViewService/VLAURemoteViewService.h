// VLAURemoteViewService: a process-wide listener on a bootstrap name for a process whose whole job is to serve views,
// and the entry point of such a process.
#pragma once

#include "VLAURemoteViewServiceMarshal.h"

#include "platform/XPC/XPCListener.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* VLAURemoteViewServiceDefaultListenerName = "com.velmora.RemoteView";

// Told of connections the service takes; both optional.
class VLAURemoteViewServiceDelegate {
public:
    virtual ~VLAURemoteViewServiceDelegate() = default;
    virtual void serviceDidAcceptConnection(const std::shared_ptr<platform::xpc::Connection>&) { }
    // A class name for marshals whose host names none; empty for none.
    virtual std::string serviceViewControllerClassForRequestedClassName(const std::string&) { return {}; }
};

// Main thread. Connections are taken on the main thread too (the listener's
// queue waits meanwhile), so `marshals` and the guest state they touch are
// only ever changed there.
class VLAURemoteViewService : public std::enable_shared_from_this<VLAURemoteViewService> {
public:
    // The one service of the process, made by `make` on the first call only.
    static std::shared_ptr<VLAURemoteViewService> sharedService(
        const std::function<std::shared_ptr<VLAURemoteViewService>()>& make = {});
    VLAURemoteViewService() = default;
    virtual ~VLAURemoteViewService() = default;

    const std::string& listenerName() const { return m_listenerName; }
    void setListenerName(std::string name) { m_listenerName = std::move(name); }
    void setDelegate(std::weak_ptr<VLAURemoteViewServiceDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::vector<std::shared_ptr<VLAURemoteViewServiceMarshal>>& marshals() const { return m_marshals; }
    bool isListening() const { return m_listener != nullptr; }

    void start() { (void)startWithMachServiceName(m_listenerName); }
    // True when listening afterwards; code 1 errors of the remote view's domain otherwise.
    [[nodiscard]] platform::Result<void> startWithMachServiceName(const std::string& name);
    void stop();

    // Only a peer of this user whose signed executable carries this process's
    // team identifier. A subclass may apply its own rule.
    virtual bool validateConnection(const platform::xpc::Connection& connection);

private:
    bool accept(const std::shared_ptr<platform::xpc::Connection>& connection);

    std::string m_listenerName = VLAURemoteViewServiceDefaultListenerName;
    std::weak_ptr<VLAURemoteViewServiceDelegate> m_delegate;
    std::shared_ptr<platform::xpc::Listener> m_listener;
    std::vector<std::shared_ptr<VLAURemoteViewServiceMarshal>> m_marshals;
};

// The team identifier this process's executable is signed with; none when unsigned or not valid.
std::optional<std::string> VLAURemoteViewOwnTeamIdentifier();

// The name a registered class "VLAURemoteViewServicePrincipal" chooses by
// answering "listenerName" (an object answering "stringValue"); nothing when
// there is no such class or its name is empty.
std::optional<std::string> VLAURemoteViewServicePrincipalListenerName();

// The entry point of a stand-alone view-service process: a prohibited
// application, the shared service under its name (a registered class
// "VLAURemoteViewServicePrincipal" may name another), then the main run loop.
int VLAURemoteViewServiceMain();
