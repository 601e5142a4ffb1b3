// EffectRowsTesting: the application's markup installed once over the staged bundle, and the effects' fixture.
#pragma once

#include <filesystem>

#include "platform/AppKit/Application.h"
#include "platform/Foundation/Bundle.h"

#include "../Effects/EffectsTesting.h"
#include "QXMarkupPrinter.h"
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

} // namespace effectrows
