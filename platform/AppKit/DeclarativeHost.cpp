// platform::appkit::DeclarativeHost: bodies evaluated down to the bridge, its view made once and updated each time.
#include "platform/AppKit/DeclarativeHost.h"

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

void DeclarativeHost::update()
{
    std::shared_ptr<const DeclarativeValue> value = m_root;
    int depth = 0;
    while (value && !dynamic_cast<const ViewRepresentable*>(value.get())) {
        platform::check(++depth < kMaxBodyDepth, "a declarative value whose body never ends");
        value = value->body();
    }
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
    CGSize fitted = bridge->sizeThatFits(m_size, *m_view, m_context).value_or(m_size);
    m_view->setFrame(CGRectMake(0, 0, fitted.width, fitted.height));
}

} // namespace platform::appkit
