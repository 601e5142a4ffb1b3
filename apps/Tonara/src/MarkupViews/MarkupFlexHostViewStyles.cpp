// MarkupFlexHostView: the parent styles and key state, the fitting size from the flex layout, and the filling rule.
#include "MarkupFlexHostView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Window.h"

#include "AppActivity.h"
#include "QXFlexLayout.h"
#include "QXMarkupTransition.h"
#include "QXMenuItemHostingView.h"
#include "QXWindow.h"
#include "TNRunEnvironment.h"

using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutRelation;
using platform::appkit::View;

namespace {

// Keeps the order of first appearance, so styles from the base class stay ahead of those added
// here.
void appendOnce(std::vector<std::string>& styles, const std::string& style)
{
    if (std::find(styles.begin(), styles.end(), style) == styles.end())
        styles.push_back(style);
}

// Rounded half away from zero, as the layout's sizes are.
double roundedHalfAway(double value)
{
    return std::round(value);
}

} // namespace

bool MarkupFlexHostView::isAnchoredAndStretched(View& view)
{
    auto* markup = dynamic_cast<QXView*>(&view);
    if (!markup)
        return false;
    const auto& style = markup->vlFlexLayout()->style();
    return style.anchored && style.stretch[0] && style.stretch[1];
}

// A leaf does not place its children through the flex layout, so a host directly below one has to
// count as placing itself.
bool MarkupFlexHostView::vlIsSelfPlaced() const
{
    if (auto* above = dynamic_cast<QXView*>(superview().get()); above && above->vlIsLeaf())
        return true;
    return QXFlexHostView::vlIsSelfPlaced();
}

// Adds to the base's styles what the surroundings of the host imply: contrast, the menu item's
// appearance and highlight, and the key state. No style added here appears twice.
std::vector<std::string> MarkupFlexHostView::vlParentStyles() const
{
    auto styles = QXFlexHostView::vlParentStyles();
    if (isIncreaseContrastOn())
        appendOnce(styles, "increasedContrast");
    auto above = superview();
    if (auto hosting = std::dynamic_pointer_cast<QXMenuItemHostingView>(above)) {
        if (auto appearance = hosting->effectiveAppearance())
            appendOnce(styles, appearanceModeName(*appearance));
        if (hosting->menuHighlighted())
            appendOnce(styles, "menuHighlighted");
    }
    if (!above) {
        // Without a superview there is no hosting view to ask, so the styles set for building menu
        // content stand in for it and the key state is not consulted.
        if (const auto& building = QXMenuItemHostingView::contentBuildStyles()) {
            for (const auto& style : *building)
                appendOnce(styles, style);
            return styles;
        }
    }
    if (countsAsKeyHost())
        appendOnce(styles, "keyWindow");
    return styles;
}

// Hosts in a QXWindow answer false, as do those directly below a view with a markup helper. For
// the rest, previews, a key window or one awaiting key status are enough; failing these, being
// inside a menu item counts.
bool MarkupFlexHostView::countsAsKeyHost() const
{
    auto owner = window();
    if (!owner || std::dynamic_pointer_cast<QXWindow>(owner))
        return false;
    // Below a markup view the styles come down from it.
    if (auto above = superview(); above && vlHelperMaybe(*above))
        return false;
    if (isRunningForPreviews() || owner->isKeyWindow() || AppActivity::shared()->isKeyOrAwaitingWindow(owner))
        return true;
    return enclosingMenuItem() != nullptr;
}

