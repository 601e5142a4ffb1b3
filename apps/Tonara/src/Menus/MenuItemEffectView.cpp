// MenuItemEffectView: the row's selection, its look by system version, and its drawing deferred while hidden.
#include "MenuItemEffectView.h"

#include "platform/QuartzCore/Layer.h"
#include "platform/System/OperatingSystemVersion.h"

namespace {

// Draws the rounded selection behind a menu row and puts off drawing while it is hidden. create()
// adopts the backing layer first, because the corner radius and mask are set on that layer. After
// that updateLayer and viewDidUnhide work through one flag: the first raises it instead of
// drawing, the second turns it into a display request.
bool macOS16OrLater()
{
    return platform::system::OperatingSystemVersion::current().major >= 16;
}

} // namespace

std::shared_ptr<MenuItemEffectView> MenuItemEffectView::create()
{
    auto view = std::make_shared<MenuItemEffectView>();
    view->adoptBackingLayer();
    if (const auto& layer = view->layer()) {
        layer->setCornerRadius(macOS16OrLater() ? 8 : 4);
        layer->setMasksToBounds(true);
    }
    return view;
}

MenuItemEffectView::MenuItemEffectView() : VisualEffectView(CGRectZero)
{
    setState(platform::appkit::VisualEffectState::Active);
    setMaterial(platform::appkit::VisualEffectMaterial::Selection);
    setEmphasized(false);
    setBlendingMode(macOS16OrLater() ? platform::appkit::VisualEffectBlendingMode::WithinWindow
                                     : platform::appkit::VisualEffectBlendingMode::BehindWindow);
}

double MenuItemEffectView::cornerRadius() const
{
    return layer() ? layer()->cornerRadius() : 0;
}

void MenuItemEffectView::viewDidUnhide()
{
    VisualEffectView::viewDidUnhide();
    if (!m_skippedUpdateWhileHidden)
        return;
    // Lowered before the redraw is requested, so several updates skipped in one hidden spell cost
    // one request, and showing the view again without a skipped update costs none.
    m_skippedUpdateWhileHidden = false;
    setNeedsDisplay(true);
}

void MenuItemEffectView::updateLayer()
{
    if (isHidden()) {
        m_skippedUpdateWhileHidden = true;
        return;
    }
    VisualEffectView::updateLayer();
}
