// QXMarkupPainterPasses: the compiler's edits of finished painters, an inherited foreground and font, and selected rows in list templates.
#include "QXMarkupNode.h"

#include <array>

#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXPainterSlot.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Only the painters that draw a node's content take its inherited look; a
// background keeps its own.
constexpr std::array<QXPainterSlot, 2> kForegroundSlots {QXPainterSlot::Fore, QXPainterSlot::Text};
// What a selected row recolours: its content and the row's own background.
constexpr std::array<QXPainterSlot, 2> kSelectionSlots {QXPainterSlot::Fore, QXPainterSlot::Back};

// An empty dictionary passes, since no key in it breaks the rule.
bool hasStringKeys(const MarkupDictionary& dictionary)
{
    for (const auto& entry : dictionary) {
        if (!entry.key.isString())
            return false;
    }
    return true;
}

// The dictionary under `key` when it is one keyed by strings, as the runtime's info dictionaries are.
const MarkupDictionary* infoDictionaryAt(const MarkupDictionary& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    const MarkupDictionary* found = value ? value->dictionary() : nullptr;
    // The result points into `dictionary`, so callers copy it before they change the dictionary it
    // came from.
    return found && hasStringKeys(*found) ? found : nullptr;
}

// Works on a copy of "qxFlex" and puts it back. An info without a string-keyed "qxFlex" is left
// alone.
void followFontInFlex(MarkupDictionary& info, double from, double to)
{
    const MarkupDictionary* flex = infoDictionaryAt(info, "qxFlex");
    if (!flex)
        return;
    MarkupDictionary followed = *flex;
    QXMarkupNode::flexFollowFontSize(followed, from, to);
    info.set("qxFlex", Value(std::move(followed)));
}

// The palette derives an entry of this name from "content", with a "keyWindow" variant mixed fully
// toward "pureWhite".
QXMarkupColor listSelectionContent()
{
    return QXMarkupColor::catalog("listSelectionContent", 100);
}

} // namespace

// Edits `info` in place: the colour and then the font go into each foreground painter, and the
// font size then goes into the info's own size keys. A flag that is set with an empty optional
// changes nothing for that half.
void QXMarkupNode::compilePainters(const std::optional<QXMarkupColor>& style, bool applyStyle,
    const std::optional<QXMarkupFont>& font, bool applyFont, MarkupDictionary& info)
{
    if (!applyStyle && !applyFont)
        return;
    const bool fontApplies = applyFont && font;
    for (QXPainterSlot slot : kForegroundSlots) {
        const std::string_view key = infoKey(slot);
        const MarkupDictionary* found = infoDictionaryAt(info, key);
        if (!found)
            continue;
        // Copied before any edit, because followFontInFlex may write to `info` while this painter
        // is still being worked on.
        MarkupDictionary painter = *found;
        bool changed = applyStyle && style && style->applyToPainter(painter, nullptr, nullptr, nullptr);
        if (fontApplies) {
            // The old size has to be read before the font overwrites it; it is what tells which
            // flex sizes were following the font.
            const auto old = infoNumber(painter.find("qxFontSize"));
            if (QXMarkupFont::applyToPainter(painter, std::nullopt, std::nullopt, font->size, font->weight)) {
                changed = true;
                // Only the Fore painter moves the flex; a size change in the Text painter leaves
                // it as it is.
                if (slot == QXPainterSlot::Fore && old)
                    followFontInFlex(info, *old, font->size);
            }
        }
        if (changed)
            info.set(Value(key), Value(std::move(painter)));
    }
    if (!fontApplies)
        return;
    // The info's own size is replaced only where a number already stands, never added. If the Fore
    // painter has already moved the flex from the same old size, this second call finds nothing
    // left to match.
    if (const auto old = infoNumber(info.find("qxFontSize"))) {
        info.set("qxFontSize", markupCGFloat(font->size));
        followFontInFlex(info, *old, font->size);
    }
    if (info.contains("qxSegmentFontSize"))
        info.set("qxSegmentFontSize", markupCGFloat(font->size));
}

