// QXMarkupNode: scroll views, their documents and overlay scrollers, and where the scrollers run.
#include "QXMarkupNode.h"

#include <string>

#include "QXClasses.h"

#include "QXMarkupInfoReading.h"
#include "QXMarkupNodeValue.h"

using platform::foundation::Value;

namespace {

// Builds scroll views whose content hangs under qxDocumentView as a document, not as a child. A
// lone list node is the document itself; other content goes into a flex document, which takes over
// a single stack's children and layout where it can instead of nesting the stack. Overlay
// scrollers are compiled to dictionaries of their own. The mask keeps the two low bits of an axis
// set for comparison with a single axis.
constexpr int kAxisBits = 3;

// A single stack the document can lay out itself: it has children to take
// over, attributes of its own and a vertical or horizontal flow.
bool absorbable(const std::vector<QXMarkupNode>& content)
{
    // Several nodes have no one stack to take the layout from, so they stay children of the
    // document's own top to bottom flow.
    if (content.size() != 1)
        return false;
    const QXMarkupNode& node = content.front();
    if (node.children.empty() || node.attributes.empty())
        return false;
    const MarkupDictionary* flex = markup_info::infoDictionaryAt(node.attributes, "qxFlex");
    const Value* flow = flex ? flex->find("flow") : nullptr;
    // A missing flow, or one that is not a string, also answers false, and the node is then nested
    // whole.
    return flow && flow->isString() && (*flow->string() == "top" || *flow->string() == "left");
}

QXMarkupNode flexDocument(QXMarkupAxis axes, std::vector<QXMarkupNode> content)
{
    // These are starting values that an absorbed stack overwrites key by key: a flow of left stays
    // left, and a stretch entry replaces this whole dictionary, not just its x.
    MarkupDictionary flex{{"flow", Value("top")}, {"stretch", Value(MarkupDictionary{{"x", markupInteger(1)}})}};
    MarkupDictionary attributes;
    std::vector<QXMarkupNode> children;
    if (absorbable(content)) {
        QXMarkupNode& stack = content.front();
        for (const auto& entry : stack.flex())
            flex.set(entry.key, entry.value);
        // Just these three attributes pass from the stack to the document. Others, such as
        // qxValueKey or qxForePainter, are dropped with the stack's view.
        for (const char* key : {"qxBackPainter", "qxForegroundStyle", "qxFont"}) {
            if (const Value* value = stack.attributes.find(key))
                attributes.set(Value(key), *value);
        }
        // The stack's own view goes, and with it its name and accessibility.
        children = std::move(stack.children);
    } else {
        children = std::move(content);
    }
    // After the stack's entries: the document fits the axis it does not scroll along, whatever the stack hugged.
    const int scrolling = axes.rawValue & kAxisBits;
    // Only an exact match with one axis sets a fit. A document scrolling up and down gets
    // qxFitWidth and hugy; one scrolling both ways gets neither pair.
    if (scrolling == QXMarkupAxis::y.rawValue) {
        attributes.set(Value("qxFitWidth"), true);
        flex.set(Value("hugy"), true);
    } else if (scrolling == QXMarkupAxis::x.rawValue) {
        attributes.set(Value("qxFitHeight"), true);
        flex.set(Value("hugx"), true);
    }
    attributes.set(Value("qxFlex"), Value(std::move(flex)));
    attributes = QXMarkupNode::infoAttributes(attributes);
    attributes.set(Value("nsClass"), Value(QXClass("QXFlexDocumentView")));
    return QXMarkupNode{std::move(attributes), std::move(children), "document"};
}

MarkupDictionary overlayScroller(bool horizontal)
{
    MarkupDictionary attributes{{"nsClass", Value(QXClass("TNOverlayScroller"))}};
    if (horizontal)
        attributes.set(Value("qxViewName"), Value("_qxswift_hscrollbar"));
    // Compiled here because the scroll view's attribute holds an info dictionary, not a node.
    return QXMarkupNode{std::move(attributes), {}, "scrollbar"}.compileInfo();
}

} // namespace

