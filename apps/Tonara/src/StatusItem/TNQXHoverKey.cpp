// hoverKey: "qxHoverKey" written or removed, with the modifier runtime installed.
#include "TNQXHoverKey.h"

#include "QXMarkupModifierRuntime.h"

QXMarkupNode hoverKey(const QXMarkupNode& node, const std::optional<std::string>& key)
{
    installMarkupModifierRuntime();
    QXMarkupNode changed = node;
    if (key)
        changed.attributes.set(platform::foundation::Value("qxHoverKey"), QXMarkupNode::infoValue(platform::foundation::Value(*key)));
    else
        changed.attributes.remove(platform::foundation::Value("qxHoverKey"));
    return changed;
}
