// QXMarkupCompiler: node trees into the info dictionaries views are made from.
#include "QXMarkupNode.h"

#include <string>

#include "QXClasses.h"

#include "QXMarkupColor.h"
#include "QXMarkupColorValue.h"
#include "QXMarkupFont.h"
#include "QXMarkupInfoReading.h"
#include "QXMarkupNodeValue.h"

using platform::foundation::Array;
using platform::foundation::Value;
using namespace markup_info;

namespace {

// The name is the stem plus the node's place in the tree: stem "row" at path {0, 2} gives
// "_qxswift_row_0_2", and an empty path gives "_qxswift_row_root". The same stem at the same place
// therefore gets the same name on each compilation.
std::string generatedViewName(const std::string& stem, const std::vector<size_t>& path)
{
    std::string name = "_qxswift_" + stem + "_";
    if (path.empty())
        return name + "root";
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0)
            name += '_';
        name += std::to_string(path[i]);
    }
    return name;
}

// Read and removed: the locks only steer this compilation, the views never see them.
bool takeLock(MarkupDictionary& info, const char* key)
{
    const Value* lock = info.find(key);
    // Only a boolean true locks; a missing key or a value of another kind reads as unlocked. The
    // flag is copied out before the removal, because `lock` points into the dictionary.
    bool locked = lock && lock->isBoolean() && *lock->boolean();
    info.remove(Value(key));
    return locked;
}

// A provider's item, a list row and a document are named as if they were child 0 of their owner:
// path {2, 1} gives {2, 1, 0}.
std::vector<size_t> templatePath(const std::vector<size_t>& path)
{
    std::vector<size_t> under = path;
    under.push_back(0);
    return under;
}

// Subclasses count too. When either class cannot be found the answer is false, and the children
// are then filed as views.
bool isLayerBridge(const MarkupDictionary& info)
{
    auto cls = infoClass(info);
    auto bridge = QXClass("QXLayerBridgeView");
    return cls && bridge && cls->isSubclassOfClass(*bridge);
}

} // namespace

MarkupDictionary QXMarkupNode::compileInfo() const
{
    // The root starts with an empty path and inherits neither colour nor font.
    return compileInfo({}, std::nullopt, std::nullopt);
}

// Works depth first: the node settles its own colour and font, paints itself, then compiles its
// children and embedded nodes with the settled values. The attributes are copied, so the node
// itself stays unchanged.
MarkupDictionary QXMarkupNode::compileInfo(const std::vector<size_t>& path,
    const std::optional<QXMarkupColor>& foregroundStyle, const std::optional<QXMarkupFont>& font) const
{
    std::optional<QXMarkupColor> ownStyle;
    if (const Value* held = attributes.find("qxForegroundStyle"))
        ownStyle = QXMarkupColorValue::colorIn(*held);
    std::optional<QXMarkupFont> ownFont;
    if (const Value* held = attributes.find("qxFont"))
        ownFont = QXMarkupFont::fromInfoValue(*held);
    // The node's own value wins over the inherited one, and a held value that is not a colour
    // counts as none. If red is handed down to a locked node without a colour of its own, its
    // painters skip red but `style` is still red for its children.
    const std::optional<QXMarkupColor> style = ownStyle ? ownStyle : foregroundStyle;
    const std::optional<QXMarkupFont> effectiveFont = ownFont ? ownFont : font;

    MarkupDictionary info = attributes;
    info.remove(Value("qxForegroundStyle"));
    info.remove(Value("qxFont"));
    const bool styleLocked = takeLock(info, "qxForegroundStyleLocked");
    const bool fontLocked = takeLock(info, "qxFontLocked");

    // A name the markup gave is kept; only unnamed nodes get a generated one.
    if (!info.contains("qxViewName"))
        info.set(Value("qxViewName"), Value(generatedViewName(generatedNameStem, path)));

    if (const MarkupDictionary* flex = infoDictionaryAt(info, "qxFlex")) {
        // Normalised on a copy, since `flex` points into `info` and is read-only.
        MarkupDictionary normalized = *flex;
        normalizeFlex(normalized);
        info.set(Value("qxFlex"), Value(std::move(normalized)));
    }

    // A lock keeps what is handed down off this node's own painters, never off its descendants'.
    compilePainters(style, style && (!styleLocked || ownStyle), effectiveFont,
        effectiveFont && (!fontLocked || ownFont), info);

    if (!children.empty()) {
        Array compiled;
        for (size_t index = 0; index < children.size(); ++index) {
            std::vector<size_t> childPath = path;
            childPath.push_back(index);
            compiled.append(Value(children[index].compileInfo(childPath, style, effectiveFont)));
        }
        // Filed only when the node has children, so a list already among the attributes survives
        // on a node without any.
        info.set(Value(isLayerBridge(info) ? "qxChildLayers" : "qxChildViews"), Value(std::move(compiled)));
    }

    // After the child lists, which are chosen by the class the markup named.
    auto drawView = QXClass("QXDrawView");
    // Only the exact class is swapped; subclasses of it keep their own. The test of `cls` keeps a
    // node without a class from matching when the lookup of QXDrawView also finds nothing.
    if (auto cls = infoClass(info); cls && cls == drawView)
        info.set(Value("nsClass"), Value(QXClass("TNQXContainerView")));

    // Has to follow the compilation of the children, because it works on their finished infos
    // under "qxChildViews". Layers are not collapsed.
    collapseChildWrappers(info);

    if (const MarkupDictionary* provider = infoDictionaryAt(info, "qxChildProvider")) {
        const Value* itemView = provider->find("itemView");
        // An item view that does not hold a node is left as it stands.
        if (const QXMarkupNode* item = itemView ? QXMarkupNodeValue::nodeIn(*itemView) : nullptr) {
            MarkupDictionary compiledProvider = *provider;
            compiledProvider.set(Value("itemView"), Value(item->compileInfo(templatePath(path), style, effectiveFont)));
            info.set(Value("qxChildProvider"), Value(std::move(compiledProvider)));
        }
    }

    if (const Value* listItem = info.find("qxListItemView")) {
        if (const QXMarkupNode* item = QXMarkupNodeValue::nodeIn(*listItem)) {
            MarkupDictionary compiledItem = item->compileInfo(templatePath(path), style, effectiveFont);
            const Value* highlight = info.find("qxListDefaultRowHighlight");
            // Only an explicit boolean false skips the template step; a missing key or a value of
            // another kind still runs it.
            if (!(highlight && highlight->isBoolean() && !*highlight->boolean()))
                compileTemplates(compiledItem);
            info.set(Value("qxListItemView"), Value(std::move(compiledItem)));
        }
    }

    if (const Value* document = info.find("qxDocumentView")) {
        if (const QXMarkupNode* node = QXMarkupNodeValue::nodeIn(*document))
            info.set(Value("qxDocumentView"), Value(node->compileInfo(templatePath(path), style, effectiveFont)));
    }
    return info;
}

