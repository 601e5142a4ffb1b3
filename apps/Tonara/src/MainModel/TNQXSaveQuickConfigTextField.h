// TNQXSaveQuickConfigTextField: the sheet's name field, which takes the keyboard focus once, shortly after it is shown.
#pragma once

// On its first move into a window the field queues one main-queue turn
// (holding itself weakly) that makes it the window's first responder, unless
// the user already clicked into it (the field editor editing it is first
// responder). Later moves never ask again. Main thread.
//
//     TNQXTextField::node({.textKey = "name", .viewClass = QXClass("TNQXSaveQuickConfigTextField")});

#include "TNQXTextField.h"

class TNQXSaveQuickConfigTextField : public TNQXTextField {
public:
    explicit TNQXSaveQuickConfigTextField(CGRect frame = CGRectZero) : TNQXTextField(frame) { }
    std::string className() const override { return "TNQXSaveQuickConfigTextField"; }

    void viewDidMoveToWindow() override;
    bool requestedInitialFocus() const { return m_requestedInitialFocus; }

private:
    void takeInitialFocus();

    bool m_requestedInitialFocus = false;
};

// Binds the class name the sheet's markup uses, once.
void TNQXRegisterSaveQuickConfigTextField();
