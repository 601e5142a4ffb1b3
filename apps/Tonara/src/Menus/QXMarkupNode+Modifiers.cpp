// The markup modifiers: the disabled-opacity container and hug-and-stretch.
#include "QXMarkupNode+Modifiers.h"

#include "QXClasses.h"

QXMarkupNode disabledOpacity(const QXMarkupNode& node, std::string_view keyPath, double opacity)
{
    // The value key and both attributes go on the wrapping container, so the node's own value key
    // and attributes stay as they were.
    return node.wrapped(QXClass("TNQXDisabledOpacityView"), "disabledOpacity", {})
        .valueKey(MarkupValue(std::string(keyPath)))
        .attribute("qxDisableOnNil", MarkupValue(false))
        .attribute("qxDisabledOpacity", MarkupValue(opacity));
}

QXMarkupNode hugAndStretch(const QXMarkupNode& node, QXMarkupAxis axes)
{
    // The existing entries are copied first because the whole "qxFlex" dictionary is written back
    // below; starting empty would lose them. A value that is no dictionary is replaced.
    MarkupDictionary flex;
    if (const MarkupValue* existing = node.attributes.find("qxFlex"); existing && existing->dictionary())
        flex = *existing->dictionary();
    QXMarkupNode::flexSetHugStretch(flex, axes, true, 1);
    return node.attribute("qxFlex", MarkupValue(std::move(flex)));
}

QXMarkupNode faceModel(const QXMarkupNode& node, std::string_view keyPath)
{
    return node.attribute("qxFaceModel",
        platform::foundation::Value(MarkupDictionary{{"qxFaceModelKeyPath", platform::foundation::Value(std::string(keyPath))}}));
}
