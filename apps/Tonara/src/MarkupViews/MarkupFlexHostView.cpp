// MarkupFlexHostView: the info taken with the patches installed first, and the environment's values and model.
#include "MarkupFlexHostView.h"

#include <mutex>

#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXModelBase.h"
#include "TNQXLayerPainting.h"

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
