// QXMarkupNode: one node of the interface's markup, its attributes, children and name stem, and the rules it is written by.
#pragma once

// Interface code describes its views as trees of nodes: each node holds the
// info keys of one view (its class under "nsClass", its layout under
// "qxFlex", painters, texts, actions), its children in order and the stem its
// generated view name is made from. Builders make nodes, modifiers return
// changed copies and never touch the node they are given; nothing here makes,
// measures or draws a view. Nodes are values without identity: two nodes with
// equal fields are interchangeable. Main thread, as the interface code that
// builds them.
//
// The write rule. A writer passes each value through infoValue() first (a
// painter becomes its dictionary, a binding box the value it carries), then
// stores it, replacing the key's earlier value; a null value removes the key.
// Nested dictionaries ("qxFlex" above all) are read whole, a missing value or
// one of another kind counting as empty, changed in their own keys and
// written back whole. Values of unexpected kinds count as absent: no builder
// or modifier fails.
//
//     auto badge = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] {
//         return QXMarkupBuilder::buildBlock(icon, mark.padding(0, 2, 0, 0, 0, 0));
//     });
//     badge = badge.attribute("qxViewName", "badge").grow(1);

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "MarkupInfoValues.h"
#include "QXMarkupAccessibilityChildren.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupAnchor.h"
#include "QXMarkupAxis.h"
#include "QXMarkupEdgeSet.h"
#include "QXMarkupSegmentValue.h"

namespace platform::runtime {
class RuntimeClass;
}
namespace platform::appkit {
class View;
struct Event;
}

struct QXMarkupNode;
struct QXMarkupColor;
struct QXMarkupFont;
class QXMarkupPainter;
struct QXMarkupSymbolOptions;
class MenuItemConvertible;
class QXBuilderAction;
class QXMarkupText;
struct QXTransition;
enum class QXPainterSlot : int;
using QXMarkupClass = std::shared_ptr<platform::runtime::RuntimeClass>;

// A content block: run once while the builder that takes it runs, never kept.
using QXMarkupContent = std::function<std::vector<QXMarkupNode>()>;
// An action of interface code, run later with the view that performs it.
using QXMarkupViewAction = std::function<void(const std::shared_ptr<platform::appkit::View>& view)>;

struct QXMarkupNode {
    MarkupDictionary attributes;
    std::vector<QXMarkupNode> children;
    std::string generatedNameStem;

    bool operator==(const QXMarkupNode&) const = default;

    // Writing values.

    // The value to store for `value`: a painter's dictionary, a binding box's
    // carried value, anything else (null included) as it is. Only the value
    // itself is converted, not what a list or dictionary holds.
    static MarkupValue infoValue(const MarkupValue& value);
    // A shadow dictionary: the colour's info with "qxBlur" and "qxOffset", the
    // offset stored negated as the runtime's flipped layers expect it.
    static MarkupDictionary blur(const QXMarkupColor& color, double blurRadius, double offset);

    // The compiler's passes over finished painters (QXMarkupPainterPasses.cpp),
    // editing a compiled info dictionary in place.
    // An inherited foreground and font into the fore and text painters, and
    // the node's own font sizes; sizes written equal to the old font size follow it.
    static void compilePainters(const std::optional<QXMarkupColor>& style, bool applyStyle,
        const std::optional<QXMarkupFont>& font, bool applyFont, MarkupDictionary& info);
    static void flexFollowFontSize(MarkupDictionary& flex, double from, double to);
    // A list row template and its subtree: selected rows draw their content in the selection colour.
    static void compileTemplates(MarkupDictionary& info);
    static void applyListSelectionContent(MarkupDictionary& info, QXPainterSlot slot);
    // The same keys, every value through infoValue(); keys whose value turns null are left out.
    static MarkupDictionary infoAttributes(const MarkupDictionary& attributes);
    // An attribute dictionary of (key, value) pairs, each through infoValue(); a later pair wins.
    // (Named apart from the field it fills.)
    static MarkupDictionary makeAttributes(std::initializer_list<std::pair<std::string_view, MarkupValue>> pairs);
    // `key` in `dictionary` by the write rule.
    static void writeAttribute(MarkupDictionary& dictionary, std::string_view key, const MarkupValue& value);
    // This node with `key` written by the write rule.
    QXMarkupNode attribute(std::string_view key, const MarkupValue& value) const;

    // Reading values.

    // A number (of any type, or a Boolean as 0 or 1) as a double; nothing for any other value.
    static std::optional<double> infoNumber(const MarkupValue* value);
    // The number under `key`, as layout values are read: a Boolean gives 0 or
    // 1, a missing key or any other kind 0.
    static double flexNumber(std::string_view key, const MarkupDictionary& dictionary);
    // The font size of node attributes or compiled info: its own "qxFontSize",
    // else that of its fore painter, else that of its text painter.
    static std::optional<double> infoFontSize(const MarkupDictionary& info);
    // Equality of info values as the colour restyling needs it: numbers by
    // value (a NaN equals nothing), strings, lists and dictionaries by the
    // platform's equality; two absent (null) values are equal; any other pair is not.
    static bool infoValuesEqual(const MarkupValue* a, const MarkupValue* b);

