// TNQXSourceListView: recycling, the rows built ahead after start-up, the rows kept, the boundary layout.
#include "TNQXSourceListView.h"

#include <cmath>

#include "platform/AppKit/ScrollView.h"

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXListDropSession.h"
#include "QXMotion.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "TNModelSource.h"
#include "TNStartupSettled.h"

using platform::appkit::View;

namespace {

// Decides how the source list keeps and builds its row views. Recycling is turned on with the
// info, while building rows ahead waits until start-up has settled. Rows that are expanded or
// being dragged out of this list keep their views. The boundary layout fits the visible rows to
// the scroll view's content width, using the target frame of a row in motion.
std::shared_ptr<QXModelBase> boundModel(View& row)
{
    QXElement* helper = vlHelperMaybe(row);
    return helper ? helper->model() : nullptr;
}

} // namespace

void TNQXSourceListView::registerClass()
{
    // Replaces the plain list the lists area stands in with, whichever registers first.
    QXRegisterInfoClass("TNQXSourceListView", [] { return std::make_shared<TNQXSourceListView>(); });
}

platform::Result<void> TNQXSourceListView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = TNQXListView::vlSetInfo(info);
    setRecyclesRowViews(true);
    if (TNStartupSettled::hasSettled()) {
        setPrewarmRowCount(kPrewarmRowCount);
        return taken;
    }
    std::weak_ptr<TNQXSourceListView> weak = std::static_pointer_cast<TNQXSourceListView>(shared_from_this());
    TNStartupSettled::whenSettled([weak] {
        // vlSetInfo may run several times before start-up settles, each time asking for a
        // callback. A count that is no longer zero means the prewarming has been set up already.
        if (auto list = weak.lock(); list && list->prewarmRowCount() == 0)
            list->prewarmNowSettled();
    });
    return taken;
}

void TNQXSourceListView::prewarmNowSettled()
{
    // Set before the rows are placed, so that the pass below already works with the new count.
    setPrewarmRowCount(kPrewarmRowCount);
    // A pass asked for while rows are being placed only marks itself pending; placeRows() says so.
    placeRows(false);
}

bool TNQXSourceListView::shouldPreserveRowView(View& row, const Item& item)
{
    if (TNQXListView::shouldPreserveRowView(row, item))
        return true;
    // A given item wins over the model the row is bound to; without one, the row's current model
    // decides.
    std::shared_ptr<QXModelBase> bound = item ? item : boundModel(row);
    if (auto source = std::dynamic_pointer_cast<TNModelSource>(bound); source && source->isExpanded())
        return true;
    const QXListDropSession& drag = QXListDropSession::shared();
    // Only a drag that began in this very list holds rows here, and a row without a model cannot
    // match a moving object.
    if (drag.localSourceList().get() != this || !bound)
        return false;
    for (const auto& moving : drag.movingObjects()) {
        // Compares identity, so an equal but separate object does not keep the row.
        if (moving == bound)
            return true;
    }
    return false;
}

void TNQXSourceListView::synchronizeBoundaryLayout()
{
    const std::shared_ptr<platform::appkit::ScrollView> scroll = enclosingScrollView();
    if (!scroll)
        return;
    // Done before the width is read, so that the content view's bounds reflect the scroll view's
    // current arrangement.
    scroll->tile();
    const CGFloat width = scroll->contentView()->bounds().size.width;
    // Written as a negation so that a NaN width is turned away along with zero and negative ones.
    if (!(width > 0))
        return;
    if (std::abs(frame().size.width - width) > 0.001)
        setFrameSize(CGSizeMake(width, frame().size.height));
    for (const auto& subview : subviews()) {
        if (subview->isHidden())
            continue;
        QXElement* helper = vlHelperMaybe(*subview);
        QXMotion* motion = helper ? helper->motionIfExists() : nullptr;
        // A moving row is measured by where it is heading; its current frame would fix a halfway
        // position or height into the layout.
        const CGRect reference = motion && motion->moving() ? motion->targetFrame() : subview->frame();
        // Only the left edge and the width are imposed: a row at y 120, 44 high, in a width of 300
        // becomes (0, 120, 300, 44).
        const CGRect placed = CGRectMake(0, reference.origin.y, width, reference.size.height);
        auto* markup = dynamic_cast<QXView*>(subview.get());
        if (markup && markup->vlFlexLayout()) {
            markup->vlFlexLayout()->layoutInBounds(placed);
            subview->layoutSubtreeIfNeeded();
        } else {
            QXHelper::applyFrame(placed, *subview, false);
        }
    }
}
