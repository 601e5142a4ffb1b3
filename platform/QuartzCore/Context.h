// platform::quartz::Context: a layer tree published under a context id, for a layer host in another place to show.
#pragma once

// Each context takes a non-zero id that no other context of the session has
// had (the WindowServer hands them out and never reuses one), kept while the
// context lives. A host may be restricted to one process, and the context
// says which events its window takes over hosted content; both are told to
// the WindowServer, which routes by them. What is shown is
// the layer set on it; the pixels themselves travel with the remote views.
// Main queue only, except contextId(), which any thread may read.
//
//     auto context = Context::create(window->contentView()->layer());
//     context->setRestrictedHostProcessId(hostPid);
//     sendToHost(context->contextId());

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace platform::quartz {

class Layer;

class Context : public std::enable_shared_from_this<Context> {
    struct PassKey { };

public:
    static std::shared_ptr<Context> create(std::shared_ptr<Layer> layer = nullptr);
    Context(PassKey, uint32_t contextId, std::shared_ptr<Layer> layer);
    ~Context();

    uint32_t contextId() const { return m_contextId; }
    const std::shared_ptr<Layer>& layer() const { return m_layer; }
    void setLayer(std::shared_ptr<Layer> layer) { m_layer = std::move(layer); }

    std::optional<pid_t> restrictedHostProcessId() const { return m_restrictedHost; }
    void setRestrictedHostProcessId(std::optional<pid_t> pid);
    // Whether a host in process `pid` may show this context.
    bool admitsHost(pid_t pid) const { return !m_restrictedHost || *m_restrictedHost == pid; }

    uint64_t eventMask() const { return m_eventMask; }
    void setEventMask(uint64_t mask);

    // The contexts that live, oldest first.
    static std::vector<std::shared_ptr<Context>> allContexts();
    // The live context of `contextId`; none for 0 or an id no live context has.
    static std::shared_ptr<Context> withId(uint32_t contextId);

private:
    const uint32_t m_contextId;
    std::shared_ptr<Layer> m_layer;
    std::optional<pid_t> m_restrictedHost;
    uint64_t m_eventMask = 0;
};

} // namespace platform::quartz