    // The node's "qxFlex", or an empty dictionary when it has none or holds another kind.
    MarkupDictionary flex() const;
    // This node with "qxFlex" replaced by `flex`.
    QXMarkupNode withFlex(MarkupDictionary flex) const;

    // The accessibility title of the node, or of the list it scrolls: a node
    // whose "qxDocumentView" holds a list node (a "TNQXListView" or a
    // subclass) has the list carry the title, as the list is what is read out.
    QXMarkupNode listAwareAccessibilityTitle(std::string_view title) const;
    // `key` = `value` and "axIsIgnored" false, on the node or on the list it scrolls.
    QXMarkupNode listAwareAccessibility(std::string_view key, const MarkupValue& value) const;

    // Containers and blocks (QXMarkupNodeStacks.cpp).

    // A plain container (a "QXDrawView") that hugs both axes, flows its
    // children along `flow` ("left" or "top") with the given gap, takes the
    // extra layout entries (a null one removes its key) and stretches along an
    // axis when a child does. A child stretching along the main axis ("x" or
    // "y") grows along it instead, keeping a larger grow factor of its own.
    static QXMarkupNode stack(std::string stem, std::string_view flow, const std::optional<MarkupDictionary>& gap,
        std::string_view mainAxis, const MarkupDictionary& extraLayout, std::vector<QXMarkupNode> children);
    // The nodes, unchanged and in order, in a vertical stack without gaps, stem "group".
    static QXMarkupNode vstack(std::vector<QXMarkupNode> nodes);
    // Exactly one node as it is; any other list (none included) in a vertical stack.
    static QXMarkupNode reduced(const std::vector<QXMarkupNode>& nodes);
    // The block's nodes reduced to one, as a one-node list, for a slot that holds one node.
    static std::vector<QXMarkupNode> vstackBlock(const QXMarkupContent& content);
    // {"x": 1} and/or {"y": 1} for the axes along which at least one child
    // stretches, inside a container flowing along `flowAxis` (none for an overlay).
    static std::optional<MarkupDictionary> stretchFromChildren(
        const std::vector<QXMarkupNode>& children, std::optional<std::string_view> flowAxis);
    // The nodes with "align" `axis` = `value` in their layout; 0 leaves them as they are.
    static std::vector<QXMarkupNode> alignEach(std::vector<QXMarkupNode> nodes, std::string_view axis, double value);
    // Taken out of its container's flow: "anchored" = true.
    QXMarkupNode anchored() const;
    // The block's nodes over one another, all anchored and aligned alike, in
    // a container that hugs them and stretches where one of them does.
    // Centre writes no alignment, so a child keeps its own on that axis.
    static QXMarkupNode zstack(QXMarkupAlignment alignment, const QXMarkupContent& content);
    // The block's nodes reduced to one, with `key` written on it.
    static QXMarkupNode keyed(std::string_view key, const MarkupValue& value, const QXMarkupContent& content);
    // The one node of `content` made the flex host of a view of the given
    // size (or of its content's size, when `leaveSizeOpen`); several nodes are
    // stacked first, the stack keeping its "vstack" stem.
    static QXMarkupNode frameHost(double width, double height, bool leaveSizeOpen, std::vector<QXMarkupNode> content);

    // Sizing and the layout vocabulary (QXMarkupNodeFlex.cpp).

    // The keys a node keeps when it is framed or turned into a background
    // layer, since they say how it lays out its own children.
    static const std::set<std::string, std::less<>>& ownLayoutKeys();

    QXMarkupNode grow(double factor) const;
    // Fixes the given lengths; with an alignment, frames the sized node so.
    QXMarkupNode size(std::optional<double> width, std::optional<double> height,
        std::optional<QXMarkupAlignment> alignment = std::nullopt) const;
    QXMarkupNode stretch(QXMarkupAxis axes) const;
    QXMarkupNode hug(QXMarkupAxis axes) const;
    QXMarkupNode fitContent(bool horizontal, bool vertical) const;
    QXMarkupNode customLayout(bool custom) const;
    QXMarkupNode minWidthFitsContent() const;
    QXMarkupNode minWidth(double width) const;
    QXMarkupNode minHeight(double height) const;
    QXMarkupNode flexFlow(std::string_view flow) const;
    QXMarkupNode flexOffset(double x, double y) const;
    QXMarkupNode flexAnchor(QXMarkupAnchor anchor) const;
    // A layer filling its container: only the `keep` layout keys stay, beside
    // "anchored", a stretch on both axes and no length of its own.
    QXMarkupNode backgroundLayer(const std::set<std::string, std::less<>>& keep) const;

