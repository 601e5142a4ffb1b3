// QXNotificationFocusID: what a view a notification can point at answers for its model: the identifier that names it.
#pragma once

// Put in a view's info under "qxNotificationFocusID" (the markup's
// notification-focus modifier does); the view's notification focus driver
// resolves it against the model its element shows and compares the answer
// with the focus request. Immutable; any thread may read it, the closure is
// called on the main thread.
//
//     info.set("qxNotificationFocusID", Value(QXNotificationFocusID::make(
//         [](const std::shared_ptr<QXModelBase>& model) -> std::optional<std::string> { return "AppExclusions"; })));

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/ObjectValue.h"

class QXModelBase;

class QXNotificationFocusID final : public platform::foundation::ObjectValue {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // From a model (or none) to the identifier of the view showing it, or none.
    using Resolve = std::function<std::optional<std::string>(const std::shared_ptr<QXModelBase>& model)>;

    static std::shared_ptr<QXNotificationFocusID> make(Resolve resolve)
    {
        return std::make_shared<QXNotificationFocusID>(PassKey(), std::move(resolve));
    }
    QXNotificationFocusID(PassKey, Resolve resolve) : m_resolve(std::move(resolve)) { }

    const Resolve& resolve() const { return m_resolve; }
    std::string objectTypeName() const override { return "notification focus identifier"; }

private:
    const Resolve m_resolve;
};
