// platform::appkit::LayoutConstraint: records, activation on the common ancestor, and the one-axis size resolver.
#include "platform/AppKit/LayoutConstraint.h"

#include "platform/AppKit/View.h"
#include "platform/Foundation/Check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace platform::appkit {

// Builds constraint records between two views, stores them on the views' nearest common ancestor,
// and works out one view's width or height from them. Activation goes through that ancestor's
// addConstraint and removeConstraint, and isActive reads the weak holder link, which nothing here
// writes directly. For a size, resolveLayoutDimension has boundsOn turn the relevant constraints
// and the intrinsic size into plain bounds on one axis. It then narrows a low and high limit by
// them, required bounds first, and clamps the current size between the two.
std::shared_ptr<LayoutConstraint> LayoutConstraint::make(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute,
    LayoutRelation relation, const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, CGFloat multiplier,
    CGFloat constant)
{
    platform::check(first != nullptr, "a constraint needs a first item");
    return std::make_shared<LayoutConstraint>(PassKey(), first, firstAttribute, relation, second, secondAttribute, multiplier, constant);
}

// PassKey is private to the class, so construction goes through make() and the object has a shared
// owner, which shared_from_this() in setActive needs. The items are held weakly, so a constraint
// does not keep its views alive.
LayoutConstraint::LayoutConstraint(PassKey, const std::shared_ptr<View>& first, LayoutAttribute firstAttribute,
    LayoutRelation relation, const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, CGFloat multiplier,
    CGFloat constant)
    : m_first(first), m_firstAttribute(firstAttribute), m_relation(relation), m_second(second),
      m_secondAttribute(second ? secondAttribute : LayoutAttribute::NotAnAttribute), m_multiplier(multiplier), m_constant(constant)
{
}

void LayoutConstraint::setPriority(float priority)
{
    // The cap lets the resolver split bounds into exactly two passes, at kLayoutPriorityRequired
    // and below it: 1200 is stored as 1000 and counts as required.
    m_priority = std::clamp(priority, 1.0f, kLayoutPriorityRequired);
}

namespace {

// Climbs from the first item, so the first match is the nearest ancestor. The candidate itself is
// compared as well, which covers a second item that is the first one's own superview. Null when
// the two views are in separate trees.
std::shared_ptr<View> commonAncestor(const std::shared_ptr<View>& first, const std::shared_ptr<View>& second)
{
    if (!second)
        return first;
    for (auto candidate = first; candidate; candidate = candidate->superview()) {
        if (second.get() == candidate.get() || second->isDescendantOf(*candidate))
            return candidate;
    }
    return nullptr;
}

} // namespace

void LayoutConstraint::setActive(bool active)
{
    // Setting the same state twice changes nothing, so a constraint is not added to its holder a
    // second time.
    if (active == isActive())
        return;
    if (!active) {
        if (auto holder = m_holder.lock())
            holder->removeConstraint(shared_from_this());
        return;
    }
    // The items are weak, so a first item that is already gone gives no holder and fails the check
    // below.
    auto holder = commonAncestor(firstItem(), secondItem());
    platform::check(holder != nullptr, "a constraint's items must share an ancestor to be activated");
    holder->addConstraint(shared_from_this());
}