    // The edits behind the modifiers, on a "qxFlex" dictionary in place.
    static void flexSetSize(MarkupDictionary& flex, std::optional<double> width, std::optional<double> height);
    static void flexSetHugStretch(MarkupDictionary& flex, QXMarkupAxis axes, bool hug, int64_t stretch);
    static void flexGrow(MarkupDictionary& flex, double factor);
    static void flexFitContent(MarkupDictionary& flex, bool x, bool y);
    static void flexClearStretch(MarkupDictionary& flex, QXMarkupAxis axes);
    static void flexNoHeight(MarkupDictionary& flex);
    // Whether a child (by its attributes) stretches along "x" or "y" in a
    // container flowing along `flowAxis`: a grow factor counts along the flow
    // axis only, a stretch entry above 0 along any.
    static bool stretchesAlong(
        const MarkupDictionary& attributes, std::string_view axis, std::optional<std::string_view> flowAxis);

    // Padding (QXMarkupNodePadding.cpp). Amounts add to what is there and may
    // be negative. They go to the node's margins when it has a back painter or
    // no children, else to its insets; amounts that are all 0 change nothing.

    QXMarkupNode paddingUniform(double amount) const;
    QXMarkupNode padding(double leading, double top, double trailing, double bottom, double horizontal,
        double vertical) const;
    QXMarkupNode paddingLeading(double amount) const;
    static void insets(MarkupDictionary& flex, double leading, double top, double trailing, double bottom);
    static void margins(MarkupDictionary& flex, double leading, double top, double trailing, double bottom);

    // Wrapping (QXMarkupNodeWrapping.cpp).

    // This node as the only child of a new container of `viewClass`: the
    // container takes the node's place in its parent (its outer layout, its
    // font size unless the font is locked) and the node fills the container.
    // The container's "qxFlex" and "nsClass" are computed, whatever
    // `attributes` holds under them.
    QXMarkupNode wrapped(const QXMarkupClass& viewClass, std::string stem, const MarkupDictionary& attributes) const;
    // The block's nodes reduced to one, wrapped.
    static QXMarkupNode wrappedContent(const QXMarkupClass& viewClass, std::string stem,
        const MarkupDictionary& attributes, const QXMarkupContent& content);
    // This node anchored at `alignment` in a plain "frame" container that takes its outer layout.
    QXMarkupNode frame(QXMarkupAlignment alignment) const;
    // Adds the amounts to the edge dictionary under `key`, all four edges written.
    static void addEdges(MarkupDictionary& flex, std::string_view key, double leading, double top, double trailing,
        double bottom);
    // The offset a pop-up menu node stores: a pop-up (not pull-down) menu opens 16 left and 12 up of it.
    static MarkupDictionary popupMenuOffset(std::optional<CGPoint> offset, bool pullsDown);

    // Small builders (QXMarkupNodeLayoutExtras.cpp).

    // An empty plain view, stem "draw".
    static QXMarkupNode drawView();
    // A flexible spacer growing with weight 1, out of hit testing with all it holds.
    static QXMarkupNode spacer();
    // A strip `height` high, filled with `color`, stretching across; the
    // application's rules pass 1. Accessibility clients skip it.
    static QXMarkupNode backgroundColor(const QXMarkupColor& color, double height);
    // The node wrapped in an "overlay" container with the block's nodes laid
    // over it as layers, in block order. Clipping off is written on the
    // container and on every layer; clipping on only on the layers.
    static QXMarkupNode overlay(bool clipsToBounds, const QXMarkupNode& node, const QXMarkupContent& layers);
    // One layer of an overlay: a container filling its parent, out of hit
    // testing itself, holding the node anchored.
    static QXMarkupNode overlayLayer(const QXMarkupNode& node, bool clipsToBounds);
    // The node in a container of `viewClass` that takes its place: the
    // container gets the node's outer layout (a "qxFlex" in `attributes` is
    // replaced), the node is left exactly as it was. Presentation hosts use it.
    static QXMarkupNode hostContainer(const QXMarkupClass& viewClass, std::string stem, const MarkupDictionary& attributes,
        const QXMarkupNode& node);
    // The face row of a pop-up button as a one-node list: the block's nodes
    // side by side without gaps, 14 in from the leading edge, stretching both ways.
    static std::vector<QXMarkupNode> hstack(const QXMarkupContent& content);
    // Exactly one node as it is; any other list in a "vstack" 8 apart (the
    // content reduction of a block uses no gap and the stem "group").
    static QXMarkupNode singleRoot(const std::vector<QXMarkupNode>& nodes);
    // Inline markup on in the fore painter; a node without one is returned as it is.
    QXMarkupNode inlineMarkup() const;
    // The back painter (a plain one when there is none) and the node itself rounded to `radius`.
    QXMarkupNode roundedBackground(double radius) const;

    // Backgrounds behind a row (QXMarkupNodeRowBackground.cpp).

    // An empty plain view, stem "view", which most background contents start from.
    static QXMarkupNode view();
    // The block's nodes laid behind this node as layers filling a new
    // "background" container, which takes the node's outer layout. The node
    // keeps only its own layout keys, hugs its content and stretches over the
    // container except along an axis on which it hugged without stretching;
    // a fixed length becomes "none", the container holding it.
    QXMarkupNode rowBackground(const QXMarkupContent& content) const;

