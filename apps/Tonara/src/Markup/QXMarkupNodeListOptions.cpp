// QXMarkupNode: the options of a built list, its rows' selection, highlight, reordering and drops, its insets and titles.
#include "QXMarkupNode.h"

#include <algorithm>

#include "QXClasses.h"

#include "QXMarkupInfoReading.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"

using platform::foundation::Array;
using platform::foundation::NumberType;
using platform::foundation::Value;
using namespace markup_info;

namespace {

// A row height as the list and its rows write one: a graphics float or a double, nothing else.
std::optional<double> rowHeight(const Value* value)
{
    const auto* number = value ? value->number() : nullptr;
    // The stored type matters, not just the amount: a height held as an integer gives nullopt, and
    // the caller falls back to its next source.
    if (!number || (number->type() != NumberType::CGFloat && number->type() != NumberType::Float64
            && number->type() != NumberType::Double))
        return std::nullopt;
    return number->doubleValue();
}

// The row template's attributes, whichever form it is held in, changed by
// `edit` and stored back in that form; a list without one is left alone.
void editTemplate(MarkupDictionary& list, const std::function<void(MarkupDictionary& attributes)>& edit)
{
    const Value* held = list.find("qxListItemView");
    if (!held)
        return;
    if (const QXMarkupNode* node = QXMarkupNodeValue::nodeIn(*held)) {
        // The edit runs on a copy because `held` and `node` point into the list. The set below
        // replaces the value they point to, so neither may be used after it.
        QXMarkupNode item = *node;
        edit(item.attributes);
        list.set(Value("qxListItemView"), QXMarkupNodeValue::make(std::move(item)));
    } else if (const MarkupDictionary* info = infoDictionary(held)) {
        MarkupDictionary item = *info;
        edit(item);
        list.set(Value("qxListItemView"), Value(std::move(item)));
    }
}

void setTemplateFlag(MarkupDictionary& list, const char* key, const Value& value)
{
    editTemplate(list, [&](MarkupDictionary& item) { item.set(Value(key), value); });
}

// Only a painter held as a dictionary whose mark is the boolean true counts. A missing painter, a
// missing mark or a mark of another type gives false.
bool isSelectionHighlight(const Value* painter)
{
    const MarkupDictionary* dictionary = painter ? painter->dictionary() : nullptr;
    const Value* marked = dictionary ? dictionary->find("qxListSelectionHighlight") : nullptr;
    return marked && marked->isBoolean() && *marked->boolean();
}

// What makes a row start reorder drags, written on a row host or a wrapper alike.
void reorderKeys(MarkupDictionary& attributes)
{
    // The class, the selection mode and the dragger are overwritten, so a dragger the template
    // brought along is replaced by the reordering one.
    attributes.set(Value("nsClass"), Value(QXClass("QXListReorderRowView")));
    attributes.set(Value("qxViewName"), Value("_qxswift_listItem_reorder"));
    attributes.set(Value("qxSelectable"), markupInteger(2));
    attributes.set(Value("qxDragger"), Value(MarkupDictionary{{"nsClass", Value(QXClass("QXListReorderDragger"))}}));
}

// The wrapper of a template that is no row host, `item` losing a selection highlight to it.
MarkupDictionary reorderWrapper(MarkupDictionary& item, double height)
{
    // The wrapper takes the place of the row: it is marked as the row host, stretches both ways
    // and carries the row height. The original template is placed inside it by the caller.
    MarkupDictionary wrapper{
        {"qxListRowHost", true},
        {"qxFlex", Value(MarkupDictionary{{"flow", Value("top")},
                       {"stretch", Value(MarkupDictionary{{"x", markupInteger(1)}, {"y", markupInteger(1)}})}})},
        {"qxDefaultItemHeight", markupCGFloat(height)},
    };
    reorderKeys(wrapper);
    if (const Value* painter = item.find("qxBackPainter"); isSelectionHighlight(painter)) {
        // The copy must come before the removal, because `painter` points into `item`. Moving the
        // highlight, not duplicating it, keeps it on the outer row alone.
        wrapper.set(Value("qxBackPainter"), *painter);
        item.remove(Value("qxBackPainter"));
    }
    return wrapper;
}

} // namespace

