// QXEditableTextFieldPreviewModel: the smallest model an editable name field binds to: a name and an editing flag.
#pragma once

// Main queue only. Both properties are readable and writable by key ("name",
// "editing"); a write that changes a value tells the model's observers
// (modelChanged), so the field shown over it follows.
//
//     auto model = QXEditableTextFieldPreviewModel::create();
//     model->setValueForKey(platform::observation::AnyValue(true), "editing");   // the field edits

#include <memory>
#include <string>

#include "QXModelBase.h"
#include "QXModelUpdating.h"

class QXEditableTextFieldPreviewModel : public QXModelBase {
    struct PassKey { };

public:
    static std::shared_ptr<QXEditableTextFieldPreviewModel> create();
    explicit QXEditableTextFieldPreviewModel(PassKey);
    std::string className() const override { return "QXEditableTextFieldPreviewModel"; }

    std::string name() const { return m_name.get(); }
    void setName(std::string name) { m_name.set(std::move(name), *this); }
    bool editing() const { return m_editing.get(); }
    void setEditing(bool editing) { m_editing.set(editing, *this); }

private:
    QXModelUpdating<std::string> m_name{"Preview name"};
    QXModelUpdating<bool> m_editing{false};
};
