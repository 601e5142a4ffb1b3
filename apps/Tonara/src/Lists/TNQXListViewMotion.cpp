// TNQXListView: the motion of an item change: the reveal clipper, removal ghosts, rows taken back while they leave,
// and the list's own height following its content.
#include "TNQXListView.h"

#include <cmath>

#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXElementFaceModels.h"
#include "QXMarkupTransition.h"
#include "QXMarkupTransitionGhost.h"
#include "QXModelBase.h"
#include "QXMotion.h"
#include "RowRevealClipper.h"
#include "TNQXListServices.h"

using platform::appkit::View;

RowRevealClipper& TNQXListView::revealClipper()
{
    if (!m_revealClipper)
        m_revealClipper = RowRevealClipper::create(std::static_pointer_cast<TNQXListView>(shared_from_this()));
    return *m_revealClipper;
}

std::shared_ptr<View> TNQXListView::nextRowBelowByIndex(View& row, const std::set<const View*>& excluded) const
{
    auto* helper = vlHelperMaybe(row);
    auto index = helper && helper->model() ? indexForKey(rowKey(helper->model())) : std::nullopt;
    if (!index)
        return nullptr;
    std::shared_ptr<View> below;
    size_t belowIndex = 0;
    for (const auto& [key, view] : m_viewMap) {
        if (view.get() == &row || view->isHidden() || excluded.contains(view.get()))
            continue;
        auto other = indexForKey(key);
        if (other && *other > *index && (!below || *other < belowIndex)) {
            below = view;
            belowIndex = *other;
        }
    }
    return below;
}

std::vector<std::shared_ptr<QXMarkupTransitionGhost>> TNQXListView::makeExitGhosts(const Keys& kept)
{
    std::vector<std::shared_ptr<QXMarkupTransitionGhost>> ghosts;
    if (!m_exitingUIDs)
        return ghosts;
    for (const auto& key : *m_exitingUIDs) {
        if (kept.contains(key))
            continue;
        auto view = rowViewForKey(key);
        if (!view || view->superview().get() != this)
            continue;
        auto transition = QXMarkupTransition::lookup(*view);
        if (!transition)
            continue;
        auto ghost = QXMarkupTransition::makeGhost(*view, *transition, *this);
        if (!ghost)
            continue;
        // The ghost shows the row as it stands; the row itself leaves whole, for the pool.
        if (auto insertion = QXMarkupTransition::runningInsertion(*view))
            insertion->finish();
        ghosts.push_back(std::move(ghost));
    }
    return ghosts;
}

void TNQXListView::installExitGhosts(const std::vector<std::shared_ptr<QXMarkupTransitionGhost>>& made,
    const std::vector<std::shared_ptr<QXMarkupTransitionGhost>>& running)
{
    QXMarkupTransition::readdGhosts(running, *this, platform::appkit::WindowOrderingMode::Below);
    for (const auto& ghost : made)
        QXMarkupTransition::placeGhost(*this, platform::appkit::WindowOrderingMode::Below, nullptr, ghost);
}

std::shared_ptr<View> TNQXListView::reclaimExitingRow(const Item& item, const Key& key)
{
    if (!m_revealClipper)
        return nullptr;
    auto view = m_revealClipper->exitingViewWhere([&](View& row) {
        auto* helper = vlHelperMaybe(row);
        return helper && helper->model() && rowKey(helper->model()) == key;
    });
    auto* markup = dynamic_cast<QXView*>(view.get());
    if (!markup)
        return view;
    auto& helper = markup->vlHelper();
    if (helper.model() == item)
        return view;
    // Another model under the same key: the row shows the new one from now on.
    if (helper.baseModel())
        helper.baseModel()->removeObserver(helper.changeObserver());
    vlAttachViewsToModel(*markup, item);
    if (auto* element = vlElement(*markup); element && QXElementRefreshFaceModels(*element))
        element->updateView();
    if (helper.baseModel())
        helper.baseModel()->addChangeObserver(helper.changeObserver());
    rebindNestedLists(*markup);
    if (window()) {
        vlForViewAndSubviews(*markup, [](View& each) {
            if (auto* element = vlHelperMaybe(each))
                element->setForceFullUpdate(true);
        });
        markup->vlUpdate();
    }
    return view;
}

void TNQXListView::applyListFrame()
{
    const CGRect current = frame();
    const bool shrinks = current.size.height > m_totalHeight;
    auto& helper = vlHelper();
    if (shrinks) {
        auto& motion = helper.motion();
        // A list its markup never placed has a motion with no place yet, which would jump: it glides from where it shows.
        if (motion.fresh())
            motion.seedFrame(current);
        const QXSpring spring = listSpring();
        auto& services = TNQXListServices::shared();
        services.applySpring(motion, spring);
        if (services.shiftAloneHeld())
            services.stampSpring(motion, spring);
    }
    // New rows have room at once; the room of rows that left closes by a glide.
    helper.applyFrame(CGRectMake(current.origin.x, current.origin.y, current.size.width, m_totalHeight), shrinks);
}
