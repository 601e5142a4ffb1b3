// QXFlexLayout: the two passes: lengths measured per axis (widths before heights), then frames arranged.
#include "QXFlexLayout.h"

#include <algorithm>
#include <cmath>

// Measures and places a tree of boxes through one shared routine. measure() and minSize() ask
// length() for the width, then for the height at that width; for a container, length() goes
// through contentLength() into arrange(), which asks the children in turn. layoutInBounds() walks
// down with place(), which tells the owner its frame, runs the same arrange() with nothing
// natural, and places each slot. Changes leave marks up to the root, and place() reads them to
// decide whether to go below a node whose size stayed the same.
struct QXFlexLayout::Slot {
    // Borrowed from m_children, so a slot is good only while something holds the child.
    QXFlexLayout* child = nullptr;
    CGRect frame = CGRectZero; // Inside the area within the insets.
};

// Flow children come first, in child order, then the anchored ones, so place() reaches the
// anchored children last.
struct QXFlexLayout::Arranged {
    std::vector<Slot> slots;
    CGSize extent = CGSizeZero; // The children's margin boxes together.
};

namespace {

// These index the two-element arrays, and `1 - axis` names the other axis, so the code relies on
// the two values being 0 and 1.
constexpr int H = int(QXFlexAxis::Horizontal);
constexpr int V = int(QXFlexAxis::Vertical);

double lead(const QXEdgeInsets& edges, int axis)
{
    return axis == H ? edges.left : edges.top;
}

double sum(const QXEdgeInsets& edges, int axis)
{
    return axis == H ? edges.left + edges.right : edges.top + edges.bottom;
}

// What is left of an offered length after `used`; open stays open.
double less(double offered, double used)
{
    // Stops at zero: 100 less 120 gives 0, so insets wider than the room offer children nothing
    // instead of a negative length.
    return std::isfinite(offered) ? std::max(0.0, offered - used) : offered;
}

double along(CGSize size, int axis)
{
    return axis == H ? size.width : size.height;
}

// Lengths are worked out many times over in one pass (a row asks each child
// for its width before and after sharing the room out), so each node keeps
// its answers for the pass; a pass begins at the outermost public call.
class Pass {
public:
    // Starts a new generation only when no other pass is open. A measure() made from inside a
    // layout joins the outer pass and shares its remembered lengths.
    Pass()
    {
        if (s_depth++ == 0)
            ++s_generation;
    }
    ~Pass() { --s_depth; }
    static uint64_t generation() { return s_generation; }

private:
    // Shared by every tree and changed without locking, which relies on layout staying on one
    // thread.
    static inline int s_depth = 0;
    static inline uint64_t s_generation = 0;
};

bool isFlowChild(const QXFlexLayout& child)
{
    return !child.isHidden() && !child.style().anchored;
}

// A growing child's factor along the flow: its own, else 1 for a stretch or a "none" length.
double growFactor(const QXFlexLayout& child, int main)
{
    const auto& style = child.style();
    if (style.grow > 0)
        return style.grow;
    return style.stretch[main] || style.size[main].kind == QXFlexLength::Kind::None ? 1 : 0;
}

// Per axis, -1 is the leading edge, 0 the centre and 1 the trailing edge, the same scale as
// "align". The default serves the centre, the fills and an unset anchor; arrange() then replaces
// the axes that "align" decides.
std::array<double, 2> anchorAlignment(QXFlexAnchor anchor)
{
    switch (anchor) {
    case QXFlexAnchor::TopLeft:
        return {-1, -1};
    case QXFlexAnchor::Top:
        return {0, -1};
    case QXFlexAnchor::TopRight:
        return {1, -1};
    case QXFlexAnchor::Left:
        return {-1, 0};
    case QXFlexAnchor::Right:
        return {1, 0};
    case QXFlexAnchor::BottomLeft:
        return {-1, 1};
    case QXFlexAnchor::Bottom:
        return {0, 1};
    case QXFlexAnchor::BottomRight:
        return {1, 1};
    default:
        return {0, 0};
    }
}

} // namespace