bool QXMarkupNode::isListNode(const MarkupDictionary& attributes)
{
    auto cls = markup_info::infoClass(attributes);
    auto list = QXClass("TNQXListView");
    // A node without a class, or a list class that cannot be found, counts as no list. Subclasses
    // of the list class count as lists.
    return cls && list && cls->isSubclassOfClass(*list);
}

QXMarkupNode QXMarkupNode::scroll(QXMarkupAxis axes, bool overlayScrollers, const QXMarkupContent& content)
{
    // A null callback gives no nodes, and the scroll view then holds an empty flex document.
    std::vector<QXMarkupNode> nodes = content ? content() : std::vector<QXMarkupNode>{};
    // A view scrolling up and down stretches across, one scrolling sideways stretches down.
    MarkupDictionary stretch;
    if (axes.selectsY())
        stretch.set(Value("x"), markupInteger(1));
    if (axes.selectsX())
        stretch.set(Value("y"), markupInteger(1));
    MarkupDictionary attributes = makeAttributes({
        {"qxFlex", Value(MarkupDictionary{{"grow", markupInteger(1)}, {"stretch", Value(std::move(stretch))}})},
        {"qxAutohidesScrollers", Value(!overlayScrollers)},
    });

    // The list goes in directly, without a flex document around it. Either branch moves from
    // nodes, so it must not be read afterwards.
    if (nodes.size() == 1 && isListNode(nodes.front().attributes))
        attributes.set(Value("qxDocumentView"), QXMarkupNodeValue::make(std::move(nodes.front())));
    else
        attributes.set(Value("qxDocumentView"), QXMarkupNodeValue::make(flexDocument(axes, std::move(nodes))));

    // Each scrolling axis gets its own scroller, so a view that only scrolls up and down has no
    // qxHScrollbar.
    if (overlayScrollers) {
        attributes.set(Value("qxScrollbarWidth"), markupInteger(0));
        if (axes.selectsY())
            attributes.set(Value("qxVScrollbar"), Value(overlayScroller(false)));
        if (axes.selectsX())
            attributes.set(Value("qxHScrollbar"), Value(overlayScroller(true)));
    }
    attributes.set(Value("nsClass"), Value(QXClass("TNQXScrollView")));
    return QXMarkupNode{std::move(attributes), {}, "scroll"};
}

QXMarkupNode QXMarkupNode::scrollIndicatorInsets(QXMarkupEdgeSet edges, double amount) const
{
    // Only a dictionary of edge amounts is read; anything else starts afresh.
    MarkupDictionary insets;
    if (const MarkupDictionary* held = markup_info::infoDictionaryAt(attributes, "qxScrollIndicatorInsets")) {
        bool amounts = true;
        for (const auto& entry : *held)
            amounts = amounts && entry.value.number();
        // One entry without a number drops all the held amounts: a top of 4 beside a bottom
        // holding text keeps nothing, not even the 4.
        if (amounts) {
            for (const auto& entry : *held)
                insets.set(entry.key, markupCGFloat(entry.value.number()->doubleValue()));
        }
    }
    const std::pair<QXMarkupEdgeSet, const char*> keys[] = {
        {QXMarkupEdgeSet::top, "t"},
        {QXMarkupEdgeSet::leading, "l"},
        {QXMarkupEdgeSet::bottom, "b"},
        {QXMarkupEdgeSet::trailing, "r"},
    };
    // The amount replaces an edge and is not added to it: with t at 4 and l at 6, setting top to
    // 10 gives t 10 and l 6.
    for (const auto& [edge, key] : keys) {
        if (edges.contains(edge))
            insets.set(Value(key), markupCGFloat(amount));
    }
    return attribute("qxScrollIndicatorInsets", Value(std::move(insets)));
}