// Looks for the list in a fixed order: the document view as a node, the document view as a
// dictionary, then this node itself. The first match is copied, passed to `transform` and stored
// back in the form it had. When there is no list, `transform` is not called and the node comes
// back unchanged, so options can be applied to nodes that are not lists.
QXMarkupNode QXMarkupNode::configureDocumentList(const QXMarkupListTransform& transform) const
{
    if (const Value* document = attributes.find("qxDocumentView")) {
        if (const QXMarkupNode* node = QXMarkupNodeValue::nodeIn(*document); node && isListNode(node->attributes)) {
            QXMarkupNode list = *node;
            transform(list.attributes);
            QXMarkupNode changed = *this;
            changed.attributes.set(Value("qxDocumentView"), QXMarkupNodeValue::make(std::move(list)));
            return changed;
        }
        if (const MarkupDictionary* info = infoDictionary(document); info && isListNode(*info)) {
            MarkupDictionary list = *info;
            transform(list);
            QXMarkupNode changed = *this;
            changed.attributes.set(Value("qxDocumentView"), Value(std::move(list)));
            return changed;
        }
    }
    // This is also reached when there is a document view that is not a list, so a node that is
    // itself a list still gets the change.
    if (isListNode(attributes)) {
        QXMarkupNode changed = *this;
        transform(changed.attributes);
        return changed;
    }
    return *this;
}

// A dry run of configureDocumentList: the transform only records that it was called, and the
// resulting node is dropped. The answer therefore matches what the other options will find, and it
// is also true for a bare list with no scroll view around it.
bool QXMarkupNode::hasListDocument() const
{
    bool found = false;
    (void)configureDocumentList([&](MarkupDictionary&) { found = true; });
    return found;
}

void QXMarkupNode::listItemFocusFollowsSelection(MarkupDictionary& list)
{
    setTemplateFlag(list, "qxAccessibilityFocusFollowsSelection", Value(true));
}

void QXMarkupNode::listItemSelectionFollowsFirstResponder(MarkupDictionary& list)
{
    setTemplateFlag(list, "qxSelectionFollowsFirstResponder", Value(true));
}

QXMarkupNode QXMarkupNode::listItemSelectable(int32_t mode) const
{
    return configureDocumentList([&](MarkupDictionary& list) { setTemplateFlag(list, "qxSelectable", markupInteger(mode)); });
}

QXMarkupNode QXMarkupNode::listRowHighlight(
    bool enabled, const std::function<QXMarkupPainter()>& painter, bool replaces) const
{
    // The painter closure runs once, before the search for a list and whatever `replaces` says.
    // Its result is used only when `replaces` is true.
    const QXMarkupPainter highlight = painter ? painter() : QXMarkupPainter();
    return configureDocumentList([&](MarkupDictionary& list) {
        list.set(Value("qxListDefaultRowHighlight"), enabled);
        applyListItemHighlight(list, replaces, highlight);
    });
}

QXMarkupNode QXMarkupNode::noDefaultRowHighlight() const
{
    // With `replaces` false the painter passed here is not written. The effect is to turn the
    // list's flag off and to strip a marked selection highlight from the row template, leaving
    // other backgrounds in place.
    return listRowHighlight(false, QXMarkupPainter::listSelectionHighlight, false);
}

QXMarkupNode QXMarkupNode::listContextMenuRowHighlight() const
{
    // With `replaces` true the menu highlight is written as the template's background painter,
    // while the list's default highlight flag stays on.
    return listRowHighlight(true, QXMarkupPainter::listContextMenuHighlight, true);
}

QXMarkupNode QXMarkupNode::listContentInsets(double top, double leading, double bottom, double trailing) const
{
    return configureDocumentList(
        [&](MarkupDictionary& list) { addListContentInsets(list, top, leading, bottom, trailing); });
}

