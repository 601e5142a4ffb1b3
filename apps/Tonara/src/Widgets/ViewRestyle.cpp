// The restyle pass: the walk, the weakly held pending views and the setHidden: hook.
#include "ViewRestyle.h"

#include <algorithm>

#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXElementPrivateStyles.h"
#include "QXInfo.h"
#include "QXView.h"
#include "TNQXTransformedDrawing.h"
#include "platform/AppKit/View.h"

using platform::appkit::View;

namespace {

constexpr const char* kHiddenHookKey = "tn_restyle_setHidden:";
constexpr const char* kFlexHostRestyleKey = "tn_restyle_restyleSubtree:force:";

// Main thread only; never destroyed, as views may be shown while the process exits.
std::vector<std::weak_ptr<View>>& pendingViews()
{
    static auto* views = new std::vector<std::weak_ptr<View>>();
    return *views;
}

bool s_exchanged = false;   // Main thread only.

bool isPending(const View& view)
{
    return std::any_of(pendingViews().begin(), pendingViews().end(), [&](const auto& weak) { return weak.lock().get() == &view; });
}

void addPending(View& view)
{
    auto& views = pendingViews();
    std::erase_if(views, [](const auto& weak) { return weak.expired(); });
    if (!isPending(view))
        views.push_back(view.weak_from_this());
}

// The runtime's update of a markup view from its model; plain views have none.
void vlUpdate(View& view)
{
    if (auto* helper = vlHelperMaybe(view))
        (void)helper->updateView();
}

void vlSetNeedsDisplay(View& view)
{
    if (auto* markup = dynamic_cast<QXView*>(&view))
        markup->vlSetNeedsDisplay(true);
}

// After the platform's own setHidden: ran: a pending view shown is restyled now, forced.
void restyleOnShow(const platform::runtime::HookSlot<void(View&, bool)>::Function& previous, View& view, bool hidden)
{
    previous(view, hidden);
    if (hidden || !isPending(view))
        return;
    std::erase_if(pendingViews(), [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held.get() == &view;
    });
    restyleSubtree(view, true);
}

void installRestyleOnShowOnce()
{
    if (s_exchanged)
        return;
    s_exchanged = true;
    (void)View::setHiddenHook().install(kHiddenHookKey, restyleOnShow);
}

} // namespace

void beginRestyle(View& root)
{
    installRestyleOnShowOnce();
    restyleSubtree(root, false);
}

void installFlexHostRestyle()
{
    // The hosts' and windows' passes leave hidden views waiting too: they must be restyled when shown.
    installRestyleOnShowOnce();
    (void)MarkupFlexHostView::restyleSubtreeSlot().install(
        kFlexHostRestyleKey, [](const auto&, View& view, bool force) { restyleSubtree(view, force); });
}

void restyleSubtree(View& view, bool force)
{
    if (view.isHidden()) {
        addPending(view);
        return;
    }
    vlUpdate(view);
    auto* markup = dynamic_cast<QXView*>(&view);
    const bool changed = updateHelperStyles(markup ? &markup->vlHelper() : nullptr);
    if (force || changed) {
        if (markup && markup->vlInfo() && markup->vlInfo()->hasKey("qxInactiveOpacity"))
            TNQXApplyInactiveOpacity(*markup, *markup->vlInfo());
        vlSetNeedsDisplay(view);
    }
    // FIXME: the layer children of layer-bridge and layer-hosting views come first here, once those views exist.
    // A copy: restyling may add or remove subviews.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        restyleSubtree(*subview, force);
}

void forceFullRestyle(View& view)
{
    if (auto* helper = vlHelperMaybe(view)) {
        helper->forceFullUpdate();
        (void)helper->updateView();
    }
    vlUpdate(view);
    vlSetNeedsDisplay(view);
}

bool updateHelperStyles(QXElement* helper)
{
    auto& updateStyles = QXElementPrivateStyles::updateStyles();
    auto& updatePainters = QXElementPrivateStyles::updatePaintersIfNeeded();
    if (!helper || updateStyles.isMissing() || updatePainters.isMissing())
        return false;
    if (!updateStyles(*helper))
        return false;
    updatePainters(*helper, true);
    return true;
}

std::vector<std::shared_ptr<View>> pendingRestyleViews()
{
    std::vector<std::shared_ptr<View>> views;
    for (const auto& weak : pendingViews()) {
        if (auto view = weak.lock())
            views.push_back(std::move(view));
    }
    return views;
}

bool restyleHiddenHookInstalled()
{
    return View::setHiddenHook().isInstalled(kHiddenHookKey);
}
