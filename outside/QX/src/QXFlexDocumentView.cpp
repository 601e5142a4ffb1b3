// QXFlexDocumentView: the length along the fitted axis given, the other measured from the content.
#include "QXFlexDocumentView.h"

#include <cmath>

#include "QXFlexLayout.h"
#include "QXInfo.h"

platform::Result<void> QXFlexDocumentView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // Read first: the host's own set-up lays the children out already.
    m_fitsWidth = info && info->boolForKey("qxFitWidth", false);
    m_fitsHeight = info && info->boolForKey("qxFitHeight", false);
    return QXFlexHostView::vlSetInfo(info);
}

void QXFlexDocumentView::vlLayoutFlexNow()
{
    const auto& layout = vlFlexLayout();
    if (layout->parent() || m_fitting || (!m_fitsWidth && !m_fitsHeight)) {
        QXFlexHostView::vlLayoutFlexNow();
        return;
    }
    CGSize size = bounds().size;
    const bool byWidth = m_fitsWidth;
    if ((byWidth ? size.width : size.height) <= 0)
        return;
    const CGSize measured = layout->measure(byWidth ? CGSizeMake(size.width, QXFlexLayout::kOpen) : CGSizeMake(QXFlexLayout::kOpen, size.height));
    const double needed = byWidth ? measured.height : measured.width;
    if (std::isfinite(needed) && needed >= 0) {
        (byWidth ? size.height : size.width) = needed;
        if (!CGSizeEqualToSize(size, bounds().size)) {
            // The change of size lays the children out in the new bounds.
            m_fitting = true;
            setFrameSize(size);
            m_fitting = false;
            return;
        }
    }
    layout->layoutInBounds(CGRectMake(0, 0, size.width, size.height));
}
