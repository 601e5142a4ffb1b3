// TNQXSourceDropDestination: what the markup hands a source row's effect drop target: the action a drop of item
// providers runs, the binding that tells the row it is targeted, and the node that wraps a row's content in the target.
#pragma once

// Main thread. Both objects act for a view: they make it the current view
// of the markup environment for the call, so that the code inside finds the
// view's model, and restore the environment on every path.
//
//     auto node = TNQXSourceDropDestination::dropDestination({kEffectContentType}, "effectDropTargeted",
//         [](const auto& providers) { return takeEffects(providers); }, content);

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/ObjectValue.h"

#include "QXMarkupNode.h"

namespace platform::appkit {
class ItemProvider;
class View;
}

inline constexpr const char* kQXDropDestinationTypeIdentifiersKey = "qxDropDestinationTypeIdentifiers";
inline constexpr const char* kQXDropDestinationActionKey = "qxDropDestinationAction";
inline constexpr const char* kQXDropDestinationTargetedBindingKey = "qxDropDestinationTargetedBinding";

class TNQXSourceDropDestinationAction : public platform::foundation::ObjectValue {
public:
    using Providers = std::vector<std::shared_ptr<platform::appkit::ItemProvider>>;
    using Action = std::function<bool(const Providers& providers)>;

    explicit TNQXSourceDropDestinationAction(Action action) : m_action(std::move(action)) { }
    // The action's answer, run with `view` as the environment's current view; false without an action.
    bool performOn(const std::shared_ptr<platform::appkit::View>& view, const Providers& providers) const;
    std::string objectTypeName() const override { return "TNQXSourceDropDestinationAction"; }

private:
    Action m_action;
};

class TNQXSourceDropDestinationBinding : public platform::foundation::ObjectValue {
public:
    using Getter = std::function<bool(const std::shared_ptr<platform::appkit::View>& view)>;
    using Setter = std::function<void(bool flag, const std::shared_ptr<platform::appkit::View>& view)>;

    TNQXSourceDropDestinationBinding(Getter value, Setter setValue) : m_value(std::move(value)), m_setValue(std::move(setValue))
    {
    }
    bool value(const std::shared_ptr<platform::appkit::View>& view) const { return m_value(view); }
    // Writes the flag only when it differs from what the view's model holds; true when it wrote.
    bool set(bool flag, const std::shared_ptr<platform::appkit::View>& view) const;
    std::string objectTypeName() const override { return "TNQXSourceDropDestinationBinding"; }

private:
    Getter m_value;
    Setter m_setValue;
};

namespace TNQXSourceDropDestination {

// `content` in a TNQXSourceEffectDropTargetView ("dropDestination") that takes drags of `types`, runs `action` on a
// drop, and keeps the Boolean at `targetedKeyPath` of the enclosing source true while an acceptable drag hovers
// (with an empty key path the source's row face keeps it, as effectDropActive).
QXMarkupNode dropDestination(const std::vector<std::string>& types, const std::string& targetedKeyPath,
    TNQXSourceDropDestinationAction::Action action, const QXMarkupContent& content);

} // namespace TNQXSourceDropDestination
