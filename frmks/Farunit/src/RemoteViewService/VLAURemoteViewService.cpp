// VLAURemoteViewService: the named listener, its peer check and the service process's entry point.
#include "VLAURemoteViewService.h"

#include "VLAURemoteViewMainThread.h"
#include "VLAURemoteViewTypes.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/System/CodeSigning.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

// `make` is used by the first call and ignored afterwards; without it a plain
// VLAURemoteViewService is built. It must not call sharedService itself, as the once flag is still
// held while it runs. The pointer is not freed, so the service lasts as long as the process.
std::shared_ptr<VLAURemoteViewService> VLAURemoteViewService::sharedService(
    const std::function<std::shared_ptr<VLAURemoteViewService>()>& make)
{
    static std::shared_ptr<VLAURemoteViewService>* shared = nullptr;
    static std::once_flag once;
    std::call_once(once, [&] {
        shared = new std::shared_ptr<VLAURemoteViewService>(make ? make() : std::make_shared<VLAURemoteViewService>());
    });
    return *shared;
}

platform::Result<void> VLAURemoteViewService::startWithMachServiceName(const std::string& name)
{
    // Already listening counts as success and the name is not compared: a service on "a" that is
    // asked to start on "b" stays on "a".
    if (m_listener)
        return {};
    if (name.empty())
        return VLAURemoteViewError(VLAURemoteViewErrorUnavailable, "No mach service name was supplied.").toError();
    auto listener = platform::xpc::Listener::withMachServiceName(name);
    if (!listener)
        return VLAURemoteViewError(VLAURemoteViewErrorUnavailable, "Could not listen on mach service " + name + ".")
            .toError();
    m_listener = *listener;
    // The service owns the listener and the listener holds this delegate, so a strong pointer here
    // would keep the service alive through itself.
    m_listener->setDelegate([weak = weak_from_this()](const std::shared_ptr<platform::xpc::Connection>& connection) {
        // Stays false when the service has gone, which refuses the connection. The lambda may
        // write to this local by reference because the call waits for it.
        bool accepted = false;
        // The guest state a marshal touches lives on the main thread.
        VLAURemoteViewPerformOnMainThreadAndWait([&] {
            if (auto self = weak.lock())
                accepted = self->accept(connection);
        });
        return accepted;
    });
    // Resumed after the delegate is set, so no connection arrives without one. The name is stored
    // last, so a failed start leaves the previous name in place.
    m_listener->resume();
    m_listenerName = name;
    return {};
}

// The peer is checked first, so neither the delegate nor a marshal comes into being for, or hears
// of, a refused connection.
bool VLAURemoteViewService::accept(const std::shared_ptr<platform::xpc::Connection>& connection)
{
    if (!validateConnection(*connection)) {
        VLAURemoteViewLog("refused a connection from pid " + std::to_string(connection->processIdentifier()));
        return false;
    }
    auto delegate = m_delegate.lock();
    if (delegate)
        delegate->serviceDidAcceptConnection(connection);
    auto marshal = VLAURemoteViewServiceMarshal::create(connection);
    if (delegate) {
        std::string name = delegate->serviceViewControllerClassForRequestedClassName({});
        if (!name.empty())
            marshal->setRequestedViewControllerClassName(name);
    }
    m_marshals.push_back(marshal);
    // Removal is posted to the main thread, where m_marshals is changed. It compares pointers, so
    // it finds nothing and does no harm when stop() has already emptied the list.
    connection->setInvalidationHandler([weak = weak_from_this(), marshal] {
        VLAURemoteViewPerformOnMainThread([weak, marshal] {
            if (auto self = weak.lock())
                std::erase(self->m_marshals, marshal);
        });
    });
    return true;
}

// The listener goes first so that no connection is added while marshals end. The name is kept, so
// start() can listen again under it.
void VLAURemoteViewService::stop()
{
    if (m_listener) {
        m_listener->setDelegate({});
        m_listener->invalidate();
        m_listener.reset();
    }
    // Invalidating a marshal may lead to its removal from m_marshals, so the loop walks a local
    // list. The clear() is there because a moved-from vector has no guaranteed content.
    auto marshals = std::move(m_marshals);
    m_marshals.clear();
    for (const auto& marshal : marshals)
        marshal->invalidateWithReason(0);
}

std::optional<std::string> VLAURemoteViewOwnTeamIdentifier()
{
    char path[4096];
    // readlink adds no terminator, so one byte is held back for the one written below.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::nullopt;
    path[length] = '\0';
    std::ifstream file(platform::system::CodeSigning::signaturePath(path));
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    // Parsing with exceptions off yields a discarded value on bad text, which fails is_object().
    // The manifest is itself JSON held in a string, hence the second parse: {"manifest":
    // "{\"team\": \"T\"}"} gives T.
    auto signature = nlohmann::json::parse(text.str(), nullptr, false);
    if (!signature.is_object() || !signature.contains("manifest") || !signature["manifest"].is_string())
        return std::nullopt;
    auto manifest = nlohmann::json::parse(signature["manifest"].get<std::string>(), nullptr, false);
    if (!manifest.is_object() || !manifest.contains("team") || !manifest["team"].is_string())
        return std::nullopt;
    std::string team = manifest["team"].get<std::string>();
    // What the signature says counts only when it verifies.
    platform::system::CodeRequirement requirement;
    requirement.team = team;
    if (team.empty() || !platform::system::CodeSigning::checkFile(path, requirement))
        return std::nullopt;
    return team;
}

bool VLAURemoteViewService::validateConnection(const platform::xpc::Connection& connection)
{
    if (connection.effectiveUserIdentifier() != ::geteuid() || connection.processIdentifier() <= 0)
        return false;
    // Worked out at the first connection that gets this far and kept for the process, including
    // the answer "none", in which case this rule refuses all peers.
    static const std::optional<std::string> ownTeam = VLAURemoteViewOwnTeamIdentifier();
    if (!ownTeam)
        return false;
    platform::system::CodeRequirement requirement;
    requirement.team = *ownTeam;
    return platform::system::CodeSigning::checkProcess(connection.processIdentifier(), requirement).ok();
}

// The class, its answer or the string may each be missing, and any of these gives nothing, so the
// caller keeps the name it has.
std::optional<std::string> VLAURemoteViewServicePrincipalListenerName()
{
    auto principal = platform::runtime::ClassRegistry::lookUpClass("VLAURemoteViewServicePrincipal");
    auto answer = principal ? principal->sendClassMessage("listenerName") : nullptr;
    if (!answer)
        return std::nullopt;
    auto name = answer->sendMessage("stringValue", platform::foundation::Value());
    if (!name || !name->string() || name->string()->empty())
        return std::nullopt;
    return *name->string();
}

int VLAURemoteViewServiceMain()
{
    auto& application = platform::appkit::Application::shared();
    application.setActivationPolicy(platform::appkit::ActivationPolicy::Prohibited);
    auto service = VLAURemoteViewService::sharedService();
    // Has to come before start(), which listens under the stored name.
    if (auto name = VLAURemoteViewServicePrincipalListenerName())
        service->setListenerName(*name);
    service->start();
    // Accepting a connection waits for the main thread, so connections are taken once this loop
    // runs.
    platform::dispatch::RunLoop::main().run();
    return 0;
}
