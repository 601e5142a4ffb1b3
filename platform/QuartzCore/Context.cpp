// platform::quartz::Context: ids handed out once per session, and the table of live contexts.
#include "platform/QuartzCore/Context.h"

#include "platform/Foundation/Check.h"

#include <algorithm>

namespace platform::quartz {
namespace {

// Main queue only. Never destroyed: a context may go while the process exits.
struct ContextTable {
    uint32_t lastId = 0;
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
    auto& contexts = table();
    platform::check(contexts.lastId != UINT32_MAX, "context ids are used up for this session");
    auto context = std::make_shared<Context>(PassKey(), ++contexts.lastId, std::move(layer));
    contexts.live.push_back(context);
    return context;
}

Context::Context(PassKey, uint32_t contextId, std::shared_ptr<Layer> layer)
    : m_contextId(contextId), m_layer(std::move(layer))
{
}

Context::~Context()
{
    auto& live = table().live;
    live.erase(std::remove_if(live.begin(), live.end(), [](const auto& entry) { return entry.expired(); }), live.end());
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