    // Behaviour, focus and accessibility keys (QXMarkupNodeBehaviourKeys.cpp).
    // Keys read only by the view behaviours install them first (the show and
    // hide keys the modifier run time, the focus keys the focus-ring hooks);
    // keys read by the views their class names install nothing.

    // Whether the view takes keyboard focus and keyboard navigation stops at
    // it: both keys written, false included.
    QXMarkupNode tabStop(bool enabled) const;
    // The view draws a focus ring, and takes focus when `tabStop`. A node
    // whose focus effect is disabled (the Boolean true) comes back unchanged;
    // one that already draws a ring only gains the options.
    QXMarkupNode focusable(bool tabStop, bool alwaysDrawsFocusRing, const std::optional<std::string>& focusRingModelKey,
        bool splash) const;
    // The ring of the subtree on this node: a ring an inner control asked for
    // moves up here with its options (the caller's model key first, else the
    // first found in pre-order), the control keeping focus; with no ring
    // inside, the node itself becomes focusable.
    QXMarkupNode focusRing(bool tabStop, bool alwaysDrawsFocusRing, const std::optional<std::string>& focusRingModelKey,
        bool splash) const;
    // Writes only what is on; a splash needs a model key to follow.
    QXMarkupNode focusRingOptions(bool alwaysDrawsFocusRing, const std::optional<std::string>& focusRingModelKey,
        bool splash) const;
    // Takes the four ring keys off every descendant of `children`, depth
    // first in pre-order, folding their options into the three values; true
    // when a descendant drew a ring.
    static bool collectFocusRingKeys(std::vector<QXMarkupNode>& children, bool& alwaysDrawsFocusRing,
        std::optional<std::string>& focusRingModelKey, bool& splash);
    // The view is shown only while the model value at `key` is true.
    QXMarkupNode showOnKey(std::string_view key) const;
    // The view is hidden while the model value at `key` is true.
    QXMarkupNode hideOnKey(std::string_view key) const;
    // This node in an accessibility host that is one element for its subtree.
    QXMarkupNode accessibilityElement(QXMarkupAccessibilityChildren children) const;
    QXMarkupNode accessibilityRole(std::string_view role) const;
    // This node an accessibility element with this title (unlike axTitle, never the list it scrolls).
    QXMarkupNode accessibilityTitle(std::string_view title) const;
    // This node in a layer-backed host clipping it to the painter's shape.
    QXMarkupNode clipShape(const QXMarkupPainter& painter) const;
    // Along the set's axes (x the width, y the height) a window refitted to
    // this content keeps the size its user gave it; both keys written.
    QXMarkupNode resizable(QXMarkupAxis axes) const;
    // Where a slider snaps, as text: each value in its shortest form that
    // reads back as the same double, integral ones with ".0", joined by ", ".
    QXMarkupNode detents(const std::vector<double>& values) const;
    // The values of a detents text, as the slider reads them back; a piece
    // that is no number is skipped.
    static std::vector<double> detentValues(std::string_view text);
    // The builder of the compact/expanding slot view: this node in a slot
    // `expandedWidth` wide that clips it and narrows to `compactWidth`.
    QXMarkupNode compactExpandingSlot(double compactWidth, double expandedWidth) const;
    // The block's content as one node whose model is the value at `keyPath`
    // of its parent element's model, as a one-node list.
    static std::vector<QXMarkupNode> faceModelKeyPath(std::string_view keyPath, const QXMarkupContent& content);
    // This node in a width-progress container that shows it compact.
    QXMarkupNode compactContent() const;

    // Conditional content and presentations (QXMarkupNodePresentations.cpp).

    // Two variants under one "if" container: the compact one shown while the
    // model value at `key` is true, this node hidden then. A show or hide key
    // already on this node governs both variants from the container.
    QXMarkupNode ifActive(std::string_view key) const;
    // This presenting node with `content` compiled, as one root, under
    // "qxPresentationContent"; compiled now, once per build.
    QXMarkupNode presentationContent(const std::vector<QXMarkupNode>& content) const;
    // A sheet presenter, shown while the model value at `isPresentedKey` is
    // true, as a one-node list; `content` runs once, now.
    static std::vector<QXMarkupNode> sheet(std::string_view isPresentedKey, const std::optional<std::string>& title,
        const QXMarkupContent& content);
    // This node bound to the model key path `value` (on its child layers too); a null value unbinds.
    QXMarkupNode valueKey(const MarkupValue& value) const;

    // Compiling (QXMarkupCompiler.cpp): the info dictionary views are made
    // from, one per node, with generated view names ("_qxswift_" + stem + "_"
    // + the path's indices, or "root"), the inherited foreground and font in
    // the painters, normalised layout, child lists and compiled templates.
    // Callers compile a root: an empty path, no style, no font. The same tree
    // always compiles to equal dictionaries.
    MarkupDictionary compileInfo() const;
    MarkupDictionary compileInfo(const std::vector<size_t>& path, const std::optional<QXMarkupColor>& foregroundStyle,
        const std::optional<QXMarkupFont>& font) const;
    // Drops the grow basis, and with it a zero size on an axis that hugs, and
    // "grow" of a node taken out of its container's flow.
    static void normalizeFlex(MarkupDictionary& flex);
    // Replaces generated wrappers among the compiled children by what they wrap, as often as the rules allow.
    static void collapseChildWrappers(MarkupDictionary& info);