// Picks the way to inset by the kind of document: a list takes the insets as an attribute, another
// document node gets padding around it. All zeros return early, which avoids a needless layer of
// edits, and a document that is neither a list nor held as a node is left alone.
QXMarkupNode QXMarkupNode::documentContentInsets(double top, double leading, double bottom, double trailing) const
{
    if (top == 0 && leading == 0 && bottom == 0 && trailing == 0)
        return *this;
    if (hasListDocument())
        return listContentInsets(top, leading, bottom, trailing);
    const Value* document = attributes.find("qxDocumentView");
    if (const QXMarkupNode* node = document ? QXMarkupNodeValue::nodeIn(*document) : nullptr) {
        QXMarkupNode changed = *this;
        // padding takes its edges in another order than this method: top 1, leading 2, bottom 3
        // and trailing 4 are passed on as 2, 1, 4, 3.
        changed.attributes.set(
            Value("qxDocumentView"), QXMarkupNodeValue::make(node->padding(leading, top, trailing, bottom, 0, 0)));
        return changed;
    }
    return *this;
}

QXMarkupNode QXMarkupNode::scrollingListDropContext(std::string_view context) const
{
    return configureDocumentList([&](MarkupDictionary& list) { list.set(Value("qxListDropContext"), Value(context)); });
}

QXMarkupNode QXMarkupNode::reorderableList(bool allowsCopy, const std::vector<std::string>& typeIdentifiers) const
{
    return configureDocumentList(
        [&](MarkupDictionary& list) { makeListReorderable(list, allowsCopy, typeIdentifiers); });
}

QXMarkupNode QXMarkupNode::scrollingListDropImport(
    const std::vector<std::string>& typeIdentifiers, std::string_view token) const
{
    // The types are merged with those already on the list while the token is overwritten, so after
    // two calls the types of both remain but only the last token.
    return configureDocumentList([&](MarkupDictionary& list) {
        addListDropTypeIdentifiers(list, typeIdentifiers);
        list.set(Value("qxListDropImportToken"), Value(token));
    });
}

QXMarkupNode QXMarkupNode::accessibilityTitledContent(std::string_view title, const QXMarkupContent& content)
{
    // An unset closure counts as empty content and is not called.
    return reduced(content ? content() : std::vector<QXMarkupNode>{}).listAwareAccessibilityTitle(title);
}

// Prepares the row template first, then marks the list itself. Repeating the call is harmless: a
// template that is already a reorder row is left alone, and type identifiers already present are
// not added again.
void QXMarkupNode::makeListReorderable(
    MarkupDictionary& list, bool allowsCopy, const std::vector<std::string>& typeIdentifiers)
{
    makeListItemReorderable(list);
    list.set(Value("qxListReorderable"), true);
    list.set(Value("qxListDropAllowsCopy"), allowsCopy);
    addListDropTypeIdentifiers(list, typeIdentifiers);
}

