// TNQXDeviceNicknameTextField: the nickname field of the Audio Devices window's detail header, which holds the
// sidebar's order still while the user types.
#pragma once

// Beginning an edit tells the window model bound to the field (its view
// helper's base model) that a nickname is being edited; ending it tells the
// model it is over one turn of the main queue later, unless the field is
// editing again by then or has gone, so a quick re-focus keeps the rows
// still. A field bound to another model changes nothing. Main queue only.

#include "TNQXEditableTextField.h"

class TNQXDevicesWindowModel;

class TNQXDeviceNicknameTextField : public TNQXEditableTextField {
public:
    using TNQXEditableTextField::TNQXEditableTextField;
    std::string className() const override { return "TNQXDeviceNicknameTextField"; }

    bool becomeFirstResponder() override;
    void textDidEndEditing(platform::appkit::TextMovement movement) override;

private:
    std::shared_ptr<TNQXDevicesWindowModel> windowModel();
};

// The class, for the detail header's markup to name; without it the field is made a plain text field.
void TNQXRegisterDeviceNicknameTextField();
