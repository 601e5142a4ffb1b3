// TNQXDeviceNicknameTextField: the window model told of an edit's start, and of its end a turn later.
#include "TNQXDeviceNicknameTextField.h"

#include <mutex>

#include "QXClasses.h"
#include "QXEditableTextFieldInput.h"
#include "QXObjectFromInfo.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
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
    // What was typed becomes the shown device's nickname (none once emptied), however the edit ended but cancelled:
    // the text field itself writes nothing back, and the binding would show the old name again.
    if (movement != platform::appkit::TextMovement::Cancel) {
        const std::shared_ptr<TNQXDevicesWindowModel> model = windowModel();
        const std::shared_ptr<HDXDevice> device = model ? model->visibleDetailDevice() : nullptr;
        const std::optional<std::string> typed = stringValue().empty() ? std::nullopt : std::optional<std::string>(stringValue());
        if (device && nickname(*device) != typed)
            setNickname(*device, typed);
    }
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

void TNQXRegisterDeviceNicknameTextField()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        TNQXRegisterEditableTextFields();
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("TNQXDeviceNicknameTextField", "TNQXEditableTextField");
        QXRegisterInfoClass("TNQXDeviceNicknameTextField", [] { return std::make_shared<TNQXDeviceNicknameTextField>(); });
    });
}