    // Wrapper collapsing (QXMarkupWrapperCollapsing.cpp), on compiled info;
    // no rule changes its inputs, and a value of an unexpected kind makes a rule give nothing.
    static bool isPlainContainer(const MarkupDictionary& info);
    // Whether the children of this container may be collapsed at all.
    static bool canCollapseChildWrappers(const MarkupDictionary& info);
    // A generated plain wrapper of one child that hugs it or has exactly its
    // size, as that child taking the wrapper's placement.
    static std::optional<MarkupDictionary> collapseWrapper(const MarkupDictionary& wrapper);
    // A generated plain wrapper filling `parent`, its only child, as its own only child.
    static std::optional<MarkupDictionary> collapseFillingWrapper(
        const MarkupDictionary& wrapper, const MarkupDictionary& parent);
    // Whether the wrapper key `key` keeps `wrapper` from being collapsed;
    // `carries2`: the wrapper's "qxDenyHitTest" is 2, which its child takes over.
    static bool wrapperKeyBlocks(std::string_view key, bool carries2, const MarkupDictionary& wrapper);

    // Finalising (QXMarkupFinalization.cpp): compiled info in the renderer's
    // shape, one "qxChildren" list with scroll parts marked by "qxRole" and a
    // provider's template as "qxItemsKey" and "qxItemView". The argument is not changed.
    static MarkupDictionary finalizeInfo(const MarkupDictionary& info);
    // A dictionary finalised, a list finalised element by element, anything else as it is.
    static MarkupValue finalizeValue(const MarkupValue& value);
    // The compiled keys of a scroll view's parts and the roles they take, in
    // the order they join the children. Made once, safely from any thread.
    static const std::vector<std::pair<std::string, std::string>>& scrollPartRoles();

    // The shared modifiers (QXMarkupNodeModifiers.cpp). The key equivalent
    // and the disappear action work through the view behaviours, which they
    // install first (installMarkupModifierRuntime).
    // The title, on the node or on the list it scrolls (listAwareAccessibilityTitle).
    QXMarkupNode axTitle(std::string_view title) const { return listAwareAccessibilityTitle(title); }
    // Text modifiers (QXMarkupNodeTextModifiers.cpp); only the named keys change.
    // A constant accessibility value: `text` under "axValue", and under
    // "axValueKeyPath" a script getter answering it, so readers of either see it;
    // a text the JSON writer refuses gives the script the empty text.
    QXMarkupNode axValue(std::string_view text) const;
    // "qxToolTip" for a fixed text, "qxToolTipKeyPath" for a bound one; the other key stays as it was.
    QXMarkupNode toolTip(const QXMarkupText& text) const;
    // The title through axTitle (fixed) or axTitleKeyPath (bound).
    QXMarkupNode accessibilityTitleText(const QXMarkupText& text) const;
    // Shown only while `shown` answers true for the view's model (a `Model`,
    // or a face over one); QXMarkupNodeComputedKeys.h.
    template<typename Model>
    QXMarkupNode showOnKey(std::function<bool(Model&)> shown) const;
    QXMarkupNode keyEquivalent(std::string_view key, uint64_t modifierFlags) const;
    // A plain painter behind the node, filled, with the selected state's fill when given.
    QXMarkupNode selectableBackground(const QXMarkupColor& fill, const std::optional<QXMarkupColor>& selected,
        double cornerRadius) const;
    // `action` runs with the view when it leaves the screen.
    QXMarkupNode onDisappear(std::function<void(const std::shared_ptr<platform::appkit::View>& view)> action) const;
    // The view comes in and goes with `transition` ("qxTransition", layer-backed).
    QXMarkupNode transition(const QXTransition& transition) const;
    // Adds to each edge of "qxContentInsets" (missing edges count 0).
    QXMarkupNode addContentInsets(double top, double leading, double bottom, double trailing) const;

    // The arranging builders of the primitives (QXMarkupNodeArranging.cpp).

