/*
 * Connects a popover anchor in markup to the controller its model holds. vlSetInfo keeps the key
 * path; updates, window moves and hide or unhide events then run syncAnchorRegistration, which
 * looks the controller up again and moves the registration if the answer changed. The controller
 * is held weakly, so an anchor does not keep it alive. Each update also compares the model's
 * selection with the last one seen and may ask the controller to show its pinned popover.
 */
#include "QXMarkupPopoverAnchorView.h"

#include <mutex>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupPopoverController.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"

QXMarkupPopoverAnchorView::QXMarkupPopoverAnchorView(CGRect frame) : QXDrawView(frame) { }

QXMarkupPopoverAnchorView::~QXMarkupPopoverAnchorView() = default;

void QXMarkupPopoverAnchorView::registerInfoClass()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("QXMarkupPopoverAnchorView", "QXDrawView");
        QXRegisterInfoClass("QXMarkupPopoverAnchorView", [] { return std::make_shared<QXMarkupPopoverAnchorView>(); });
    });
}

platform::Result<void> QXMarkupPopoverAnchorView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // If the base class refuses the info, the old key stays in place.
    if (auto taken = QXDrawView::vlSetInfo(info); !taken)
        return taken;
    const platform::foundation::Value* key = info ? info->objectForKey(kControllerKeyInfoKey) : nullptr;
    const std::string* text = key ? key->string() : nullptr;
    // A missing or non-text entry clears the key, so the next sync resolves to null and
    // unregisters the view.
    m_controllerKey = text ? std::optional<std::string>(*text) : std::nullopt;
    return {};
}

bool QXMarkupPopoverAnchorView::vlUpdateCustom()
{
    // Registration comes first because noteSelectionForLookAt uses the m_controller it stores.
    syncAnchorRegistration();
    noteSelectionForLookAt();
    return QXDrawView::vlUpdateCustom();
}

void QXMarkupPopoverAnchorView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    syncAnchorRegistration();
}

void QXMarkupPopoverAnchorView::viewDidHide()
{
    QXDrawView::viewDidHide();
    syncAnchorRegistration();
}

void QXMarkupPopoverAnchorView::viewDidUnhide()
{
    QXDrawView::viewDidUnhide();
    syncAnchorRegistration();
}

std::shared_ptr<QXMarkupPopoverController> QXMarkupPopoverAnchorView::resolveController() const
{
    if (!m_controllerKey || !window())
        return nullptr;
    QXElement* helper = vlHelperMaybe(const_cast<QXMarkupPopoverAnchorView&>(*this));
    const std::shared_ptr<QXModelBase> model = helper ? helper->model() : nullptr;
    if (!model)
        return nullptr;
    const platform::observation::AnyValue value = model->valueForKeyPath(*m_controllerKey);
    const auto* controller = value.get<std::shared_ptr<QXMarkupPopoverController>>();
    return controller ? *controller : nullptr;
}

void QXMarkupPopoverAnchorView::syncAnchorRegistration()
{
    const std::shared_ptr<QXMarkupPopoverController> resolved = resolveController();
    const bool visible = !isHiddenOrHasHiddenAncestor();
    auto self = std::static_pointer_cast<View>(shared_from_this());
    if (m_registered) {
        const std::shared_ptr<QXMarkupPopoverController> old = m_controller.lock();
        // The same living controller and a visible view leave nothing to do, so repeated updates
        // stay cheap.
        if (old == resolved && visible && old)
            return;
        // The old controller is told before the new one is stored, so the view is not registered
        // with two at once.
        if (old)
            old->anchorDidDisappear(self);
        m_registered = false;
    }
    m_controller = resolved;
    if (resolved && visible) {
        // Set before the call, so a sync nested inside anchorDidAppear finds the view registered.
        m_registered = true;
        resolved->anchorDidAppear(self);
    }
}

void QXMarkupPopoverAnchorView::noteSelectionForLookAt()
{
    QXElement* helper = vlHelperMaybe(*this);
    const std::shared_ptr<QXModelBase> model = helper ? helper->model() : nullptr;
    if (!model || !model->isSelected()) {
        m_modelWasSelected = false;
        return;
    }
    // Only a step from a known false to true goes on; an unknown state (the first update) or an
    // already selected model is just recorded.
    if (!m_modelWasSelected || *m_modelWasSelected || !QXMarkupPopoverController::selectionLooksAtPinnedPopover()) {
        m_modelWasSelected = true;
        return;
    }
    if (auto controller = m_controller.lock())
        controller->lookAtIfPinned();
    m_modelWasSelected = true;
}
