// platform::appkit::DeclarativeHost: declarative values whose bodies a host evaluates, down to a bridge that makes an AppKit view.
#pragma once

// A value is made of the value its body() gives, down to a primitive: here
// the AppKit bridge (ViewRepresentable), the one primitive the hosts need.
// The host evaluates its root on every update: the first evaluation makes
// the bridge's coordinator and then its view, once; each evaluation,
// the first included, updates the view with the value of that evaluation.
// A later root whose bridge is of another type makes a view afresh. The view
// is framed top-leading: at the origin, at the bridge's size that fits the
// size proposed to it, or at that size when the bridge has no opinion. The
// host proposes its own size, or a frame's (DeclarativeFrame) on the way.
// State cells hold a value outside the values that read it; a binding reads
// and writes one. A value lists its cells (stateCells()); the host keeps
// them by the value's place in the evaluation (its depth and type), so a
// value made anew at the same place reads and writes the cells of the one
// before, its initial values ignored, as long as the place holds that type.
// Main thread.
//
//     DeclarativeHost host(std::make_shared<MyBody>(), CGSizeMake(560, 360));
//     host.update();          // makes and updates the view
//     host.view()->frame();   // {0, 0, 560, 360}

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

class DeclarativeStateCell;

class DeclarativeValue {
public:
    virtual ~DeclarativeValue() = default;
    // What this value is made of; none for a primitive.
    virtual std::shared_ptr<const DeclarativeValue> body() const { return nullptr; }
    // The state this value keeps, always the same cells in the same order.
    virtual std::vector<const DeclarativeStateCell*> stateCells() const { return {}; }
};

// `content` in a frame of `size`, at its top-leading corner: the content is proposed the frame's size.
class DeclarativeFrame : public DeclarativeValue {
public:
    DeclarativeFrame(std::shared_ptr<const DeclarativeValue> content, CGSize size)
        : m_content(std::move(content)), m_size(size)
    {
    }
    std::shared_ptr<const DeclarativeValue> body() const override { return m_content; }
    CGSize size() const { return m_size; }

private:
    std::shared_ptr<const DeclarativeValue> m_content;
    CGSize m_size;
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

// Where a state's value lives; the host may hand a new value the storage of the one before it.
class DeclarativeStateCell {
public:
    virtual ~DeclarativeStateCell() = default;

protected:
    explicit DeclarativeStateCell(std::shared_ptr<void> storage) : m_storage(std::move(storage)) { }
    // Mutable: the host rebinds the cells of values it holds as const.
    mutable std::shared_ptr<void> m_storage;

private:
    friend class DeclarativeHost;
};

// A value kept across evaluations; copies share it.
template<typename T>
class DeclarativeState : public DeclarativeStateCell {
public:
    explicit DeclarativeState(T initial) : DeclarativeStateCell(std::make_shared<T>(std::move(initial))) { }
    const T& get() const { return *cell(); }
    void set(T value) { *cell() = std::move(value); }

    struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };
    Binding binding() const
    {
        auto storage = cell();
        return {[storage] { return *storage; }, [storage](T value) { *storage = std::move(value); }};
    }

private:
    std::shared_ptr<T> cell() const { return std::static_pointer_cast<T>(m_storage); }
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
    struct KeptState {
        std::type_index type;
        std::vector<std::shared_ptr<void>> storage;
    };
    // Gives `value` the cells kept at `depth` when the place holds its type, else keeps its own there.
    void keepState(const DeclarativeValue& value, size_t depth);

    std::shared_ptr<const DeclarativeValue> m_root;
    CGSize m_size;
    std::vector<KeptState> m_states;
    std::shared_ptr<const ViewRepresentable> m_bridge;
    std::optional<std::type_index> m_bridgeType;
    RepresentableContext m_context;
    std::shared_ptr<View> m_view;
};

} // namespace platform::appkit
