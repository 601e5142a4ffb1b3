// QXMarkupNode: the shared modifiers.
#include "QXMarkupNode.h"

#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupModifierRuntime.h"
#include "QXTransition.h"

using platform::foundation::Value;

// Turns each modifier call into attributes on a changed copy of the node, so the receiver stays as
// it was and calls can be chained. The modifiers for key equivalents, disappearing and transitions
// install the runtime support first and then write their attributes; the background and inset
// modifiers only edit dictionaries.
QXMarkupNode QXMarkupNode::keyEquivalent(std::string_view key, uint64_t modifierFlags) const
{
    installMarkupModifierRuntime();
    return attribute("qxKeyEquivalent", Value(key)).attribute("qxKeyEquivalentModifierMask", markupUnsigned(modifierFlags));
}

QXMarkupNode QXMarkupNode::selectableBackground(
    const QXMarkupColor& fill, const std::optional<QXMarkupColor>& selected, double cornerRadius) const
{
    MarkupDictionary painter{
        {"nsClass", Value(QXClass("QXPainter"))},
        {"qxFillColor", Value(fill.info())},
        {"qxCornerRadius", markupCGFloat(cornerRadius)},
    };
    // The selected entry carries a fill colour alone; the corner radius is written once, in the
    // outer dictionary.
    if (selected)
        painter.set(Value("selected"), Value(MarkupDictionary{{"qxFillColor", Value(selected->info())}}));
    return attribute("qxBackPainter", Value(std::move(painter)));
}

QXMarkupNode QXMarkupNode::onDisappear(std::function<void(const std::shared_ptr<platform::appkit::View>& view)> action) const
{
    installMarkupModifierRuntime();
    return attribute("qxOnDisappear",
        Value(QXBuilderAction::initWithViewBlock([action = std::move(action)](const auto& view) {
            // Calling an empty std::function throws, so a missing action becomes a block that does
            // nothing.
            if (action)
                action(view);
        })));
}

QXMarkupNode QXMarkupNode::transition(const QXTransition& transition) const
{
    installMarkupModifierRuntime();
    installTransitionSwizzles();
    return attribute("qxTransition", Value(std::make_shared<QXMarkupTransitionBox>(transition)))
        .attribute("qxWantsLayer", true);
}

QXMarkupNode QXMarkupNode::addContentInsets(double top, double leading, double bottom, double trailing) const
{
    QXMarkupNode changed = *this;
    // addEdges takes leading before top, so the arguments change places: insets of 1, 2, 3, 4 are
    // passed on as 2, 1, 4, 3.
    addEdges(changed.attributes, "qxContentInsets", leading, top, trailing, bottom);
    return changed;
}