// Nodes must be held by a shared_ptr, because addChild() takes weak_from_this() for the parent
// link. The private PassKey keeps outside code from building one any other way.
std::shared_ptr<QXFlexLayout> QXFlexLayout::create(const Value& flex)
{
    return std::make_shared<QXFlexLayout>(PassKey {}, QXFlexStyle::fromValue(&flex));
}

QXSpring QXFlexLayout::defaultSpring()
{
    return QXSpringMake(0.25, 0.9);
}

void QXFlexLayout::setStyle(QXFlexStyle style)
{
    m_style = std::move(style);
    markNeedsLayout();
}

void QXFlexLayout::setCustom(bool custom)
{
    if (m_style.custom == custom)
        return;
    m_style.custom = custom;
    markNeedsLayout();
}

void QXFlexLayout::addChild(const std::shared_ptr<QXFlexLayout>& child)
{
    if (!child || child.get() == this)
        return;
    // Leaving the earlier parent first keeps a node in one list at a time and marks that parent
    // too. A child added again to the same parent moves to the end.
    if (auto earlier = child->parent())
        earlier->removeChild(*child);
    child->m_parent = weak_from_this();
    m_children.push_back(child);
    markNeedsLayout();
}

// Matches by address; a node that is not a child here changes nothing and leaves no mark.
void QXFlexLayout::removeChild(const QXFlexLayout& child)
{
    auto found = std::find_if(
        m_children.begin(), m_children.end(), [&](const auto& held) { return held.get() == &child; });
    if (found == m_children.end())
        return;
    (*found)->m_parent.reset();
    // Erased after its parent link is cleared, since this may drop the last hold on the child.
    m_children.erase(found);
    markNeedsLayout();
}

void QXFlexLayout::removeAllChildren()
{
    for (const auto& child : m_children)
        child->m_parent.reset();
    m_children.clear();
    markNeedsLayout();
}

// Kept apart from the style's own hidden flag: isHidden() is true when either is set, so passing
// false here does not show a node its markup hides.
void QXFlexLayout::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    markNeedsLayout();
}

// The marks must reach the root: place() stops at a node of unchanged size without a mark, so a
// mark on a deep child alone would not be reached.
void QXFlexLayout::markNeedsLayout()
{
    for (QXFlexLayout* node = this; node; node = node->m_parent.lock().get())
        node->m_needsLayout = true;
}

void QXFlexLayout::forceMarkNeedsLayout()
{
    for (const auto& child : m_children)
        child->forceMarkNeedsLayout();
    markNeedsLayout();
}

// Two optionals are nested here: the outer one says that the next layout animates, the inner one
// which spring to use. Asking without a spring still sets the outer one, and place() then fills in
// defaultSpring().
void QXFlexLayout::setAnimateNextLayout(bool animate, std::optional<QXSpring> spring)
{
    if (animate)
        m_animateNext = spring;
    else
        m_animateNext.reset();
}

// Zero is a real length and is kept. A negative, infinite or NaN value clears the setting, and the
// node goes back to its style's rules.
void QXFlexLayout::setMeasuredLength(QXFlexAxis axis, double points)
{
    auto& set = m_setLength[int(axis)];
    if (points < 0 || !std::isfinite(points))
        set.reset();
    else
        set = points;
    markNeedsLayout();
}

CGSize QXFlexLayout::measure(CGSize available)
{
    Pass pass;
    const double width = length(QXFlexAxis::Horizontal, available.width, available.height, false);
    // The height is asked for the width just answered, not for the available width: a label
    // offered 200 that takes 120 is measured for its height at 120.
    m_measured = CGSizeMake(width, length(QXFlexAxis::Vertical, available.height, width, false));
    return m_measured;
}

