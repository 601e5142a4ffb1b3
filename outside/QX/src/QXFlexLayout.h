// QXFlexLayout: one node of the runtime's flex layout: measures itself from its "qxFlex" and its content, and
// places its children.
#pragma once

// Main thread only. Each markup view that takes part in layout owns a node;
// a node's children are the nodes of its view's children. measure() answers
// the size a node takes in the space offered; layoutInBounds() gives a node
// its frame (in its parent node's coordinates, origin at the top left, y
// downwards) and places its children inside its own bounds. Frames reach
// the node's owner through QXFlexLayoutOwner::flexLayoutPlace(), animated
// when the node was asked to animate its next layout.
//
// The rules, in the order they apply along one axis:
//  1. A length the owner set (setMeasuredLength) stands.
//  2. A fixed size stands ("sizex" 40). A size of 0 on a growing node is its
//     grow basis: along its container's flow growth starts from 0; across it
//     the node has no size of its own.
//  3. "content" (or -2) is the content's length; "none" is what the
//     container gives, and when the container measures its content counts
//     the child's content: along its flow for the length the child takes
//     across it (a wrapping label's height in a column), across it for the
//     length the child takes along it (a wrapping label's height in a row).
//  4. Otherwise a node that stretches along the axis takes the length it is
//     offered; one that hugs (the default) takes its content's; one that
//     neither hugs nor stretches takes what it is offered.
//  5. The minimum ("minx", "miny", "minx" "content") is applied last and
//     wins over "maxx".
// Along the flow, growing nodes ("grow" above 0) share the room the others
// leave, in proportion to their factors, from their basis (0 where the size
// was the grow edit's 0, else their natural length); a node that stretches
// along the flow without "grow" grows by 1, and so does a "none" length.
// Growth never shrinks a node below its basis. Across the flow a child is
// placed by its "align" (default centre) or, in a row marked "baseline", on
// the baseline its content answers. Children packed along the flow start at
// the leading inset. A hugging container measures its stretching children
// at their natural lengths; at layout they take the full length. Anchored
// children are out of the flow: placed over the area inside the insets by
// "anchor", else "align" (centre by default), a fill anchor or a stretch
// filling that axis; a container's content is at least each anchored child.
// Hidden nodes take no room and no gap. Margins are outside a node, insets
// inside; "offset" moves a node after it was placed.
//
// Needs-layout marks: a node laid out again in bounds of the same size
// without a mark only moves; markNeedsLayout() marks it and the nodes above,
// forceMarkNeedsLayout() also every node below.
//
//     auto row = QXFlexLayout::create(Dictionary{{"flow", "left"}, {"gap", Dictionary{{"w", 4}}}});
//     row->addChild(label->flexLayout());
//     row->layoutInBounds(CGRectMake(0, 0, 200, row->measure({200, 100}).height));

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"

#include "QXFlexStyle.h"
#include "QXPainterLayout.h"
#include "QXSpring.h"

class QXFlexLayout;

// What a node's owner (its view) answers and hears.
class QXFlexLayoutOwner {
public:
    virtual ~QXFlexLayoutOwner() = default;
    // The content's lengths, for leaves: `height` or `width` is infinite when open.
    // Negative: the content has no length of its own along that axis (a scroll
    // view's document takes the width it is given), and a "content" length
    // there is decided as an open one, by hugging and stretching.
    virtual double contentWidthForHeight(double /*height*/) { return 0; }
    virtual double contentHeightForWidth(double /*width*/) { return 0; }
    // The content's text baseline below the node's top, for rows that line up on baselines.
    virtual std::optional<double> contentBaseline(double /*height*/) { return std::nullopt; }
    // The node was given `frame`; `spring` is set when the move should glide.
    virtual void flexLayoutPlace(
        QXFlexLayout& /*layout*/, CGRect /*frame*/, const std::optional<QXSpring>& /*spring*/)
    {
    }
    // The node's sizes fixed by its markup, -1 where none (publishSpecifiedSize).
    virtual void flexLayoutSpecifiedSize(CGSize /*size*/) { }
    // A custom node's children are the owner's to place: its bounds inside the
    // insets (the node's own coordinates), and the spring when they should glide.
    virtual void flexLayoutCustomChildren(
        QXFlexLayout& /*layout*/, CGRect /*inner*/, const std::optional<QXSpring>& /*spring*/)
    {
    }
};

class QXFlexLayout : public QXPainterLayout, public std::enable_shared_from_this<QXFlexLayout> {
    struct PassKey { };

public:
    static constexpr double kOpen = std::numeric_limits<double>::infinity();
    using Value = platform::foundation::Value;