    // A child stretching along its stack's main axis shares the free space
    // instead: its stretch becomes grow (a positive grow of its own stays).
    // A leaf then takes its content's length unless it has one and stops
    // hugging; a container without a length hugs its children.
    QXMarkupNode stretchToGrow(std::string_view axis) const;
    // "align" `axis` = `value`, the other axis's entry kept.
    QXMarkupNode align(std::string_view axis, double value) const;
    // Exactly one node as it is; any other list under a plain "view" node without layout of its own.
    static QXMarkupNode group(const std::vector<QXMarkupNode>& nodes);
    // Hugs its height unless it has a fixed one.
    QXMarkupNode hugHeightUnlessSized() const;
    // The header's nodes as one full-width row, then `content`, which builds
    // its children only when first shown when `deferContent`.
    static std::vector<QXMarkupNode> headerAndDeferredContent(const QXMarkupContent& header, bool deferContent,
        QXMarkupNode content);
    // A header over content shown only while the model value at `modelKey` is true.
    static QXMarkupNode disclosureSection(std::string_view modelKey, bool deferContent, const QXMarkupContent& header,
        const QXMarkupContent& content);
    // A column with one child per element of the model list at `itemsKeyPath`, made from the item's nodes.
    static QXMarkupNode itemsStack(std::string_view itemsKeyPath, double spacing, const QXMarkupContent& item);
    // The items stack of the device detail pane's rows.
    static QXMarkupNode deviceDetailItemsStack(std::string_view itemsKeyPath, double spacing);
    // The content's node with the amounts added to its insets.
    static QXMarkupNode edgeInsets(double top, double leading, double bottom, double trailing,
        const QXMarkupContent& content);

    // The buttons of the primitives (QXMarkupNodeButtons.cpp).

    // A titled button 150 by 24: `plain` the ordinary one, else the capsule default button of a dialog.
    static QXMarkupNode textButton(std::string_view title, bool plain, std::shared_ptr<QXBuilderAction> action);
    // A small square toggle bound to `valueKey`.
    static QXMarkupNode valueToggleButton(std::string_view valueKey);
    // A toggle bound to `valueKey` whose face is the content's nodes, one below the other.
    static QXMarkupNode toggleButton(std::string_view valueKey, const QXMarkupContent& content);
    // The toggle of an output group's member row.
    static QXMarkupNode groupMemberToggleButton(std::string_view valueKey);
    // One segment of a segmented selector, on while the model value at
    // `valueKey` equals `segmentValue`; a segment in the default font takes
    // the font around it.
    static QXMarkupNode segmentButton(std::string_view title, const QXMarkupSegmentValue& segmentValue,
        std::string_view valueKey, const std::optional<std::string>& showOnKey, double fontSize, double fontWeight,
        const std::optional<std::string>& accessibilityTitle, bool inactive,
        std::function<void(const std::shared_ptr<platform::appkit::View>& view)> action);
    QXMarkupNode segmentValue(const QXMarkupSegmentValue& value) const;
    // The knob's size as the control lays it out, which may exceed the drawn knob.
    QXMarkupNode knobSize(double width, double height) const;

    // Pop-up button faces (QXMarkupNodePopupFaces.cpp): the current choice
    // and a chevron (up and down when `upDown`, larger) on `backPainter`.

    // The face of a title, or of the model value at `valueKey` with the title as its default.
    static QXMarkupNode popupButtonLabel(std::string_view title, const std::optional<std::string>& valueKey, bool upDown,
        bool showChevron, const QXMarkupFont& font, const QXMarkupPainter& backPainter);
    // The face of the caller's content, as wide as the content.
    static QXMarkupNode popupButtonFace(std::string_view title, bool upDown, bool showChevron,
        const QXMarkupPainter& backPainter, const QXMarkupContent& content);
    // The same face with the content and chevron row as the face itself, no overlay around it: one level
    // shallower, for faces deep inside rows.
    static QXMarkupNode popupFace(std::string_view title, bool upDown, bool showChevron,
        const QXMarkupPainter& backPainter, const QXMarkupContent& content);
    // Content that adapts to the chevron: it is told whether one shows, its name and whether it is large.
    using QXMarkupChevronContent = std::function<std::vector<QXMarkupNode>(bool showChevron,
        const std::string& chevronName, bool large)>;
    static QXMarkupNode popupButtonFace(std::string_view title, bool upDown, bool showChevron,
        const QXMarkupPainter& backPainter, const QXMarkupChevronContent& content);
    // The accessibility title read from the model key `key`, on the node or on the list it scrolls.
    QXMarkupNode scrollingListTitledByKey(const MarkupValue& key) const;

    // Value controls and shapes (QXMarkupNodeControls.cpp).

    // An on/off switch bound to `valueKey`, 45 by 24 unless sized, its track `onColor` while on.
    static QXMarkupNode toggleSwitch(std::string_view valueKey, std::optional<CGSize> size, const QXMarkupColor& onColor);
    // A circle filling its space, filled and outlined by the colours given.
    static QXMarkupNode circle(const std::optional<QXMarkupColor>& fill, const std::optional<QXMarkupColor>& frame,
        double strokeWidth);
    // A horizontal slider bound to `valueKey`, resting at the middle of the range unless told.
    static QXMarkupNode slider(std::string_view valueKey, double minimum, double maximum,
        std::optional<double> defaultValue);
    // The busy spinner, hidden from accessibility, bound to `modelKey` when one is given.
    static QXMarkupNode spinner(const std::optional<std::string>& modelKey);
    // Padding on the left and right edges only, by the padding rule.
    QXMarkupNode paddingAxes(double left, double right) const;

    // System symbols (QXMarkupNodeSymbols.cpp).