// Offers zero on both axes, so stretching nodes fall to their minimum while hugging ones still
// answer their content. Unlike measure(), it leaves m_measured alone.
CGSize QXFlexLayout::minSize() const
{
    Pass pass;
    const double width = length(QXFlexAxis::Horizontal, 0, 0, false);
    return CGSizeMake(width, length(QXFlexAxis::Vertical, 0, width, false));
}

CGSize QXFlexLayout::specifiedSize() const
{
    double lengths[2] = {-1, -1};
    for (int axis = 0; axis < 2; ++axis) {
        const auto& size = m_style.size[axis];
        // A size of 0 on a growing node is a basis for growth and is reported as -1; without grow,
        // 0 is reported as a real size.
        if (size.kind == QXFlexLength::Kind::Fixed && !(size.points == 0 && m_style.grow > 0))
            lengths[axis] = size.points;
    }
    return CGSizeMake(lengths[H], lengths[V]);
}

void QXFlexLayout::publishSpecifiedSize()
{
    if (m_owner)
        m_owner->flexLayoutSpecifiedSize(specifiedSize());
}

// `offered` is the room along the axis, `across` the length or room on the other one. `natural`
// asks what the node would take by itself, so stretching and "none" do not claim the offered room.
double QXFlexLayout::length(QXFlexAxis axisName, double offered, double across, bool natural) const
{
    const int axis = int(axisName);
    // The owner's length returns before the cache and the limits, so neither a minimum nor a
    // maximum changes it.
    if (m_setLength[axis])
        return *m_setLength[axis];
    // Old answers are dropped lazily, at the node's first question in a new pass, so nothing has
    // to walk the tree to clear them.
    if (m_cacheGeneration != Pass::generation()) {
        m_cacheGeneration = Pass::generation();
        m_cache.clear();
    }
    for (const auto& cached : m_cache)
        if (cached.axis == axis && cached.offered == offered && cached.across == across
            && cached.natural == natural)
            return cached.value;

    QXFlexLength rule = m_style.size[axis];
    // The grow edit's 0 is a basis, which only the container's sharing uses.
    if (rule.kind == QXFlexLength::Kind::Fixed && rule.points == 0 && m_style.grow > 0)
        rule.kind = QXFlexLength::Kind::Open;
    // A content that answers no length is decided as an open one below; otherwise its negative
    // answer would be clamped to zero and the node would collapse to its insets.
    if (rule.kind == QXFlexLength::Kind::Content && contentHasNoLength(axisName, across))
        rule.kind = QXFlexLength::Kind::Open;
    double result = 0;
    switch (rule.kind) {
    case QXFlexLength::Kind::Fixed:
        result = rule.points;
        break;
    case QXFlexLength::Kind::None:
        // With open room there is no given length to take, so 0 stands in; acrossLength() and
        // arrange() put the content's length in its place where a container is measuring.
        result = natural || !std::isfinite(offered) ? 0 : offered;
        break;
    case QXFlexLength::Kind::Content:
        result = contentLength(axisName, offered, across);
        break;
    case QXFlexLength::Kind::Open:
        // Stretching wins over hugging while the room is finite. In open room, or when asked for
        // the natural length, both fall back to the content, so an infinite length does not come
        // out of this branch.
        if (m_style.stretch[axis] && !natural && std::isfinite(offered))
            result = offered;
        else if (m_style.hugs(axisName) || natural || !std::isfinite(offered))
            result = contentLength(axisName, offered, across);
        else
            result = offered;
        break;
    }
    // The order decides conflicts: with a maximum of 100 and a minimum of 120, a result of 150
    // becomes 100 and then 120.
    if (axis == H && m_style.maximumWidth)
        result = std::min(result, *m_style.maximumWidth);
    if (m_style.minimum[axis])
        result = std::max(result, *m_style.minimum[axis]);
    // A minimum of "content" is measured here instead of read from the style, and it too can lift
    // the width above the maximum.
    if (axis == H && m_style.minimumWidthFitsContent)
        result = std::max(result, contentLength(axisName, offered, across));
    result = std::max(0.0, result);
    m_cache.push_back({axis, offered, across, natural, result});
    return result;
}

