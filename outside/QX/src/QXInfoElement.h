// QXInfoElement: the element of a tree not built yet: an info and the model it will be bound to, whose view (a window
// or a view) is made on first ask and can be let go of again.
#pragma once

// Main queue only. ensureView() makes what the info names (vlObjectFromInfo),
// binds it to the model (a popover through its content view) and updates it
// once; a failure is kept and answered again without another attempt.
// discardView() detaches the tree from the model and lets the view go; the
// next ensureView() builds afresh. While a view exists, changeObserver() is
// the observer that updates it from the model's changes.
//
//     QXInfoElement element(info, model);
//     auto window = std::dynamic_pointer_cast<QXPopover>(element.ensureView().value_or(nullptr));
//     model->addChangeObserver(*element.changeObserver());

#include <memory>
#include <string>

#include <optional>

#include "platform/Foundation/Result.h"

#include "QXModelObserver.h"
#include "QXObjectFromInfo.h"

class QXInfo;
class QXModelBase;

class QXInfoElement : private QXModelObserver {
public:
    QXInfoElement(std::shared_ptr<QXInfo> info, std::shared_ptr<QXModelBase> model);
    ~QXInfoElement() override;
    QXInfoElement(const QXInfoElement&) = delete;
    QXInfoElement& operator=(const QXInfoElement&) = delete;

    const std::shared_ptr<QXInfo>& info() const { return m_info; }
    std::shared_ptr<QXModelBase> model() const { return m_model.lock(); }
    // The model's base model: the one the tree is bound to.
    std::shared_ptr<QXModelBase> baseModel() const { return model(); }

    // The view made from the info (none while the info builds nothing of its own kind).
    [[nodiscard]] platform::Result<std::shared_ptr<QXInfoReceiving>> ensureView();
    const std::shared_ptr<QXInfoReceiving>& view() const { return m_view; }
    void discardView();

    // What hears the model's changes for the view: updates it.
    QXModelObserver* changeObserver() { return this; }

private:
    void modelDidChange(QXModelBase& model) override;

    std::shared_ptr<QXInfo> m_info;
    std::weak_ptr<QXModelBase> m_model;
    std::shared_ptr<QXInfoReceiving> m_view;
    std::optional<platform::Error> m_failure;
};
