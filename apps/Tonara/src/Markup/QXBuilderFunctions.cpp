// QXBuilderFunctions: the walks up and down the view tree.
#include "QXBuilderFunctions.h"

#include <set>

#include "platform/AppKit/Control.h"
#include "platform/AppKit/ImageView.h"
#include "platform/AppKit/Scroller.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXListItemView.h"
#include "QXView.h"

using platform::appkit::View;

namespace {

// Allocated once and never freed, so the set stays usable even while other static objects are
// being destroyed at exit.
const std::set<std::string>& controlRoles()
{
    static const auto& roles = *new const std::set<std::string>{
        platform::appkit::kAccessibilityButtonRole,
        platform::appkit::kAccessibilityCheckBoxRole,
        platform::appkit::kAccessibilityRadioButtonRole,
        platform::appkit::kAccessibilityPopUpButtonRole,
        platform::appkit::kAccessibilityMenuButtonRole,
        platform::appkit::kAccessibilitySliderRole,
        platform::appkit::kAccessibilityTextFieldRole,
    };
    return roles;
}

} // namespace

bool QXBuilderViewIsAXHidden(View& view)
{
    if (view.isHidden())
        return true;
    // A view may have no helper, and a helper no info; then only isHidden counts. Views above are
    // not looked at, so callers walking down must skip the subtree themselves.
    auto* helper = vlHelperMaybe(view);
    return helper && helper->info() && helper->info()->boolForKey("axIsIgnored", false);
}

bool QXBuilderViewIsAXControl(View& view)
{
    // This has to come before the Control test, since image views and scrollers are controls by
    // class and would otherwise count.
    if (dynamic_cast<platform::appkit::ImageView*>(&view) || dynamic_cast<platform::appkit::Scroller*>(&view))
        return false;
    if (dynamic_cast<platform::appkit::Control*>(&view))
        return true;
    return view.isAccessibilityElement() && controlRoles().count(view.accessibilityRole()) > 0;
}

QXFocusedControlAXAnswering* QXBuilderFocusedControlAXSource(View& view)
{
    // The search starts at the superview, so a host is never its own source. The pointer returned
    // owns nothing and is good only while that host lives.
    for (auto above = view.superview(); above; above = above->superview())
        if (auto* source = dynamic_cast<QXFocusedControlAXAnswering*>(above.get()))
            return source;
    return nullptr;
}

void QXBuilderTakeFocusForClick(View& view)
{
    auto window = view.window();
    if (!window)
        return;
    std::shared_ptr<QXListItemView> row;
    // Stops at the nearest row, so in nested lists the inner row gets the focus and the selection.
    for (auto above = view.superview(); above && !row; above = above->superview())
        row = std::dynamic_pointer_cast<QXListItemView>(above);
    if (!row)
        return;
    std::shared_ptr<platform::appkit::Responder> target;
    // The view comes first, then the row. When neither takes the focus it stays where it is, yet
    // the row is still asked to select itself.
    if (view.canBecomeKeyView())
        target = view.shared_from_this();
    else if (row->acceptsFirstResponder())
        target = row;
    // A target that already has the focus is left alone, which spares it a needless resign. A
    // refused change is ignored and the selection goes ahead.
    if (target && window->firstResponder() != target)
        (void)window->makeFirstResponder(target);
    if (auto* selecting = dynamic_cast<QXControlClickSelecting*>(row.get()))
        selecting->qxSelectForControlClick();
}

bool QXBuilderClickDoesNotMakeKey(View* view)
{
    if (!view)
        return false;
    // Starts at the view itself, and any view on the way up can say yes: a false on a nearer view
    // doesn't cancel a true above it.
    for (auto current = view->shared_from_this(); current; current = current->superview()) {
        auto* markup = dynamic_cast<QXView*>(current.get());
        if (markup && markup->vlInfo() && markup->vlInfo()->boolForKey("tnClickDoesNotMakeKey", false))
            return true;
    }
    return false;
}