namespace {

LayoutAttribute dimension(bool vertical)
{
    return vertical ? LayoutAttribute::Height : LayoutAttribute::Width;
}

// Only widths and heights have a value here; every other attribute gives none, and the caller then
// drops the constraint.
std::optional<CGFloat> sizeOf(const View& view, LayoutAttribute attribute)
{
    if (attribute == LayoutAttribute::Width)
        return view.frame().size.width;
    if (attribute == LayoutAttribute::Height)
        return view.frame().size.height;
    return std::nullopt;
}

// One demand on the size, read as "size relation value" with the other item's size already worked
// in.
struct Bound {
    LayoutRelation relation;
    CGFloat value;
    float priority;
};

void collectConstraints(const View& view, std::vector<std::shared_ptr<LayoutConstraint>>& into)
{
    into.insert(into.end(), view.constraints().begin(), view.constraints().end());
    for (const auto& subview : view.subviews())
        collectConstraints(*subview, into);
}

// What each constraint on `view`'s size along the axis asks, read as "size relation value".
std::vector<Bound> boundsOn(const View& view, bool vertical, const View& root)
{
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    collectConstraints(root, constraints);
    // A constraint tying a view under root to one outside it is held by a common ancestor above
    // root, so the ancestors' own lists are read too, but not their other subtrees.
    for (auto above = root.superview(); above; above = above->superview())
        constraints.insert(constraints.end(), above->constraints().begin(), above->constraints().end());

    const LayoutAttribute axis = dimension(vertical);
    std::vector<Bound> bounds;
    for (const auto& constraint : constraints) {
        auto first = constraint->firstItem();
        auto second = constraint->secondItem();
        const CGFloat m = constraint->multiplier(), k = constraint->constant();
        if (first.get() == &view && constraint->firstAttribute() == axis) {
            if (!second) {
                // Without a second item the constant alone is the bound; the multiplier plays no
                // part.
                bounds.push_back({constraint->relation(), k, constraint->priority()});
            } else if (auto other = sizeOf(*second, constraint->secondAttribute()); other && second.get() != &view) {
                bounds.push_back({constraint->relation(), m * *other + k, constraint->priority()});
            }
        } else if (second.get() == &view && constraint->secondAttribute() == axis && first && m != 0) {
            // first = m × size + k, read the other way round.
            if (auto other = sizeOf(*first, constraint->firstAttribute())) {
                auto relation = constraint->relation();
                // Solving for the second item swaps the sides, which turns an inequality round,
                // and dividing by a negative multiplier turns it back. With 100 ≤ 2 × size + 20
                // the bound is size ≥ 40.
                if (m > 0 && relation != LayoutRelation::Equal)
                    relation = LayoutRelation(-int(relation));
                bounds.push_back({relation, (*other - k) / m, constraint->priority()});
            }
        }
    }
    const CGSize intrinsic = view.intrinsicContentSize();
    const CGFloat own = vertical ? intrinsic.height : intrinsic.width;
    if (own != kViewNoIntrinsicMetric && std::isfinite(own)) {
        bounds.push_back({LayoutRelation::GreaterThanOrEqual, own, view.contentCompressionResistancePriority(vertical)});
        bounds.push_back({LayoutRelation::LessThanOrEqual, own, view.contentHuggingPriority(vertical)});
    }
    return bounds;
}

} // namespace

CGFloat resolveLayoutDimension(const View& view, bool vertical, CGFloat current, const View& root)
{
    std::vector<Bound> bounds = boundsOn(view, vertical, root);
    // low never exceeds high: each case below limits its value by the opposite end first, which
    // std::clamp requires. Starting at 0 also keeps a negative bound from giving a negative size.
    CGFloat low = 0, high = std::numeric_limits<CGFloat>::infinity();
    auto narrow = [&](const Bound& bound) {
        if (!std::isfinite(bound.value))
            return;
        switch (bound.relation) {
        case LayoutRelation::Equal:
            // Both ends meet, so later bounds cannot move the size any more.
            low = high = std::clamp(bound.value, low, high);
            break;
        case LayoutRelation::GreaterThanOrEqual:
            // A bound that conflicts with earlier ones goes only as far as they allow: after ≤ 80,
            // a ≥ 100 lifts low to 80.
            low = std::max(low, std::min(bound.value, high));
            break;
        case LayoutRelation::LessThanOrEqual:
            high = std::min(high, std::max(bound.value, low));
            break;
        }
    };
    for (const Bound& bound : bounds) {
        if (bound.priority >= kLayoutPriorityRequired)
            narrow(bound);
    }
    // Stable, so bounds of equal priority apply in the order collected, with the intrinsic size
    // last among them.
    std::stable_sort(bounds.begin(), bounds.end(), [](const Bound& a, const Bound& b) { return a.priority > b.priority; });
    for (const Bound& bound : bounds) {
        if (bound.priority < kLayoutPriorityRequired)
            narrow(bound);
    }
    // The current size survives if it already fits: 300 stays 300 within 200 to 400, but becomes
    // 250 when high is 250.
    return std::clamp(std::isfinite(current) ? current : 0, low, high);
}

} // namespace platform::appkit