    // A system symbol drawn by a symbol painter on a plain square node, out of
    // accessibility; it takes an inherited foreground unless given a colour.
    static QXMarkupNode symbol(std::string_view name, const QXMarkupSymbolOptions& options);
    // This symbol fills a shape of `cornerRadius` behind it while the model
    // value at `key` is on, the symbol drawn at `fillSymbolScale` in it.
    QXMarkupNode filledWhenOn(std::string_view key, double cornerRadius, double fillSymbolScale) const;
    // The glyphs of the key equivalent bound to the model key `key`, in the content colour.
    static QXMarkupNode keyEquivalentGlyphs(std::string_view key);
    // The row inside a pop-up face: the content stretched and growing, then,
    // when `showChevron`, the chevron symbol `chevronName` in a black font of
    // 9.5 points (10 when `largeChevron`) with 5 points on either side.
    static std::vector<QXMarkupNode> popupChevronRow(bool showChevron, const std::string& chevronName,
        bool largeChevron, const QXMarkupContent& content);

    // Segmented controls and draggers (QXMarkupNodeValueControls.cpp).

    // A row of segments `height` high stretching across, bound to `valueKey`,
    // with a capsule under the selected one: filled like the track when
    // `scenePhaseInactive`, else in the selection colour. The content gives the segments.
    static QXMarkupNode segmentedControl(std::string_view valueKey, bool scenePhaseInactive,
        const QXMarkupContent& content, double height);
    // Drags on the view are tracked by an object of `draggerClass`, the class itself stored.
    QXMarkupNode dragger(const QXMarkupClass& draggerClass) const;

    // Pop-up menus (QXMarkupNodePopupMenus.cpp).

    // This face in a host that opens the menu `menu` builds each time it
    // opens (pulled down, or popped up 16 left and 12 above the offset). The
    // host is the one control: a tab stop carrying the face's accessibility
    // texts and tool tip, which the face keeps; the face is hidden from
    // accessibility, out of the key-view loop and of hit testing.
    // `unhandledKeyEquivalent` is asked about key equivalents the menu leaves;
    // `presentedKey` names the model key told while the menu is open. Neither
    // closure runs while the markup is built.
    QXMarkupNode popupMenu(bool pullsDown, bool focusRing, std::optional<CGPoint> offset,
        const std::optional<std::string>& presentedKey, bool registerKeyEquivalents,
        std::function<bool(const platform::appkit::Event& event)> unhandledKeyEquivalent,
        std::function<std::shared_ptr<MenuItemConvertible>()> menu) const;
    // The face of a pop-up whose text is the model value at `valueKeyPath`.
    static QXMarkupNode popupButtonFace(std::string_view accessibilityTitle, bool upDown, bool showChevron,
        const QXMarkupPainter& backPainter, std::string_view valueKeyPath);

    // Buttons and actions (QXMarkupNodeActions.cpp). Each action is kept in a
    // new QXBuilderAction, which the compiled info carries to the view that
    // performs it; the builders never run it.

    // Whether `button` may make the content the button itself: a leaf of
    // exactly the plain "QXDrawView" class (no subclass) with a font size of
    // its own or in its fore or text painter, as a symbol is.
    static bool canAdoptAsButton(const MarkupDictionary& attributes, const std::vector<QXMarkupNode>& children);
    // Clicking runs `action`. Content that can be adopted becomes the button,
    // keeping its painters and stem; any other is wrapped in an "onPress"
    // button that takes its place and every click meant for it.
    QXMarkupNode button(QXMarkupViewAction action) const;
    // A double click runs `action`; single clicks drag the window. The area is
    // not a key view and does not dim while pressed.
    QXMarkupNode actionButton(QXMarkupViewAction action) const;
    // The click action, replacing an earlier one.
    QXMarkupNode onPress(QXMarkupViewAction action) const;
    // The double-click action, replacing an earlier one.
    QXMarkupNode onDoubleClick(QXMarkupViewAction action) const;
    // `action` runs with the view when it comes on screen.
    QXMarkupNode onAppear(QXMarkupViewAction action) const;
    // A one-node block: a button 0 by 1 that nobody sees, clicks or tabs to,
    // performing `action` when its key equivalent is typed. The mask holds
    // the platform's raw event modifier flags and is written even when 0.
    static std::vector<QXMarkupNode> keyEquivalentButton(std::function<void()> action, std::string_view key,
        uint64_t modifierMask);

    // Scroll views (QXMarkupNodeScroll.cpp).

    // Whether `attributes` name a list view: an "nsClass" of "TNQXListView" or a subclass.
    static bool isListNode(const MarkupDictionary& attributes);
    // The content in a scroll view scrolling along `axes`, as a node without
    // children whose "qxDocumentView" holds the document. One list node is
    // the document as it is; anything else goes into a flex document, which
    // takes over a single vertical or horizontal stack's children, layout,
    // painters, foreground and font, so that it lays them out itself. With
    // `overlayScrollers` the scrollers are compiled into the node now, as
    // roots; without, the view's own scrollers hide when idle. `content` runs
    // once, now.
    static QXMarkupNode scroll(QXMarkupAxis axes, bool overlayScrollers, const QXMarkupContent& content);
    // The scrollers run `amount` in from each edge of the set, the edges
    // outside it keeping what they had.
    QXMarkupNode scrollIndicatorInsets(QXMarkupEdgeSet edges, double amount) const;

