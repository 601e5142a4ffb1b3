// The markup rewrites for menu rows.
#include "MenuMarkupAdaptation.h"

#include <functional>
#include <string>
#include <string_view>

namespace {

using platform::foundation::Array;

// Rewrites a row's markup tree for use inside a menu. Each rewrite hands a small function to one
// shared tree walk and returns a changed copy, leaving the tree it was given alone.
// adaptMarkupForMenu chains the three rewrites and then sets the sizing keys on the root. The
// colours they compare against and put in are built once and shared.
QXMarkupColor colour(const char* name, double alpha, bool alphaScalesTemplate)
{
    QXMarkupColor colour = QXMarkupColor::catalog(name, alpha);
    colour.alphaScalesTemplate = alphaScalesTemplate;
    colour.fadesWhenDisabled = true;
    return colour;
}

// Calls the rewrite once for each node, a parent before its children, and works on a copy
// throughout.
QXMarkupNode rewritingTree(const QXMarkupNode& node, const std::function<void(MarkupDictionary&)>& rewrite)
{
    QXMarkupNode result = node;
    rewrite(result.attributes);
    for (QXMarkupNode& child : result.children)
        child = rewritingTree(child, rewrite);
    return result;
}

bool holdsString(const MarkupValue* value, std::string_view text)
{
    return value && value->string() && *value->string() == text;
}

// One element that isn't a string rules out the whole array, even after "content" was seen; an
// empty array gives false as well.
bool isStringArrayHoldingContent(const MarkupValue* value)
{
    if (!value || !value->array())
        return false;
    bool content = false;
    for (const MarkupValue& element : *value->array()) {
        if (!element.string())
            return false;
        content = content || *element.string() == "content";
    }
    return content;
}

} // namespace

const QXMarkupColor& standardRowControlTrackFill()
{
    static const QXMarkupColor fill = colour("rowControlFill", 50, false);
    return fill;
}

const QXMarkupColor& menuTrackFill()
{
    static const QXMarkupColor fill = colour("content", 25, true);
    return fill;
}

const QXMarkupColor& menuHighlightContentColor()
{
    static const QXMarkupColor content = colour("menuHighlightContent", 100, true);
    return content;
}

bool isContentColor(const MarkupValue& value)
{
    const MarkupDictionary* dictionary = value.dictionary();
    // Only the "+" entry is looked at, so the colour counts as content whatever else its
    // dictionary holds.
    return dictionary && holdsString(dictionary->find("+"), "content");
}

QXMarkupNode adaptingTrackFillForMenu(const QXMarkupNode& node)
{
    const MarkupValue standard(standardRowControlTrackFill().info());
    return rewritingTree(node, [&](MarkupDictionary& attributes) {
        const MarkupValue* painter = attributes.find("qxTrackPainter");
        if (!painter || !painter->dictionary())
            return;
        const MarkupValue* fill = painter->dictionary()->find("qxFillColor");
        // The whole fill must equal the standard one; a fill that names the same colour but
        // differs in another entry is kept.
        if (!fill || !fill->dictionary() || !(*fill == standard))
            return;
        MarkupDictionary changed = *painter->dictionary();
        changed.set("qxFillColor", menuTrackFill().info());
        attributes.set("qxTrackPainter", std::move(changed));
    });
}

QXMarkupNode addingMenuHighlightVariants(const QXMarkupNode& node)
{
    const MarkupDictionary highlighted = menuHighlightContentColor().info();
    return rewritingTree(node, [&](MarkupDictionary& attributes) {
        for (const char* key : {"qxForePainter", "qxTextPainter"}) {
            const MarkupValue* stored = attributes.find(key);
            if (!stored || !stored->dictionary())
                continue;
            MarkupDictionary painter = *stored->dictionary();
            MarkupDictionary variant = markupDictionary(painter, "menuHighlighted");
            bool changed = false;
            // Fills gaps only: an entry the markup already gives for the highlighted state wins,
            // and doesn't count as a change.
            const auto setUnlessPresent = [&](const char* variantKey, MarkupValue value) {
                if (variant.contains(variantKey))
                    return;
                variant.set(variantKey, std::move(value));
                changed = true;
            };
            if (const MarkupValue* fontColor = painter.find("qxFontColor"); fontColor && isContentColor(*fontColor))
                setUnlessPresent("qxFontColor", highlighted);
            // The whole array gives way to a single colour: ["content", "accent"] becomes
            // ["menuHighlightContent"] in the variant.
            if (isStringArrayHoldingContent(painter.find("qxSymbolColors")))
                setUnlessPresent("qxSymbolColors", Array {MarkupValue("menuHighlightContent")});
            // A tint may be a colour dictionary or a bare name, and the variant is written in the
            // form it was found in.
            if (const MarkupValue* tint = painter.find("qxTintColor")) {
                if (isContentColor(*tint))
                    setUnlessPresent("qxTintColor", highlighted);
                else if (holdsString(tint, "content"))
                    setUnlessPresent("qxTintColor", "menuHighlightContent");
            }
            // Without this, painters that don't use the content colour would gain a needless
            // "menuHighlighted" entry.
            if (!changed)
                continue;
            painter.set("menuHighlighted", std::move(variant));
            attributes.set(key, std::move(painter));
        }
    });
}

QXMarkupNode movingToolTipsToHelp(const QXMarkupNode& node)
{
    return rewritingTree(node, [](MarkupDictionary& attributes) {
        for (const auto& [tip, help] : {std::pair {"qxToolTip", "axHelp"}, std::pair {"qxToolTipKeyPath", "axHelpKeyPath"}}) {
            const MarkupValue* value = attributes.find(tip);
            if (!value)
                continue;
            // Copied first, because value points into the attributes and the removal would take
            // away what it points to.
            const MarkupValue moved = *value;
            attributes.remove(tip);
            if (!attributes.contains(help))
                attributes.set(help, moved);
        }
        // This has to follow the loop above: "qxToolTip" itself fits the pattern and would be
        // dropped before its text reached "axHelp". "qxToolTipKeyPath" doesn't end in "ToolTip",
        // so only the loop above handles it.
        for (const MarkupValue& key : attributes.keys()) {
            const std::string* name = key.string();
            if (name && name->starts_with("qx") && name->ends_with("ToolTip"))
                attributes.remove(key);
        }
    });
}

QXMarkupNode adaptMarkupForMenu(const QXMarkupNode& root)
{
    // Runs from the inside out: track fill, highlight variants, tool tips. They touch different
    // keys, so none undoes another's work.
    QXMarkupNode adapted = movingToolTipsToHelp(addingMenuHighlightVariants(adaptingTrackFillForMenu(root)));
    // Set on the root alone, replacing any value it had; the children keep theirs.
    adapted.attributes.set("qxResizableWidth", true);
    adapted.attributes.set("qxResizableHeight", true);
    return adapted;
}
