/*
 * Builds a view from an info on first request, keeps it, and binds its tree to a model that is
 * held weakly. ensureView() fills either m_view or m_failure, and later calls answer from
 * whichever is set; discardView() empties only m_view, and modelDidChange() refreshes what m_view
 * holds at that moment. A popover is reached through its content view, another QXView directly.
 */
#include "QXInfoElement.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelBase.h"
#include "QXPopover.h"
#include "QXView.h"

QXInfoElement::QXInfoElement(std::shared_ptr<QXInfo> info, std::shared_ptr<QXModelBase> model)
    : m_info(std::move(info))
    , m_model(model)
{
}

QXInfoElement::~QXInfoElement() = default;

platform::Result<std::shared_ptr<QXInfoReceiving>> QXInfoElement::ensureView()
{
    if (m_view)
        return m_view;
    if (m_failure)
        return *m_failure;
    if (!m_info) {
        m_failure = platform::Error {"QXInfoElement", 1, "no info to build from"};
        return *m_failure;
    }
    auto made = vlObjectFromInfo(m_info, "QXView");
    if (!made) {
        m_failure = made.error();
        return *m_failure;
    }
    m_view = made.value();
    // The model may be gone by now: the view is then still kept and returned, only not attached.
    auto model = m_model.lock();
    if (auto* popover = dynamic_cast<QXPopover*>(m_view.get())) {
        if (model && popover->qxContentView())
            vlAttachViewsToModel(*popover->qxContentView(), model);
        popover->vlUpdate();
    } else if (auto* view = dynamic_cast<QXView*>(m_view.get()); view && model) {
        vlAttachViewsToModel(*view, model);
    }
    return m_view;
}

void QXInfoElement::discardView()
{
    // Moved out first, so view() already answers null while the tree is being detached.
    auto view = std::move(m_view);
    m_view.reset();
    if (auto* popover = dynamic_cast<QXPopover*>(view.get())) {
        if (popover->qxContentView())
            vlDetachViewsFromModel(*popover->qxContentView());
    } else if (auto* plain = dynamic_cast<QXView*>(view.get())) {
        vlDetachViewsFromModel(*plain);
    }
}

void QXInfoElement::modelDidChange(QXModelBase&)
{
    // With no view both casts give null, and the change is ignored.
    if (auto* popover = dynamic_cast<QXPopover*>(m_view.get())) {
        if (popover->qxContentView())
            popover->qxContentView()->vlHelper().updateChildren();
        popover->vlUpdate();
    } else if (auto* view = dynamic_cast<QXView*>(m_view.get())) {
        view->vlHelper().updateView();
        view->vlHelper().updateChildren();
    }
}