    // Lists (QXMarkupNodeList.cpp).

    // A virtualised list of the model array at `valueKey`: a list node whose
    // row template ("qxListItemView", a node of stem "listItem") the list
    // view makes once per element and recycles. The template is a stretching
    // row host of `rowClass` (default "QXListAccessibilityRowView") holding
    // the content's nodes, dragged through a "TNQXListDragger" and drawn
    // behind by the selection highlight; it takes the double-click key of a
    // single content node that holds one as a text. A scrolling list is the
    // document of a "QXListScrollView" scrolling up and down, the list of
    // `listClass` (default "TNQXSourceListView"; a class that is no list
    // view counts as none); an embedded one is always a "QXEmbeddedListView"
    // and ignores both. Either way the node returned has no minimum width.
    // `content` runs once, now.
    static QXMarkupNode list(std::string_view valueKey, bool scrolls, bool overlayScrollers,
        const QXMarkupClass& listClass, const QXMarkupClass& rowClass, double itemHeight, double interItemHeight,
        double topHeight, double bottomHeight, const QXMarkupContent& content);

    // List options (QXMarkupNodeListOptions.cpp). The list modifiers change
    // the list a node holds: the list node under "qxDocumentView" (as a node
    // or, once compiled, as its info), else the node itself when it is a
    // list; any other node comes back unchanged. Changes of the row template
    // treat its node and its compiled info alike and change nothing when the
    // list has neither. The helpers edit a list's attributes in place.

    // A change of a list's attribute dictionary, in place.
    using QXMarkupListTransform = std::function<void(MarkupDictionary& list)>;
    QXMarkupNode configureDocumentList(const QXMarkupListTransform& transform) const;
    // Whether the lookup finds a list.
    bool hasListDocument() const;
    // Transforms: accessibility focus follows the selected row; the selection follows the first responder.
    static void listItemFocusFollowsSelection(MarkupDictionary& list);
    static void listItemSelectionFollowsFirstResponder(MarkupDictionary& list);
    // How the rows are selected (the rows of a reorderable list always take 2).
    QXMarkupNode listItemSelectable(int32_t mode) const;
    // Whether the compiler gives selected rows the list's default content
    // colours; with `replaces` the painter becomes the rows' back painter,
    // without it a selection highlight behind the rows goes. `painter` runs once, now.
    QXMarkupNode listRowHighlight(bool enabled, const std::function<QXMarkupPainter()>& painter, bool replaces) const;
    // No default content colours and no selection highlight behind the rows.
    QXMarkupNode noDefaultRowHighlight() const;
    // The default colours, and the rows outlined while their context menu is open.
    QXMarkupNode listContextMenuRowHighlight() const;
    // Adds the amounts to the list's content insets.
    QXMarkupNode listContentInsets(double top, double leading, double bottom, double trailing) const;
    // The list's insets, or the padding of a document that is no list; all 0 changes nothing.
    QXMarkupNode documentContentInsets(double top, double leading, double bottom, double trailing) const;
    // What drops on the list are for, told to the model.
    QXMarkupNode scrollingListDropContext(std::string_view context) const;
    // Rows reorder by dragging; drops may copy when `allowsCopy`, and items
    // of the uniform types (by identifier) may be dropped.
    QXMarkupNode reorderableList(bool allowsCopy, const std::vector<std::string>& typeIdentifiers) const;
    // Items of the types may be dropped, imported under `token`.
    QXMarkupNode scrollingListDropImport(const std::vector<std::string>& typeIdentifiers, std::string_view token) const;
    // The content's node (several under a vertical stack) titled `title` for
    // accessibility, or the list it scrolls. `content` runs once, now.
    static QXMarkupNode accessibilityTitledContent(std::string_view title, const QXMarkupContent& content);

    static void makeListReorderable(MarkupDictionary& list, bool allowsCopy, const std::vector<std::string>& typeIdentifiers);
    // The row template made a "QXListReorderRowView" that starts reorder
    // drags: a row host in place, any other template inside a new row of that
    // class, which takes a selection highlight along. A template of exactly
    // that class stays as it is.
    static void makeListItemReorderable(MarkupDictionary& list);
    // Appends the identifiers the list does not hold yet, in order.
    static void addListDropTypeIdentifiers(MarkupDictionary& list, const std::vector<std::string>& typeIdentifiers);
    static void applyListItemHighlight(MarkupDictionary& list, bool replaces, const QXMarkupPainter& painter);
    // Removes "qxBackPainter" when it is a selection highlight, nothing else.
    static void removeListSelectionHighlight(MarkupDictionary& attributes);
    // Adds the amounts to each edge of "qxContentInsets", all four written.
    static void addListContentInsets(MarkupDictionary& list, double top, double leading, double bottom, double trailing);
};
