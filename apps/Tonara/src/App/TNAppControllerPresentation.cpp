// TNAppController's side of the status item and the main popover: where the item can be seen, where a warp goes,
// hiding the popover and the Vedid Uvazods' manager.
#include "TNAppController.h"

#include "TNQXMainModel.h"

#include "TNStatusItemGeometry.h"

namespace {

// The middle of a button's bottom edge, where a warp starts or ends, and the button.
TNGenieTarget bottomMiddle(CGRect frame, const std::shared_ptr<platform::appkit::View>& button)
{
    return TNGenieTarget {CGRectMake(CGRectGetMidX(frame), CGRectGetMinY(frame), 0, 0), button};
}

} // namespace

std::optional<CGRect> TNAppController::statusButtonFrame() const
{
    if (!m_statusItem || !m_statusItem->isVisible() || isHiddenByBartender(*m_statusItem))
        return std::nullopt;
    return buttonFrameOnScreen(*m_statusItem);
}

std::shared_ptr<platform::appkit::StatusBarButton> TNAppController::mainStatusItemButton() const
{
    if (!statusButtonFrame())
        return nullptr;
    return m_statusItem->button();
}

std::optional<TNGenieTarget> TNAppController::genieTarget(const QXModelBase* source) const
{
    if (source && m_mainPopoverWindow) {
        if (std::optional<TNGenieTarget> row = m_mainPopoverWindow->rowGenieTarget(source))
            return row;
    }
    if (source && m_sourceStatusItems) {
        const std::shared_ptr<platform::appkit::StatusItem> item = m_sourceStatusItems(source);
        if (item && item->isVisible() && !isHiddenByBartender(*item)) {
            if (const std::optional<CGRect> frame = buttonFrameOnScreen(*item); frame && !TNStatusItemFrameIsParkedOffscreen(*frame))
                return bottomMiddle(*frame, item->button());
        }
    }
    if (const std::optional<CGRect> frame = statusButtonFrame())
        return bottomMiddle(*frame, m_statusItem->button());
    return std::nullopt;
}

void TNAppController::hideMainPopoverWithAnimated(bool animated)
{
    (void)mainPopover()->hideIfAllowed(animated);
}

void TNAppController::showQXQuickConfigManager()
{
    TNQXMainModel::sharedForMarkup().manageQuickConfigs();
}