double QXFlexLayout::acrossLength(QXFlexAxis axisName, double offered, double across, bool natural) const
{
    const double given = length(axisName, offered, across, natural);
    // Outside measuring, or with a length of its own, the plain answer stands. What remains is a
    // "none" child whose container is measuring its content.
    if (!natural || m_setLength[int(axisName)] || m_style.size[int(axisName)].kind != QXFlexLength::Kind::None)
        return given;
    // Without a length of its own the child takes what the container gives, which is what its content takes
    // for the length along the flow it was given: a wrapping label's height for its width in a row.
    double content = contentLength(axisName, offered, across);
    // contentLength() knows nothing of the node's limits, so the maximum is applied again here.
    if (axisName == QXFlexAxis::Horizontal && m_style.maximumWidth)
        content = std::min(content, *m_style.maximumWidth);
    // `given` already carries the minimum: with a minimum of 20 and a content of 34 the answer is
    // 34, with a content of 12 it is 20.
    return std::max(given, content);
}

// A container without the custom flag always has a length, worked out from its children; the owner
// is asked only for leaves and custom nodes.
bool QXFlexLayout::contentHasNoLength(QXFlexAxis axisName, double across) const
{
    if (!m_owner || !(isLeaf() || m_style.custom))
        return false;
    const int axis = int(axisName);
    // The insets of the other axis come off first: a width of 100 with 8 on each side asks the
    // owner for the height at 84.
    const double innerAcross = less(across, sum(m_style.insets, 1 - axis));
    const double content = axis == H ? m_owner->contentWidthForHeight(innerAcross) : m_owner->contentHeightForWidth(innerAcross);
    return content < 0;
}

// Insets are included in the answer. A leaf without an owner is just its insets, and a negative
// content counts as zero. A container is arranged as a trial and the extent along the axis is read
// off; the trial frames are thrown away.
double QXFlexLayout::contentLength(QXFlexAxis axisName, double offered, double across) const
{
    const int axis = int(axisName);
    const double insets = sum(m_style.insets, axis);
    const double innerAcross = less(across, sum(m_style.insets, 1 - axis));
    if (isLeaf() || m_style.custom) {
        if (!m_owner)
            return insets;
        const double content = axis == H ? m_owner->contentWidthForHeight(innerAcross)
                                         : m_owner->contentHeightForWidth(innerAcross);
        return std::max(0.0, content) + insets;
    }
    CGSize inner = axis == H ? CGSizeMake(less(offered, insets), innerAcross)
                             : CGSizeMake(innerAcross, less(offered, insets));
    // Natural along the axis measured only: across it the children take the lengths they will be given.
    std::array<bool, 2> natural {false, false};
    natural[axis] = true;
    return along(arrange(inner, natural).extent, axis) + insets;
}

