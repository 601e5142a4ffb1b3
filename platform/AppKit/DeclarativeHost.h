// platform::appkit::DeclarativeHost: declarative values whose bodies a host evaluates, down to a bridge that makes an AppKit view.
#pragma once

// A value is made of the value its body() gives, down to a primitive: here
// the AppKit bridge (ViewRepresentable), the one primitive the hosts need.
// The host evaluates its root on every update: the first evaluation makes
// the bridge's coordinator and then its view, once; each evaluation,
// the first included, updates the view with the value of that evaluation.
// A later root whose bridge is of another type makes a view afresh. The view
// is framed top-leading: at the origin, at the bridge's size that fits the
// host's size, or at the host's size when the bridge has no opinion.
// State cells hold a value outside the values that read it; a binding reads
// and writes one. Main thread.
//
//     DeclarativeHost host(std::make_shared<MyBody>(), CGSizeMake(560, 360));
//     host.update();          // makes and updates the view
//     host.view()->frame();   // {0, 0, 560, 360}

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>

#include "platform/AppKit/View.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

class DeclarativeValue {
public:
    virtual ~DeclarativeValue() = default;
    // What this value is made of; none for a primitive.
    virtual std::shared_ptr<const DeclarativeValue> body() const { return nullptr; }
};

struct RepresentableContext {
    std::shared_ptr<void> coordinator;
};

class ViewRepresentable : public DeclarativeValue {
public:
    virtual std::shared_ptr<void> makeCoordinator() const { return nullptr; }
    virtual std::shared_ptr<View> makeView(RepresentableContext& context) const = 0;
    virtual void updateView(View& view, RepresentableContext& context) const
    {
        (void)view;
        (void)context;
    }
    // None: the host's size.
    virtual std::optional<CGSize> sizeThatFits(CGSize proposal, View& view, RepresentableContext& context) const
    {
        (void)proposal;
        (void)view;
        (void)context;
        return std::nullopt;
    }
};

// A value kept across evaluations; copies share it.
template<typename T>
class DeclarativeState {
public:
    explicit DeclarativeState(T initial) : m_cell(std::make_shared<T>(std::move(initial))) { }
    const T& get() const { return *m_cell; }
    void set(T value) { *m_cell = std::move(value); }

    struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };
    Binding binding() const
    {
        auto cell = m_cell;
        return {[cell] { return *cell; }, [cell](T value) { *cell = std::move(value); }};
    }

private:
    std::shared_ptr<T> m_cell;
};

class DeclarativeHost {
public:
    DeclarativeHost(std::shared_ptr<const DeclarativeValue> root, CGSize size);

    // A new root, evaluated at the next update.
    void setRoot(std::shared_ptr<const DeclarativeValue> root) { m_root = std::move(root); }
    void setSize(CGSize size) { m_size = size; }
    // Evaluates the root; a root that reaches no bridge leaves no view.
    void update();

    const std::shared_ptr<View>& view() const { return m_view; }
    const std::shared_ptr<void>& coordinator() const { return m_context.coordinator; }
    // The bridge the last evaluation reached.
    std::shared_ptr<const ViewRepresentable> bridge() const { return m_bridge; }

private:
    std::shared_ptr<const DeclarativeValue> m_root;
    CGSize m_size;
    std::shared_ptr<const ViewRepresentable> m_bridge;
    std::optional<std::type_index> m_bridgeType;
    RepresentableContext m_context;
    std::shared_ptr<View> m_view;
};

} // namespace platform::appkit