// A flex side counts as following the font when it equals the old size exactly. From 13 to 15,
// {sizex: 13, sizey: 20} becomes {sizex: 15, sizey: 20}.
void QXMarkupNode::flexFollowFontSize(MarkupDictionary& flex, double from, double to)
{
    if (from == to)
        return;
    for (const char* key : {"sizex", "sizey"}) {
        // A missing or non-numeric side gives an empty optional, which never equals a number, so
        // it is skipped.
        if (infoNumber(flex.find(key)) == from)
            flex.set(key, markupCGFloat(to));
    }
}

// Recolours this info's own painters, then recurses into child views, the list item and document
// views, and a provider's item view. Each level edits a copy and stores it back in its parent, so
// an edit deep down reaches the top only through these set calls.
void QXMarkupNode::compileTemplates(MarkupDictionary& info)
{
    for (QXPainterSlot slot : kSelectionSlots)
        applyListSelectionContent(info, slot);
    if (const Value* children = info.find("qxChildViews"); children && children->array()) {
        // All or nothing: one child that is not a string-keyed dictionary leaves the whole list,
        // its valid children included, untouched.
        bool allInfo = true;
        for (const Value& child : *children->array())
            allInfo = allInfo && child.dictionary() && hasStringKeys(*child.dictionary());
        if (allInfo) {
            Array compiled;
            for (const Value& child : *children->array()) {
                MarkupDictionary childInfo = *child.dictionary();
                compileTemplates(childInfo);
                compiled.append(Value(std::move(childInfo)));
            }
            info.set("qxChildViews", Value(std::move(compiled)));
        }
    }
    for (const char* key : {"qxListItemView", "qxDocumentView", "qxChildProvider"}) {
        const MarkupDictionary* nested = infoDictionaryAt(info, key);
        if (!nested)
            continue;
        MarkupDictionary edited = *nested;
        // A provider is not itself an info with painters, so only the dictionary under its
        // "itemView" is compiled; without one the provider stays as it was.
        if (std::string_view(key) == "qxChildProvider") {
            const Value* item = edited.find("itemView");
            if (edited.empty() || !item || !item->dictionary())
                continue;
            MarkupDictionary itemInfo = *item->dictionary();
            compileTemplates(itemInfo);
            edited.set("itemView", Value(std::move(itemInfo)));
        } else {
            compileTemplates(edited);
        }
        info.set(key, Value(std::move(edited)));
    }
}

// Gives the "selected" and "on" states a selection colour for each colour key the painter has and
// the state lacks. With qxFontColor in the painter and in "selected" but no "on", "selected" keeps
// its own colour and "on" is created with the selection one. A second run adds nothing.
void QXMarkupNode::applyListSelectionContent(MarkupDictionary& info, QXPainterSlot slot)
{
    const std::string_view key = infoKey(slot);
    const MarkupDictionary* found = infoDictionaryAt(info, key);
    if (!found)
        return;
    MarkupDictionary painter = *found;
    const MarkupDictionary content = listSelectionContent().info();
    bool anyState = false;
    for (const char* state : {"selected", "on"}) {
        const MarkupDictionary* existing = infoDictionaryAt(painter, state);
        // A state that is absent or not a string-keyed dictionary starts out empty.
        MarkupDictionary variant = existing ? *existing : MarkupDictionary {};
        bool added = false;
        if (painter.contains("qxFontColor") && !variant.contains("qxFontColor")) {
            variant.set("qxFontColor", Value(content));
            added = true;
        }
        if (painter.contains("qxSymbolColors") && !variant.contains("qxSymbolColors")) {
            variant.set("qxSymbolColors", Value(Array {Value("listSelectionContent")}));
            added = true;
        }
        if (painter.contains("qxTintColor") && !variant.contains("qxTintColor")) {
            // The tint keeps the form the painter used: a name is answered with a name, anything
            // else with the colour's info dictionary.
            const bool tintByName = painter.find("qxTintColor")->isString();
            variant.set("qxTintColor", tintByName ? Value("listSelectionContent") : Value(content));
            added = true;
        }
        if (added) {
            painter.set(state, Value(std::move(variant)));
            anyState = true;
        }
    }
    if (anyState)
        info.set(Value(key), Value(std::move(painter)));
}
