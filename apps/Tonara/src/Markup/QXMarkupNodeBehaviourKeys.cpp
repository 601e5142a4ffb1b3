// QXMarkupNode: keys for focus and focus rings, show and hide, accessibility, clipping, resizing, detents, the slot, face models and compact content.
#include "QXMarkupNode.h"

#include <charconv>
#include <memory>
#include <system_error>

#include "QXClasses.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"

using platform::foundation::Value;

namespace {

// A missing key, a number or a text all count as not true; a stored 1 does not pass for a Boolean
// here.
bool isBooleanTrue(const Value* value)
{
    return value && value->isBoolean() && *value->boolean();
}

bool focusEffectDisabled(const MarkupDictionary& attributes)
{
    return isBooleanTrue(attributes.find("qxFocusEffectDisabled"));
}

// The shortest text that reads back as `value`; integral values keep a ".0"
// so the text still reads as a real number.
std::string detentText(double value)
{
    // The shortest form of a double needs at most 24 characters, so the buffer leaves ample room.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "0.0";
    std::string text(buffer, end);
    // 300 becomes "300.0", while 0.5 and 1e+30 stay as they are. The "n" in the set keeps "nan"
    // and "inf" from getting a suffix.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

// Both keys are written together, so a view is not left able to take focus by one key and refused
// by the other.
QXMarkupNode QXMarkupNode::tabStop(bool enabled) const
{
    return attribute("qxCanBecomeKeyView", enabled).attribute("qxTabStop", enabled);
}

// Puts the ring keys on this node without looking at its children; focusRing() is the variant that
// gathers them from below. A node whose focus effect is disabled comes back untouched, tab stop
// included.
QXMarkupNode QXMarkupNode::focusable(
    bool tabStop, bool alwaysDrawsFocusRing, const std::optional<std::string>& focusRingModelKey, bool splash) const
{
    if (focusEffectDisabled(attributes))
        return *this;
    installFocusRingHooks();
    QXMarkupNode node = *this;
    // A node that already draws a ring was made focusable by whoever asked for it.
    if (!isBooleanTrue(attributes.find("qxDrawsFocusRing"))) {
        if (tabStop)
            node = node.attribute("qxCanBecomeKeyView", true).attribute("qxTabStop", true);
        node = node.attribute("qxDrawsFocusRing", true);
    }
    // The options are applied even when the node already drew a ring, so a later call can add a
    // model key or the permanent ring but cannot turn either off.
    return node.focusRingOptions(alwaysDrawsFocusRing, focusRingModelKey, splash);
}

QXMarkupNode QXMarkupNode::focusRingOptions(
    bool alwaysDrawsFocusRing, const std::optional<std::string>& focusRingModelKey, bool splash) const
{
    QXMarkupNode node = *this;
    if (alwaysDrawsFocusRing)
        node = node.attribute("qxAlwaysDrawsFocusRing", true);
    // splash has no effect without a model key, since it is written only beside one.
    if (focusRingModelKey) {
        node = node.attribute("qxFocusRingModelKey", Value(*focusRingModelKey));
        if (splash)
            node = node.attribute("qxFocusRingModelSplash", true);
    }
    return node;
}

// Walks the whole subtree and strips the four ring keys from every node, adding what it finds to
// the reference parameters. The result says whether some node had qxDrawsFocusRing set to true.
// The caller must pass a copy it is willing to have changed.
bool QXMarkupNode::collectFocusRingKeys(std::vector<QXMarkupNode>& children, bool& alwaysDrawsFocusRing,
    std::optional<std::string>& focusRingModelKey, bool& splash)
{
    bool drawsRing = false;
    for (QXMarkupNode& child : children) {
        MarkupDictionary& keys = child.attributes;
        if (const Value* draws = keys.find("qxDrawsFocusRing")) {
            drawsRing = drawsRing || isBooleanTrue(draws);
            // Removed even when the value was false, so the inner nodes keep no trace of a ring.
            // The pointer from find() is read before the removal and not used after it.
            keys.remove(Value("qxDrawsFocusRing"));
        }
        if (const Value* always = keys.find("qxAlwaysDrawsFocusRing")) {
            alwaysDrawsFocusRing = alwaysDrawsFocusRing || isBooleanTrue(always);
            keys.remove(Value("qxAlwaysDrawsFocusRing"));
        }
        if (const Value* modelKey = keys.find("qxFocusRingModelKey")) {
            // The first key wins: one passed in by the caller comes before any found here, a
            // parent before its children, and an earlier sibling's subtree before a later sibling.
            if (!focusRingModelKey && modelKey->isString())
                focusRingModelKey = *modelKey->string();
            keys.remove(Value("qxFocusRingModelKey"));
        }
        if (const Value* splashes = keys.find("qxFocusRingModelSplash")) {
            splash = splash || isBooleanTrue(splashes);
            keys.remove(Value("qxFocusRingModelSplash"));
        }
        // The recursive call stands alone in the condition. Joined to drawsRing with a
        // short-circuiting "or", it would be skipped once a ring was found, and deeper keys would
        // stay behind.
        if (collectFocusRingKeys(child.children, alwaysDrawsFocusRing, focusRingModelKey, splash))
            drawsRing = true;
    }
    return drawsRing;
}

// Lifts a ring drawn somewhere inside up to this node, merging the options found below with those
// passed in.
QXMarkupNode QXMarkupNode::focusRing(
    bool tabStop, bool alwaysDrawsFocusRing, const std::optional<std::string>& focusRingModelKey, bool splash) const
{
    if (focusEffectDisabled(attributes))
        return *this;
    // The walk edits this copy, so the original node keeps its children's keys.
    QXMarkupNode walked = *this;
    bool always = alwaysDrawsFocusRing;
    std::optional<std::string> modelKey = focusRingModelKey;
    bool splashes = splash;
    // With no ring below, the copy is dropped and this node itself is made focusable. The always,
    // model key and splash values gathered on the way are still passed on.
    if (!collectFocusRingKeys(walked.children, always, modelKey, splashes))
        return focusable(tabStop, always, modelKey, splashes);
    installFocusRingHooks();
    // The inner control keeps its tab stop: it stays the one that takes focus, the ring is drawn out here.
    return walked.attribute("qxDrawsFocusRing", true).focusRingOptions(always, modelKey, splashes);
}

QXMarkupNode QXMarkupNode::showOnKey(std::string_view key) const
{
    installMarkupModifierRuntime();
    return attribute("qxShowOnKey", Value(key));
}

QXMarkupNode QXMarkupNode::hideOnKey(std::string_view key) const
{
    installMarkupModifierRuntime();
    return attribute("qxHideOnKey", Value(key));
}

// The accessibility keys go on a host view around the node, so the node's own accessibility keys
// are left as they are.
QXMarkupNode QXMarkupNode::accessibilityElement(QXMarkupAccessibilityChildren children) const
{
    return wrapped(QXClass("QXMarkupAccessibilityHostView"), "accessibilityElement", {})
        .attribute("axIsIgnored", false)
        .attribute("axChildren", Value(accessibilityChildrenText(children)));
}

QXMarkupNode QXMarkupNode::accessibilityRole(std::string_view role) const
{
    return attribute("axRole", Value(role));
}

QXMarkupNode QXMarkupNode::accessibilityTitle(std::string_view title) const
{
    // A title also makes the view visible to accessibility, since an ignored view would not have
    // its title read out.
    return attribute("axIsIgnored", false).attribute("axTitle", Value(title));
}

// The clip belongs to a new view around the node. The painter is copied into shared ownership, so
// the node does not depend on the caller's reference staying alive.
QXMarkupNode QXMarkupNode::clipShape(const QXMarkupPainter& painter) const
{
    return wrapped(QXClass("QXMarkupClipShapeView"), "clipShape", {})
        .attribute("qxClipPainter", Value(std::make_shared<QXMarkupPainter>(painter)))
        .attribute("qxClipShapeHost", true)
        .attribute("qxWantsLayer", true)
        .attribute("qxClipsToBounds", false);
}

// Both keys are written on each call, so asking for x alone also sets the height to not resizable.
QXMarkupNode QXMarkupNode::resizable(QXMarkupAxis axes) const
{
    return attribute("qxResizableWidth", axes.contains(QXMarkupAxis::x))
        .attribute("qxResizableHeight", axes.contains(QXMarkupAxis::y));
}

// The list is stored as one text: 300 and 0.5 become "300.0, 0.5". An empty list gives an empty
// text, which detentValues() reads back as no values.
QXMarkupNode QXMarkupNode::detents(const std::vector<double>& values) const
{
    std::string text;
    for (double value : values) {
        if (!text.empty())
            text += ", ";
        text += detentText(value);
    }
    return attribute("qxDetents", Value(std::move(text)));
}

// Reads the text written by detents(). Pieces that are not wholly a number are skipped without
// notice, so "300.0, abc,, 0.5" gives 300 and 0.5.
std::vector<double> QXMarkupNode::detentValues(std::string_view text)
{
    std::vector<double> values;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        // The last piece needs its own case: npos + 1 wraps round to 0, so substr would return the
        // whole text again and the loop would not end.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ')
            piece.remove_suffix(1);
        double value = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // Comparing end with the end of the piece rejects a number with trailing characters, such
        // as "12px", which from_chars alone would accept as 12.
        if (error == std::errc() && end == piece.data() + piece.size() && !piece.empty())
            values.push_back(value);
    }
    return values;
}

// The slot is laid out at its expanded width from the start; the compact width is carried only as
// a key for the slot view.
QXMarkupNode QXMarkupNode::compactExpandingSlot(double compactWidth, double expandedWidth) const
{
    QXMarkupNode slot = wrapped(QXClass("TNQXCompactExpandingSlotView"), "expandingWidth", {})
                            .attribute("qxCompactWidth", markupCGFloat(compactWidth))
                            .attribute("qxExpandedWidth", markupCGFloat(expandedWidth))
                            .attribute("qxClipsToBounds", true)
                            .size(expandedWidth, std::nullopt);
    // The slot's width changes as it expands, so it never hugs its content across; a fixed height stops it hugging down.
    const Value* layout = slot.attributes.find("qxFlex");
    if (!layout || !layout->isDictionary())
        return slot;
    // A copy is edited and put back through withFlex(), because the dictionary found above belongs
    // to the slot's attributes and is reached through a const pointer.
    MarkupDictionary flex = *layout->dictionary();
    flex.set(Value("hugx"), false);
    if (flex.contains("sizey"))
        flex.set(Value("hugy"), false);
    return slot.withFlex(std::move(flex));
}

// The key path is wrapped in a dictionary of its own under qxFaceModel, and the content is handed
// to keyed() with it. The result is a list of one node.
std::vector<QXMarkupNode> QXMarkupNode::faceModelKeyPath(std::string_view keyPath, const QXMarkupContent& content)
{
    return {keyed("qxFaceModel", Value(MarkupDictionary{{"qxFaceModelKeyPath", Value(keyPath)}}), content)};
}

QXMarkupNode QXMarkupNode::compactContent() const
{
    installMarkupModifierRuntime();
    return wrapped(QXClass("TNQXWidthProgressContentView"), "compactContent", {}).attribute("qxCompactContent", true);
}
