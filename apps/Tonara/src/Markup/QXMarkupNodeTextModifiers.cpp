// The text modifiers: a constant accessibility value, the tool tip and the accessibility title, fixed or bound.
#include "QXMarkupNode.h"

#include "QXMarkupJSBinding.h"
#include "QXMarkupText.h"

using platform::foundation::Value;

QXMarkupNode QXMarkupNode::axValue(std::string_view text) const
{
    // Readers that evaluate the key path against the model must see the same
    // constant, so the getter carries the text as a JSON literal, never as source.
    auto getter = std::make_shared<QXMarkupJSBinding>(QXMarkupConstantTextGetterBody(text));
    return attribute("axValue", Value(text)).attribute("axValueKeyPath", Value(std::shared_ptr<QXMarkupBindingBox>(getter)));
}

QXMarkupNode QXMarkupNode::toolTip(const QXMarkupText& text) const
{
    if (text.isFixed())
        return attribute("qxToolTip", Value(text.fixedText()));
    return attribute("qxToolTipKeyPath", Value(*text.binding()));
}

QXMarkupNode QXMarkupNode::accessibilityTitleText(const QXMarkupText& text) const
{
    if (text.isFixed())
        return axTitle(text.fixedText());
    return scrollingListTitledByKey(Value(*text.binding()));
}