    static std::shared_ptr<QXFlexLayout> create(const Value& flex = Value());
    QXFlexLayout(PassKey, QXFlexStyle style)
        : m_style(std::move(style))
    {
    }

    const QXFlexStyle& style() const { return m_style; }
    void setStyle(QXFlexStyle style);
    // Custom: the owner places the children (flexLayoutCustomChildren) and is measured as a leaf.
    void setCustom(bool custom);
    // Held weakly: the owner owns the node.
    void setOwner(QXFlexLayoutOwner* owner) { m_owner = owner; }
    QXFlexLayoutOwner* owner() const { return m_owner; }

    // Children in order; a child leaves its earlier parent.
    void addChild(const std::shared_ptr<QXFlexLayout>& child);
    void removeChild(const QXFlexLayout& child);
    void removeAllChildren();
    const std::vector<std::shared_ptr<QXFlexLayout>>& children() const { return m_children; }
    std::shared_ptr<QXFlexLayout> parent() const { return m_parent.lock(); }

    // The size the node takes in `available` (kOpen where unbounded), margins not included.
    CGSize measure(CGSize available);
    // The last answer of measure(), with the lengths the owner set.
    CGSize measuredSize() const { return m_measured; }
    // Makes `points` the node's length along `axis` until cleared (a negative length clears it).
    void setMeasuredLength(QXFlexAxis axis, double points);
    // The smallest size the node takes: its size when offered no room.
    CGSize minSize() const;

    // The size the node's markup frames it at (a root host's "qxFrameRect"),
    // zero when none: the room its host's desired size is measured in, which
    // the code that hosts the tree may change. Measuring and placing the
    // node never read it, and laying it out never changes it.
    CGSize size() const { return m_size; }
    void setSize(CGSize size) { m_size = size; }

    // Gives the node `frame` and places its children, unless it lays out its own ("custom").
    void layoutInBounds(CGRect frame);
    CGRect frame() const override { return m_frame; }
    QXEdgeInsets insets() const override { return m_style.insets; }

    // Taken out of its parent's layout, without room or gap.
    bool isHidden() const { return m_hidden || m_style.hidden; }
    void setHidden(bool hidden);

    bool needsLayout() const { return m_needsLayout; }
    void markNeedsLayout();
    void forceMarkNeedsLayout();
    void clearNeedsLayout() { m_needsLayout = false; }

    // The next layoutInBounds() of this node hands its frames, and those of
    // the nodes below, to their owners with a spring (the given one, else the
    // runtime's default), then the wish is spent.
    void setAnimateNextLayout(bool animate, std::optional<QXSpring> spring = std::nullopt);
    bool animatesNextLayout() const { return m_animateNext.has_value(); }
    static QXSpring defaultSpring();

    // The lengths the markup fixes ("sizex", "sizey" as numbers), -1 where
    // none, handed to the owner as well.
    CGSize specifiedSize() const;
    void publishSpecifiedSize();

private:
    struct Slot;
    struct Arranged;
    struct Cached {
        int axis;
        double offered;
        double across;
        bool natural;
        double value;
    };
    double length(QXFlexAxis axis, double offered, double across, bool natural) const;
    double contentLength(QXFlexAxis axis, double offered, double across) const;
    // A flow child's length across its container's flow.
    double acrossLength(QXFlexAxis axis, double offered, double across, bool natural) const;
    // Whether the owner of a leaf answers that its content has no length along `axis`.
    bool contentHasNoLength(QXFlexAxis axis, double across) const;
    Arranged arrange(CGSize inner, std::array<bool, 2> natural) const;
    std::optional<double> baseline(double height) const;
    void place(CGRect frame, const std::optional<QXSpring>& spring);
    bool isLeaf() const { return m_children.empty(); }

    QXFlexStyle m_style;
    QXFlexLayoutOwner* m_owner = nullptr;
    std::weak_ptr<QXFlexLayout> m_parent;
    std::vector<std::shared_ptr<QXFlexLayout>> m_children;
    std::array<std::optional<double>, 2> m_setLength;
    CGSize m_measured = CGSizeZero;
    CGRect m_frame = CGRectZero;
    CGSize m_size = CGSizeZero;
    bool m_placed = false;
    bool m_hidden = false;
    bool m_needsLayout = true;
    std::optional<std::optional<QXSpring>> m_animateNext;
    // Lengths answered in the current pass (a row asks each child twice).
    mutable std::vector<Cached> m_cache;
    mutable uint64_t m_cacheGeneration = 0;
};
