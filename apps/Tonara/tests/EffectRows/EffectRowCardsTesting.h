// EffectRowCardsTesting: the application's markup installed once over the staged bundle, and the effects' fixture.
#pragma once

#include <filesystem>

#include "platform/AppKit/Application.h"
#include "platform/Foundation/Bundle.h"

#include "../Effects/EffectsTesting.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXMarkupPrinter.h"
#include "QXScriptContext.h"
#include "TNApplicationMarkup.h"

namespace effectrows {

inline void installApplicationMarkup()
{
    static const bool installed = [] {
        (void)platform::appkit::Application::shared();
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNInstallApplicationMarkup();
        return true;
    }();
    (void)installed;
}

// The effects' fixture with the application's markup installed.
class EffectRowTest : public effectstesting::EffectTest {
protected:
    void SetUp() override
    {
        effectstesting::EffectTest::SetUp();
        installApplicationMarkup();
    }
};

inline std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// The first node in pre-order whose `key` prints as `text`, or none.
inline const QXMarkupNode* findNode(const QXMarkupNode& node, const char* key, const std::string& text)
{
    if (keyText(node, key) == text)
        return &node;
    for (const QXMarkupNode& child : node.children)
        if (const QXMarkupNode* found = findNode(child, key, text))
            return found;
    return nullptr;
}

// The text the getter bound under `key` answers for `model`, as the runtime calls it; "none" without one.
inline std::string boundText(const QXMarkupNode& node, const char* key, const std::shared_ptr<QXModelBase>& model)
{
    const MarkupValue* value = node.attributes.find(key);
    auto getter = value ? value->objectAs<QXScriptFunction>() : nullptr;
    if (!getter)
        return "none";
    auto answer = getter->callWithModel(model);
    if (!answer.ok() || !*answer || !(*answer)->string())
        return "none";
    return *(*answer)->string();
}

// The nodes a markup value builds with `model` as the environment's model.
template<typename Markup>
QXMarkupNode builtWith(const Markup& markup, const std::shared_ptr<QXModelBase>& model)
{
    QXEnvironmentRuntime::BuildScope building(QXMarkupEnvironmentValues(model).values());
    return QXMarkupNode::reduced(markup.markup());
}

} // namespace effectrows