// Settles contradictions between flex keys. With "Width" recorded as a grow axis, a true
// "hugWidth" and a "sizeWidth" of 0, "sizeWidth" is dropped; a "sizeWidth" of 120 would stay.
void QXMarkupNode::normalizeFlex(MarkupDictionary& flex)
{
    std::vector<std::string> basis;
    if (const Value* recorded = flex.find("_qxGrowBasis")) {
        if (const Array* axes = recorded->array()) {
            // One element that is not a string discards the whole record, so `basis` stays empty
            // and no length is dropped.
            bool allStrings = true;
            for (const auto& axis : *axes)
                allStrings = allStrings && axis.isString();
            if (allStrings) {
                for (const auto& axis : *axes)
                    basis.push_back(*axis.string());
            }
        }
        // Removed whatever it held, so the record never reaches the views. The names were copied
        // first, as `recorded` points into `flex`.
        flex.remove(Value("_qxGrowBasis"));
    }
    // A zero length the grow modifier wrote is only a placeholder; where the
    // node ends up hugging its content it would pin that axis to nothing.
    for (const auto& axis : basis) {
        const std::string size = "size" + axis;
        auto length = infoNumber(flex.find(std::string_view(size)));
        if (isTrue(flex.find(std::string_view("hug" + axis))) && length && *length == 0)
            flex.remove(Value(size));
    }
    if (isTrue(flex.find("anchored")))
        flex.remove(Value("grow"));
}

// Replaces each child that is a mere wrapper by what it wraps, repeating until no step applies.
// The number and order of the children stay the same.
void QXMarkupNode::collapseChildWrappers(MarkupDictionary& info)
{
    if (!canCollapseChildWrappers(info))
        return;
    // The loop dereferences each element's dictionary without a test, so it relies on this list
    // holding dictionaries only.
    const Array* children = infoDictionaryList(info.find("qxChildViews"));
    if (!children)
        return;
    // A filling wrapper is collapsed only when it has no siblings.
    const bool onlyChild = children->size() == 1;
    Array collapsed;
    bool replaced = false;
    for (const auto& child : *children) {
        const MarkupDictionary& wrapper = *child.dictionary();
        std::optional<MarkupDictionary> result = collapseWrapper(wrapper);
        if (!result && onlyChild)
            result = collapseFillingWrapper(wrapper, info);
        // Each step removes one level of views, so the loop ends with the tree.
        while (result) {
            // After each success both kinds are tried again on the new result, since removing one
            // wrapper may expose another: two nested wrappers around a label take two steps.
            if (auto deeper = collapseWrapper(*result)) {
                result = std::move(deeper);
                continue;
            }
            if (onlyChild) {
                if (auto filling = collapseFillingWrapper(*result, info)) {
                    result = std::move(filling);
                    continue;
                }
            }
            break;
        }
        if (result) {
            collapsed.append(Value(std::move(*result)));
            replaced = true;
        } else {
            collapsed.append(child);
        }
    }
    // Written back only after the loop, because `children` points into `info`; when nothing
    // collapsed, `info` is left untouched.
    if (replaced)
        info.set(Value("qxChildViews"), Value(std::move(collapsed)));
}
