// platform::quartz::Context: ids handed out once per session, and the table of live contexts.
#include "platform/QuartzCore/Context.h"

#include "platform/QuartzCore/WindowServer.h"

#include <algorithm>

namespace platform::quartz {
namespace {

// Main queue only. Never destroyed: a context may go while the process exits.
struct ContextTable {
    std::vector<std::weak_ptr<Context>> live;
};

ContextTable& table()
{
    static auto* shared = new ContextTable;
    return *shared;
}

} // namespace

std::shared_ptr<Context> Context::create(std::shared_ptr<Layer> layer)
{
    // 0 when the window server cannot be reached: such a context is never shown.
    const uint32_t contextId = WindowServer::allocateContextId();
    auto context = std::make_shared<Context>(PassKey(), contextId, std::move(layer));
    table().live.push_back(context);
    return context;
}

Context::Context(PassKey, uint32_t contextId, std::shared_ptr<Layer> layer)
    : m_contextId(contextId), m_layer(std::move(layer))
{
}

Context::~Context()
{
    WindowServer::removeContext(m_contextId);
    auto& live = table().live;
    live.erase(std::remove_if(live.begin(), live.end(), [](const auto& entry) { return entry.expired(); }), live.end());
}

void Context::setRestrictedHostProcessId(std::optional<pid_t> pid)
{
    m_restrictedHost = pid;
    WindowServer::setContextRestriction(m_contextId, pid);
}

void Context::setEventMask(uint64_t mask)
{
    m_eventMask = mask;
    WindowServer::setContextEventMask(m_contextId, mask);
}

std::vector<std::shared_ptr<Context>> Context::allContexts()
{
    std::vector<std::shared_ptr<Context>> contexts;
    for (const auto& entry : table().live) {
        if (auto context = entry.lock())
            contexts.push_back(std::move(context));
    }
    return contexts;
}

std::shared_ptr<Context> Context::withId(uint32_t contextId)
{
    if (contextId == 0)
        return nullptr;
    for (const auto& entry : table().live) {
        auto context = entry.lock();
        if (context && context->contextId() == contextId)
            return context;
    }
    return nullptr;
}

} // namespace platform::quartz
