// QXEditableTextFieldPreviewModel: the two keys of the preview model.
#include "QXEditableTextFieldPreviewModel.h"

using platform::observation::AnyValue;

std::shared_ptr<QXEditableTextFieldPreviewModel> QXEditableTextFieldPreviewModel::create()
{
    return std::make_shared<QXEditableTextFieldPreviewModel>(PassKey());
}

QXEditableTextFieldPreviewModel::QXEditableTextFieldPreviewModel(PassKey)
{
    setRegisteringClass("QXEditableTextFieldPreviewModel");
    // The boxes tell the model of each change, so the keys announce nothing themselves.
    registerKey(
        "name", [this] { return AnyValue(name()); },
        [this](const AnyValue& value) {
            const auto* text = value.get<std::string>();
            if (text)
                setName(*text);
            return text != nullptr;
        },
        false);
    registerKey(
        "editing", [this] { return AnyValue(editing()); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setEditing(*flag);
            return flag != nullptr;
        },
        false);
}
