// platform::appkit::DeclarativeHost: bodies evaluated down to the bridge, its view made once and updated each time.
#include "platform/AppKit/DeclarativeHost.h"

#include <algorithm>

#include "platform/Foundation/Check.h"

namespace platform::appkit {

namespace {

// Deep enough for any value of ours; deeper is a value whose body is itself.
constexpr int kMaxBodyDepth = 64;

} // namespace

DeclarativeHost::DeclarativeHost(std::shared_ptr<const DeclarativeValue> root, CGSize size)
    : m_root(std::move(root)), m_size(size)
{
}

void DeclarativeHost::keepState(const DeclarativeValue& value, size_t depth)
{
    const std::type_index type(typeid(value));
    const auto cells = value.stateCells();
    if (depth < m_states.size() && m_states[depth].type == type && m_states[depth].storage.size() == cells.size()) {
        for (size_t index = 0; index < cells.size(); ++index)
            cells[index]->m_storage = m_states[depth].storage[index];
        return;
    }
    // Another value holds this place now: what was kept here and below it is gone.
    m_states.erase(m_states.begin() + std::ptrdiff_t(std::min(depth, m_states.size())), m_states.end());
    KeptState kept{type, {}};
    for (const auto* cell : cells)
        kept.storage.push_back(cell->m_storage);
    m_states.push_back(std::move(kept));
}

void DeclarativeHost::update()
{
    std::shared_ptr<const DeclarativeValue> value = m_root;
    CGSize proposal = m_size;
    size_t depth = 0;
    while (value) {
        keepState(*value, depth);
        if (dynamic_cast<const ViewRepresentable*>(value.get()))
            break;
        if (const auto* frame = dynamic_cast<const DeclarativeFrame*>(value.get()))
            proposal = frame->size();
        platform::check(++depth < size_t(kMaxBodyDepth), "a declarative value whose body never ends");
        value = value->body();
    }
    // Places below the end of this evaluation are empty now.
    const size_t reached = value ? depth + 1 : depth;
    if (m_states.size() > reached)
        m_states.erase(m_states.begin() + std::ptrdiff_t(reached), m_states.end());
    auto bridge = std::dynamic_pointer_cast<const ViewRepresentable>(value);
    if (!bridge) {
        m_bridge = nullptr;
        m_bridgeType.reset();
        m_context = {};
        m_view = nullptr;
        return;
    }
    const auto& bridgeRef = *bridge;
    std::type_index type(typeid(bridgeRef));
    m_bridge = bridge;
    if (!m_view || m_bridgeType != type) {
        m_bridgeType = type;
        m_context = {};
        m_context.coordinator = bridge->makeCoordinator();
        m_view = bridge->makeView(m_context);
        platform::check(m_view != nullptr, "an AppKit bridge made no view");
    }
    bridge->updateView(*m_view, m_context);
    CGSize fitted = bridge->sizeThatFits(proposal, *m_view, m_context).value_or(proposal);
    m_view->setFrame(CGRectMake(0, 0, fitted.width, fitted.height));
}

} // namespace platform::appkit