// Serves both measuring and placing and moves no child itself. `natural` marks the axes being
// measured: on those, free room is not shared out and the container's size follows the children.
// In a column widths are settled first; in a row heights wait until the widths are shared out.
QXFlexLayout::Arranged QXFlexLayout::arrange(CGSize inner, std::array<bool, 2> natural) const
{
    const int main = int(m_style.flow);
    const int cross = 1 - main;
    const double innerMain = along(inner, main);
    const double innerCross = along(inner, cross);

    struct Item {
        QXFlexLayout* child;
        double main = 0;
        double cross = 0;
        double grow = 0;
    };
    std::vector<Item> items;
    for (const auto& held : m_children)
        if (isFlowChild(*held))
            items.push_back({held.get()});

    // Along the flow: fixed and natural lengths first, then the room left shared among the growing.
    double used = 0;
    double totalGrow = 0;
    for (auto& item : items) {
        const auto& style = item.child->style();
        // Each child is offered the whole inner length less its own margins, not what its siblings
        // left over.
        const double mainOffered = less(innerMain, sum(style.margins, main));
        const double crossOffered = less(innerCross, sum(style.margins, cross));
        // Widths come before heights: a column knows each child's width before its height.
        if (main == V)
            item.cross
                = item.child->acrossLength(QXFlexAxis::Horizontal, crossOffered, mainOffered, natural[cross]);
        // In a row the child's height is not known yet, so the room for it is passed instead.
        const double acrossMain = main == V ? item.cross : crossOffered;
        item.grow = growFactor(*item.child, main);
        if (item.grow > 0) {
            // Starting from zero makes the final lengths follow the factors alone. Any other
            // growing child starts from its natural length: a size of 40 with 60 of free room to
            // itself ends at 100.
            const bool zeroBasis = style.growBasis[main] || style.size[main].kind == QXFlexLength::Kind::None
                || (style.size[main].kind == QXFlexLength::Kind::Fixed && style.size[main].points == 0);
            item.main = zeroBasis ? 0 : item.child->length(QXFlexAxis(main), mainOffered, acrossMain, true);
            // Measuring what the children take, one without a length of its own takes its content's: a wrapping
            // label in a column counts the height of its text wrapped to the width it was given.
            if (natural[main] && !style.growBasis[main] && style.size[main].kind == QXFlexLength::Kind::None)
                item.main = item.child->contentLength(QXFlexAxis(main), mainOffered, acrossMain);
            totalGrow += item.grow;
        } else {
            item.main = item.child->length(QXFlexAxis(main), mainOffered, acrossMain, natural[main]);
        }
        used += item.main + sum(style.margins, main);
    }
    // Gaps lie only between children. The test also keeps the unsigned `size() - 1` from wrapping
    // round when there are none.
    if (!items.empty())
        used += m_style.gap * double(items.size() - 1);
    // Can be negative when the children overflow; growing children then keep their basis. Open
    // room has nothing to share.
    const double free = std::isfinite(innerMain) ? innerMain - used : 0;
    // In a width of 200 with a gap of 4, a fixed 40 and two zero-basis children growing by 1 and 3
    // use 48. The 152 left gives them 38 and 114. The limits come after the sharing, and what a
    // maximum cuts off is not handed to the others.
    for (auto& item : items)
        if (item.grow > 0) {
            const auto& style = item.child->style();
            if (!natural[main] && free > 0)
                item.main += free * item.grow / totalGrow;
            if (main == H && style.maximumWidth)
                item.main = std::min(item.main, *style.maximumWidth);
            if (style.minimum[main])
                item.main = std::max(item.main, *style.minimum[main]);
        }
    // Heights in a row are asked for the final widths, after growth and limits, so wrapped text is
    // measured at the width it really gets.
    if (main == H)
        for (auto& item : items)
            item.cross = item.child->acrossLength(QXFlexAxis::Vertical,
                less(innerCross, sum(item.child->style().margins, cross)), item.main, natural[cross]);

    // Across the flow: aligned in the room, or lined up on the baselines.
    double crossExtent = 0;
    for (const auto& item : items)
        crossExtent = std::max(crossExtent, item.cross + sum(item.child->style().margins, cross));
    // Measuring content, the room is what the children take.
    const double crossRoom = !natural[cross] && std::isfinite(innerCross) ? innerCross : crossExtent;
    std::vector<double> crossPositions(items.size(), 0);
    bool lined = false;
    if (m_style.baseline && main == H) {
        // The lowest baseline, counted from the top with margins. Baselines at 12 without a margin
        // and 16 under a margin of 2 give 18, so the frames start at 6 and 2.
        double above = 0;
        std::vector<std::optional<double>> baselines;
        for (const auto& item : items) {
            baselines.push_back(item.child->baseline(item.cross));
            if (baselines.back())
                above = std::max(above, item.child->style().margins.top + *baselines.back());
        }
        for (size_t index = 0; index < items.size(); ++index)
            if (baselines[index]) {
                crossPositions[index] = above - *baselines[index];
                lined = true;
            }
        // Lining up can push a child further down than its own height and margins reach, so the
        // extent is taken again from the shifted bottoms.
        if (lined) {
            for (size_t index = 0; index < items.size(); ++index)
                if (baselines[index])
                    crossExtent = std::max(crossExtent,
                        crossPositions[index] + items[index].cross
                            + items[index].child->style().margins.bottom);
        }
    }
    Arranged arranged;
    auto& slots = arranged.slots;
    double position = 0;
    for (size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        const auto& style = item.child->style();
        position += lead(style.margins, main);
        double crossPosition = crossPositions[index];
        // A child without a baseline falls back to its alignment, even in a row where others are
        // lined up.
        if (!lined || !item.child->baseline(item.cross)) {
            const double room = crossRoom - item.cross - sum(style.margins, cross);
            // Turns -1, 0 and 1 into none, half and all of the spare room: with 30 spare, the
            // child moves 0, 15 or 30 past its leading margin.
            crossPosition = lead(style.margins, cross) + room * (style.align[cross].value_or(0) + 1) / 2;
        }
        CGRect frame = main == H ? CGRectMake(position, crossPosition, item.main, item.cross)
                                 : CGRectMake(crossPosition, position, item.cross, item.main);
        slots.push_back({item.child, frame});
        position += item.main + (main == H ? style.margins.right : style.margins.bottom) + m_style.gap;
    }
    // The loop adds a gap after every child, so the last one is taken off again.
    const double mainExtent = items.empty() ? 0 : position - m_style.gap;

    // Anchored children over the area inside the insets; an open area is the flow's extent.
    CGSize area = main == H ? CGSizeMake(mainExtent, crossExtent) : CGSizeMake(crossExtent, mainExtent);
    arranged.extent = area;
    // Set after the extent is stored: anchored children are placed against the room given, while
    // the extent goes on telling what the children need.
    if (!natural[H] && std::isfinite(inner.width))
        area.width = inner.width;
    if (!natural[V] && std::isfinite(inner.height))
        area.height = inner.height;
    for (const auto& held : m_children) {
        if (held->isHidden() || !held->style().anchored)
            continue;
        const auto& style = held->style();
        const bool fill[2] = {style.anchor == QXFlexAnchor::FillX || style.anchor == QXFlexAnchor::Fill,
            style.anchor == QXFlexAnchor::FillY || style.anchor == QXFlexAnchor::Fill};
        const double offered[2]
            = {less(std::isfinite(inner.width) ? inner.width : kOpen, sum(style.margins, H)),
                less(std::isfinite(inner.height) ? inner.height : kOpen, sum(style.margins, V))};
        // Width again comes before height, which is measured for it. While measuring, a fill
        // anchor does not claim the room and the child answers its natural length.
        double width = fill[H] && !natural[H] && std::isfinite(offered[H])
            ? offered[H]
            : held->length(QXFlexAxis::Horizontal, offered[H], offered[V], natural[H]);
        double height = fill[V] && !natural[V] && std::isfinite(offered[V])
            ? offered[V]
            : held->length(QXFlexAxis::Vertical, offered[V], width, natural[V]);
        // A named place wins over "align"; a fill anchor leaves the other axis to it.
        auto alignment = anchorAlignment(style.anchor);
        // FillX leaves the vertical place to "align" and FillY the horizontal one. On a filled
        // axis the alignment hardly matters, since no spare room is left at layout.
        for (int axis : {H, V})
            if (style.anchor == QXFlexAnchor::Unset || (fill[1 - axis] && !fill[axis]))
                alignment[axis] = style.align[axis].value_or(0);
        // In an area of 200, a width of 50 with margins of 10 leaves 130 spare: x is 10 at the
        // left, 75 in the centre and 140 at the right.
        const double x
            = style.margins.left + (area.width - width - sum(style.margins, H)) * (alignment[H] + 1) / 2;
        const double y
            = style.margins.top + (area.height - height - sum(style.margins, V)) * (alignment[V] + 1) / 2;
        slots.push_back({held.get(), CGRectMake(x, y, width, height)});
        // Lets a hugging container grow to hold its anchored children. The style's offset is not
        // counted, as place() adds it later.
        arranged.extent.width = std::max(arranged.extent.width, width + sum(style.margins, H));
        arranged.extent.height = std::max(arranged.extent.height, height + sum(style.margins, V));
    }
    return arranged;
}

