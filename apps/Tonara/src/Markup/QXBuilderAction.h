// QXBuilderAction: the action markup attributes carry (press, double-click, appear, disappear, accessibility actions).
#pragma once

// Main thread. Made from a closure, with or without the view it acts for;
// the one that takes the view wins when both are set. Running it pushes the
// view on the thread's view stack for the call, so the code inside finds
// its view and its model, and pops it on every path, also when the closure
// throws (the exception then goes on to the caller).
//
//     auto action = QXBuilderAction::initWithViewBlock([](const auto& view) { ... });
//     Dictionary{{"qxBuilderAction", Value(action)}};
//     action->performWithView(button);

#include <functional>
#include <memory>

#include "platform/Foundation/ObjectValue.h"

namespace platform::appkit {
class View;
}

class QXBuilderAction : public platform::foundation::ObjectValue {
public:
    using Block = std::function<void()>;
    using ViewBlock = std::function<void(const std::shared_ptr<platform::appkit::View>& view)>;

    static std::shared_ptr<QXBuilderAction> initWithBlock(Block block);
    static std::shared_ptr<QXBuilderAction> initWithViewBlock(ViewBlock block);

    const Block& block() const { return m_block; }
    void setBlock(Block block) { m_block = std::move(block); }
    const ViewBlock& viewBlock() const { return m_viewBlock; }
    void setViewBlock(ViewBlock block) { m_viewBlock = std::move(block); }

    void performWithView(const std::shared_ptr<platform::appkit::View>& view) const;

    // The action an info's `value` holds, or none.
    static std::shared_ptr<QXBuilderAction> fromValue(const platform::foundation::Value* value);

    std::string objectTypeName() const override { return "QXBuilderAction"; }

private:
    Block m_block;
    ViewBlock m_viewBlock;
};
