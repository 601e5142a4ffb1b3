// TNQXDeviceNicknameTextField: the window model told of an edit's start, and of its end a turn later.
#include "TNQXDeviceNicknameTextField.h"

#include "QXElement.h"
#include "TNQXDevicesWindowModel.h"
#include "platform/Dispatch/Queue.h"

bool TNQXDeviceNicknameTextField::becomeFirstResponder()
{
    const bool became = TNQXEditableTextField::becomeFirstResponder();
    if (became) {
        if (auto model = windowModel())
            model->setNicknameEditing(true);
    }
    return became;
}

void TNQXDeviceNicknameTextField::textDidEndEditing(platform::appkit::TextMovement movement)
{
    TNQXEditableTextField::textDidEndEditing(movement);
    std::weak_ptr<TNQXDeviceNicknameTextField> weak = std::static_pointer_cast<TNQXDeviceNicknameTextField>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        auto field = weak.lock();
        if (!field || field->isEditing())
            return;
        if (auto model = field->windowModel())
            model->setNicknameEditing(false);
    });
}

std::shared_ptr<TNQXDevicesWindowModel> TNQXDeviceNicknameTextField::windowModel()
{
    return std::dynamic_pointer_cast<TNQXDevicesWindowModel>(vlHelper().baseModel());
}
