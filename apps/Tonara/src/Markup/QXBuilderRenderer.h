// QXBuilderRenderer: compiled markup made into an info, and through the runtime into a view, window or other object.
#pragma once

// Main thread. What is built carries a reaper that frees the info tree
// once the object goes. Markup the runtime refuses gives the runtime's
// error, after two lines on the system log naming it; markup that builds a
// non-view where a view was asked for gives none, with a line naming what
// was built.
//
//     auto view = QXBuilderRenderer::viewFromMarkup(node.info());

#include <memory>
#include <string>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

namespace platform::appkit {
class View;
}
class QXInfo;
class QXInfoReceiving;

class QXBuilderRenderer {
public:
    static constexpr const char* kRootKey = "QXBuilderRoot";

    static std::shared_ptr<QXInfo> infoFromMarkup(const platform::foundation::Value& markup, const std::string& key);
    // None when the runtime built nothing.
    [[nodiscard]] static platform::Result<std::shared_ptr<QXInfoReceiving>> objectFromMarkup(const platform::foundation::Value& markup);
    [[nodiscard]] static platform::Result<std::shared_ptr<platform::appkit::View>> viewFromMarkup(const platform::foundation::Value& markup);

    // The builder's classes can be made from markup on return. Any thread.
    static void registerBuilderClasses();
};
