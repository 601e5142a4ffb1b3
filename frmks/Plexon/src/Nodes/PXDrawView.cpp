// PXDrawView: redrawn on arriving in a window; styles from the window first.
#include "PXDrawView.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXWindow.h"

void PXDrawView::registerInfoClass()
{
    QXRegisterInfoClass("PXDrawView", [] { return std::make_shared<PXDrawView>(); });
}

void PXDrawView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // The base class runs first, then the view is updated, so that it picks up the styles of the
    // window it has just entered.
    vlHelper().updateView();
}

std::vector<std::string> PXDrawView::vlParentStyles() const
{
    // An empty list counts as no answer, so a QXWindow without styles still passes the question on
    // to the markup parent.
    if (const auto* runtimeWindow = dynamic_cast<const QXWindow*>(window().get())) {
        if (auto styles = runtimeWindow->windowStyles(); !styles.empty())
            return styles;
    }
    if (const auto parent = vlParent()) {
        if (auto styles = parent->vlParentStyles(); !styles.empty())
            return styles;
    }
    return QXInfo::appearanceStyles();
}