// Makes the row template able to start reorder drags. A template that is already a row host is
// changed in place, another one is put inside a new reorder row, and the result is stored in the
// form the template had, node or dictionary.
void QXMarkupNode::makeListItemReorderable(MarkupDictionary& list)
{
    // The row height comes from the template, else from the list, else it is 36. With a list
    // height of 28, a template without a height gets 28, while a template that says 40 keeps 40
    // and its wrapper takes 40 as well.
    double height = rowHeight(list.find("qxItemHeight")).value_or(36);
    const Value* held = list.find("qxListItemView");
    const QXMarkupNode* node = held ? QXMarkupNodeValue::nodeIn(*held) : nullptr;
    const MarkupDictionary* info = held && !node ? infoDictionary(held) : nullptr;
    if (!node && !info)
        return;
    // Both forms are handled as a node copy so that the steps below are shared. A dictionary
    // becomes the attributes of a node without children, and only those attributes are written
    // back. `attributes` refers into this copy, so edits through it show up in `item`.
    QXMarkupNode item = node ? *node : QXMarkupNode{*info, {}, ""};
    MarkupDictionary& attributes = item.attributes;
    // The same class, not a subclass: a row of a class of its own still needs the reorder row around it.
    if (infoClass(attributes) == QXClass("QXListReorderRowView"))
        return;

    // A height of a type that rowHeight does not accept stays on the template as it is, and a
    // wrapper then uses the height taken from the list.
    if (auto own = rowHeight(attributes.find("qxDefaultItemHeight")))
        height = *own;
    else if (!attributes.contains("qxDefaultItemHeight"))
        attributes.set(Value("qxDefaultItemHeight"), markupCGFloat(height));

    const Value* host = attributes.find("qxListRowHost");
    // Only the boolean true marks a row host; a missing flag or another type leads to the wrapper
    // below.
    if (host && host->isBoolean() && *host->boolean()) {
        reorderKeys(attributes);
        if (node) {
            item.generatedNameStem = "listItem_reorder";
            list.set(Value("qxListItemView"), QXMarkupNodeValue::make(std::move(item)));
        } else {
            list.set(Value("qxListItemView"), Value(std::move(attributes)));
        }
        return;
    }

    // This must run before `item` is moved, since it can take the selection highlight out of
    // `attributes`, which is part of `item`.
    MarkupDictionary wrapper = reorderWrapper(attributes, height);
    if (node) {
        MarkupDictionary converted = infoAttributes(wrapper);
        // Set after the conversion, so the wrapper has the reorder class whatever infoAttributes
        // does with that key. The early return above depends on it to avoid wrapping a second
        // time.
        converted.set(Value("nsClass"), Value(QXClass("QXListReorderRowView")));
        list.set(Value("qxListItemView"),
            QXMarkupNodeValue::make(QXMarkupNode{std::move(converted), {std::move(item)}, "listItem_reorder"}));
    } else {
        // The dictionary form has no list of child nodes, so the template goes in as the only
        // entry of qxChildViews.
        wrapper.set(Value("qxChildViews"), Value(Array{Value(std::move(attributes))}));
        list.set(Value("qxListItemView"), Value(std::move(wrapper)));
    }
}

// Merges the identifiers into those on the list, keeping the order in which they first appear: a
// list holding a and b, given b, c and c, ends with a, b, c.
void QXMarkupNode::addListDropTypeIdentifiers(MarkupDictionary& list, const std::vector<std::string>& typeIdentifiers)
{
    std::vector<std::string> identifiers;
    if (const Array* held = list.find("qxListDropTypeIdentifiers") ? list.find("qxListDropTypeIdentifiers")->array() : nullptr) {
        bool texts = std::all_of(held->begin(), held->end(), [](const Value& entry) { return entry.isString(); });
        // The held array is taken over as a whole or not at all: one entry that is not a string
        // drops all of them, and the result then has just the new identifiers.
        if (texts) {
            for (const Value& entry : *held)
                identifiers.push_back(*entry.string());
        }
    }
    for (const std::string& identifier : typeIdentifiers) {
        if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end())
            identifiers.push_back(identifier);
    }
    // The array is written even when it is empty, so the key exists on the list after this call.
    Array written;
    for (const std::string& identifier : identifiers)
        written.append(Value(identifier));
    list.set(Value("qxListDropTypeIdentifiers"), Value(std::move(written)));
}

// Edits the row template, not the list. Without `replaces` the painter is ignored and only a
// marked selection highlight is removed, so a background the row set for itself survives.
void QXMarkupNode::applyListItemHighlight(MarkupDictionary& list, bool replaces, const QXMarkupPainter& painter)
{
    editTemplate(list, [&](MarkupDictionary& item) {
        if (replaces)
            writeAttribute(item, "qxBackPainter", QXMarkupPainter::make(painter.attributes));
        else
            removeListSelectionHighlight(item);
    });
}

void QXMarkupNode::removeListSelectionHighlight(MarkupDictionary& attributes)
{
    if (isSelectionHighlight(attributes.find("qxBackPainter")))
        attributes.remove(Value("qxBackPainter"));
}

void QXMarkupNode::addListContentInsets(MarkupDictionary& list, double top, double leading, double bottom, double trailing)
{
    // The edges are passed on as leading, top, trailing, bottom, not in the order of this method's
    // parameters.
    addEdges(list, "qxContentInsets", leading, top, trailing, bottom);
}