// The size from the flex layout, adjusted by the host's own constant width and height constraints.
// None means that this short way does not apply and fittingSize() has to use the base class: the
// host sits in a QXView, the desired size is negative, or a constraint is of a kind not handled
// here.
std::optional<CGSize> MarkupFlexHostView::flexFittingSize() const
{
    if (auto above = superview(); above && dynamic_cast<QXView*>(above.get()))
        return std::nullopt;
    const CGSize desired = vlDesiredSize();
    if (desired.width < 0 || desired.height < 0)
        return std::nullopt;
    CGSize fit = CGSizeMake(roundedHalfAway(desired.width), roundedHalfAway(desired.height));
    // Negative means no exact size was found on that axis, so a required constant of 0 still
    // counts as one.
    CGFloat exact[2] = {-1, -1};
    for (const auto& constraint : constraints()) {
        // Constraints that tie the host to another item say nothing about its size alone and are
        // passed over.
        if (!constraint->isActive() || constraint->firstItem().get() != this || constraint->secondItem())
            continue;
        const auto attribute = constraint->firstAttribute();
        if (attribute != LayoutAttribute::Width && attribute != LayoutAttribute::Height)
            return std::nullopt;
        // Index 0 is the width and 1 the height, matching `exact`.
        const int axis = attribute == LayoutAttribute::Height;
        CGFloat& fitted = axis ? fit.height : fit.width;
        switch (constraint->relation()) {
        case LayoutRelation::GreaterThanOrEqual:
            // Minimums only raise the fitted size, while a required equality replaces it at the
            // end, whatever the order of the constraints. A desired width of 79.6 rounds to 80, a
            // minimum of 100 makes it 100, and a required width of 60 gives 60.
            fitted = std::max(fitted, constraint->constant());
            break;
        case LayoutRelation::Equal:
            if (constraint->priority() >= platform::appkit::kLayoutPriorityRequired)
                exact[axis] = constraint->constant();
            break;
        default:
            return std::nullopt;
        }
    }
    return CGSizeMake(exact[0] >= 0 ? exact[0] : fit.width, exact[1] >= 0 ? exact[1] : fit.height);
}

CGSize MarkupFlexHostView::fittingSize() const
{
    if (auto flex = flexFittingSize())
        return *flex;
    return QXFlexHostView::fittingSize();
}

// Holds for a child of the outermost host, or of a host directly inside it, that is either
// anchored and stretched or the sole ordinary child at the origin.
bool MarkupFlexHostView::fillsHostBoundary(const View& child)
{
    auto parent = std::dynamic_pointer_cast<MarkupFlexHostView>(child.superview());
    if (!parent)
        return false;
    auto outermost = outermostMarkupFlexHost(*parent);
    if (parent != outermost && parent->superview() != outermost)
        return false;
    auto& self = const_cast<View&>(child);
    if (isAnchoredAndStretched(self))
        return true;
    size_t others = 0;
    bool counted = false;
    for (const auto& subview : parent->subviews()) {
        // Transition ghosts and stretched overlays do not count as siblings. A ghost asked about
        // itself is skipped as well, so `counted` stays false and it does not fill the host.
        if (dynamic_cast<QXMarkupTransitionGhost*>(subview.get()) || isAnchoredAndStretched(*subview))
            continue;
        if (subview.get() == &child)
            counted = true;
        else
            ++others;
    }
    const CGPoint origin = child.frame().origin;
    return counted && others == 0 && origin.x == 0 && origin.y == 0;
}

std::optional<CGRect> MarkupFlexHostView::boundaryFrame(const View& child)
{
    if (!fillsHostBoundary(child))
        return std::nullopt;
    // The superview exists here, because fillsHostBoundary() has already found it to be a host.
    const CGSize size = child.superview()->bounds().size;
    if (!(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    return CGRectMake(0, 0, size.width, size.height);
}

// Walks to the top and keeps the last host met, the view itself included. For a view in host B
// inside host A this gives A, where enclosingMarkupFlexHost() gives B. None when there is no host
// on the way.
std::shared_ptr<MarkupFlexHostView> outermostMarkupFlexHost(const View& view)
{
    std::shared_ptr<MarkupFlexHostView> outermost;
    for (auto at = const_cast<View&>(view).weak_from_this().lock(); at; at = at->superview()) {
        if (auto host = std::dynamic_pointer_cast<MarkupFlexHostView>(at))
            outermost = host;
    }
    return outermost;
}

std::shared_ptr<MarkupFlexHostView> enclosingMarkupFlexHost(const View& view)
{
    for (auto at = const_cast<View&>(view).weak_from_this().lock(); at; at = at->superview()) {
        if (auto host = std::dynamic_pointer_cast<MarkupFlexHostView>(at))
            return host;
    }
    return nullptr;
}