std::optional<double> QXFlexLayout::baseline(double height) const
{
    if (isLeaf() || m_style.custom) {
        if (!m_owner)
            return std::nullopt;
        // The owner answers within its content, so the insets come off the height here and the top
        // inset is added back to the answer.
        auto content = m_owner->contentBaseline(less(height, sum(m_style.insets, V)));
        if (!content)
            return std::nullopt;
        return *content + m_style.insets.top;
    }
    // The first flow child speaks for the container; if it has no baseline the later ones are not
    // tried.
    for (const auto& child : m_children)
        if (isFlowChild(*child)) {
            auto below = child->baseline(child->m_measured.height);
            if (!below)
                return std::nullopt;
            return *below + m_style.insets.top + child->style().margins.top;
        }
    return std::nullopt;
}

void QXFlexLayout::layoutInBounds(CGRect frame)
{
    Pass pass;
    place(frame, std::nullopt);
}

// The node's own animation wish replaces the inherited spring and is spent here, even if its frame
// turns out unchanged; the spring then goes on to the nodes below.
void QXFlexLayout::place(CGRect frame, const std::optional<QXSpring>& inherited)
{
    std::optional<QXSpring> spring = inherited;
    if (m_animateNext) {
        spring = m_animateNext->value_or(defaultSpring());
        m_animateNext.reset();
    }
    const bool resized = !m_placed || !CGSizeEqualToSize(frame.size, m_frame.size);
    const bool moved = !m_placed || !CGRectEqualToRect(frame, m_frame);
    // Stored before the owner is told, so an owner reading frame() or measuredSize() in the
    // callback sees the new values.
    m_frame = frame;
    m_measured = frame.size;
    m_placed = true;
    if (moved && m_owner)
        m_owner->flexLayoutPlace(*this, frame, spring);
    // Child frames are in this node's coordinates, so a pure move leaves them valid and the
    // subtree is skipped.
    if (!resized && !m_needsLayout)
        return;
    // Cleared before the children are placed, so that a mark made by an owner during that stays
    // for the next layout.
    m_needsLayout = false;
    const CGSize inner = CGSizeMake(
        less(frame.size.width, sum(m_style.insets, H)), less(frame.size.height, sum(m_style.insets, V)));
    if (m_style.custom) {
        if (m_owner)
            m_owner->flexLayoutCustomChildren(
                *this, CGRectMake(m_style.insets.left, m_style.insets.top, inner.width, inner.height), spring);
        return;
    }
    // Held: an owner hearing its frame may change the children.
    auto slots = arrange(inner, {false, false}).slots;
    // The copy keeps the children alive, since the slots hold plain pointers. A child removed
    // during the loop is still placed from its slot.
    const auto held = m_children;
    for (const auto& slot : slots) {
        const auto& style = slot.child->style();
        // Moves the slot from the inset area into the node's own coordinates. The offset joins
        // only now, so it shifts the child without moving its neighbours.
        CGRect childFrame = CGRectOffset(
            slot.frame, m_style.insets.left + style.offset[H], m_style.insets.top + style.offset[V]);
        slot.child->place(childFrame, spring);
    }
}
