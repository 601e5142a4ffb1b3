// QXWindowMarkupDeferredContent: a window's markup content compiled only when the window builds its content view.
#pragma once

// Stored in a registered window info under markupKey(); the window runs
// compile() when it loads its content. Made only with the compile function:
// a carrier without one would have nothing to build. Main thread.
//
//     auto carrier = QXWindowMarkupDeferredContent::make([] { return compiledContent(); });
//     info.set(Value(QXWindowMarkupDeferredContent::markupKey()), Value(carrier));

#include <functional>
#include <memory>
#include <string>

#include "platform/Foundation/ObjectValue.h"
#include "platform/Foundation/Value.h"

class QXWindowMarkupDeferredContent : public platform::foundation::ObjectValue {
public:
    using Compile = std::function<platform::foundation::Value()>;

    static constexpr const char* markupKey() { return "tnDeferredContentView"; }

    static std::shared_ptr<QXWindowMarkupDeferredContent> make(Compile compile)
    {
        return std::make_shared<QXWindowMarkupDeferredContent>(std::move(compile));
    }
    explicit QXWindowMarkupDeferredContent(Compile compile) : m_compile(std::move(compile)) { }
    QXWindowMarkupDeferredContent() = delete;

    std::string objectTypeName() const override { return "deferred window content"; }

    // The compiled content info (a string-keyed dictionary).
    platform::foundation::Value compile() const { return m_compile(); }

private:
    const Compile m_compile;
};
