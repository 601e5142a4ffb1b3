// MarkupFlexHostView: the info taken with the patches installed first, and the environment's values and model.
#include "MarkupFlexHostView.h"

#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "AppActivity.h"
#include "QXMenuItemHostingView.h"
#include "QXWindow.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXModelBase.h"
#include "TNQXLayerPainting.h"

namespace {

// Every markup view at or below `root` shows its model afresh and is marked for display.
void updateSubtreeInFull(platform::appkit::View& root)
{
    vlForViewAndSubviews(root, [](platform::appkit::View& view) {
        if (auto* helper = vlHelperMaybe(view)) {
            helper->setForceFullUpdate(true);
            (void)helper->updateView();
        }
        if (auto* markup = dynamic_cast<QXView*>(&view)) {
            (void)markup->vlUpdate();
            markup->vlSetNeedsDisplay();
        }
    });
}

} // namespace

platform::Result<void> MarkupFlexHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    installFreshMotionExchange();
    installLayerRedisplayPatches();
    (void)installPlainViewLayerUpdates();
    auto taken = QXFlexHostView::vlSetInfo(info);
    if (!taken)
        return taken;
    m_markupEnvironmentValues.reset();
    if (const auto* value = info->objectForKey("qxEnvironmentValues")) {
        // A value of another kind counts as none.
        m_markupEnvironmentValues = std::dynamic_pointer_cast<const QXMarkupEnvironmentValues>(value->object());
    }
    applyEnvironmentValues();
    return {};
}

void MarkupFlexHostView::vlDidAttachToModel()
{
    QXFlexHostView::vlDidAttachToModel();
    attachElementToEnvironmentModel();
}

void MarkupFlexHostView::viewDidMoveToWindow()
{
    QXFlexHostView::viewDidMoveToWindow();
    applyEnvironmentValues();
    updateHostWindowKeyObservation();
}

MarkupFlexHostView::~MarkupFlexHostView()
{
    for (const auto& token : m_hostWindowKeyObservers)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(token);
}

platform::runtime::HookSlot<void(platform::appkit::View&, bool)>& MarkupFlexHostView::restyleSubtreeSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<void(platform::appkit::View&, bool)>(
        "restyleSubtree:force:", [](platform::appkit::View& root, bool) { updateSubtreeInFull(root); });
    return slot;
}

void MarkupFlexHostView::updateHostWindowKeyObservation()
{
    auto owner = window();
    auto above = superview();
    const bool styledElsewhere = std::dynamic_pointer_cast<QXWindow>(owner) || (above && vlHelperMaybe(*above));
    auto target = styledElsewhere ? nullptr : owner;
    if (target == m_observedHostWindow.lock())
        return;
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    for (const auto& token : m_hostWindowKeyObservers)
        centre.removeObserver(token);
    m_hostWindowKeyObservers.clear();
    m_observedHostWindow = target;
    if (!target)
        return;
    auto weak = std::weak_ptr<MarkupFlexHostView>(std::static_pointer_cast<MarkupFlexHostView>(shared_from_this()));
    auto restyle = [weak](const platform::observation::Notification&) {
        // The host may be gone before a queued notice arrives.
        if (auto host = weak.lock())
            restyleSubtreeSlot()(*host, false);
    };
    m_hostWindowKeyObservers.push_back(
        centre.addObserver(platform::appkit::kWindowDidBecomeKeyNotification, target.get(), platform::dispatch::Queue::main(), restyle));
    m_hostWindowKeyObservers.push_back(
        centre.addObserver(platform::appkit::kWindowDidResignKeyNotification, target.get(), platform::dispatch::Queue::main(), restyle));
    m_hostWindowKeyObservers.push_back(
        centre.addObserver(TNKeyAppearanceHoldDidChangeNotification, nullptr, platform::dispatch::Queue::main(), restyle));
    if (std::dynamic_pointer_cast<QXMenuItemHostingView>(above)) {
        restyleSubtreeSlot()(*this, false);
        return;
    }
    updateSubtreeInFull(*this);
}

std::shared_ptr<QXModelBase> MarkupFlexHostView::environmentModel() const
{
    std::shared_ptr<QXModelBase> model;
    if (m_markupEnvironmentValues) {
        for (const auto& [type, object] : m_markupEnvironmentValues->values()) {
            if (object)
                model = object;
        }
    }
    return model;
}

void MarkupFlexHostView::applyEnvironmentValues()
{
    if (!m_markupEnvironmentValues)
        return;
    QXAttachEnvironment(*this, m_markupEnvironmentValues->values());
    if (auto* element = vlElement(*this); element && !element->isHelper()) {
        attachElementToEnvironmentModel();
        return;
    }
    if (subviews().empty())
        return;
    auto model = environmentModel();
    if (!model || model == m_markupEnvironmentModel.lock())
        return;
    auto& helper = vlHelper();
    // The subtree shows the model as it is: nothing glides into place.
    helper.setAnimDisabled(true);
    vlAttachViewsToModel(*this, model);
    model->addChangeObserver(helper.changeObserver());
    helper.setAnimDisabled(false);
    m_markupEnvironmentModel = model;
}

void MarkupFlexHostView::attachElementToEnvironmentModel()
{
    auto* element = vlElement(*this);
    if (!element || element->isHelper() || !m_markupEnvironmentValues)
        return;
    auto model = environmentModel();
    if (!model || element->model() == model)
        return;
    element->setModel(model);
    auto before = m_markupEnvironmentModel.lock();
    if (before == model)
        return;
    if (before)
        before->removeObserver(element->changeObserver());
    model->addChangeObserver(element->changeObserver());
    m_markupEnvironmentModel = model;
}

void TNQXRegisterMarkupFlexHostView()
{
    static std::once_flag registered;
    std::call_once(registered, [] { QXRegisterInfoClass("MarkupFlexHostView", [] { return std::make_shared<MarkupFlexHostView>(); }); });
}
