// MWPushButton: a push button drawn as a rounded bezel with its title, the default one (Return) in the accent blue.
#pragma once

#include "platform/AppKit/Button.h"

class MWPushButton : public platform::appkit::Button {
public:
    explicit MWPushButton(CGRect frame) : Button(frame) { }
    static std::shared_ptr<MWPushButton> create(CGRect frame) { return std::make_shared<MWPushButton>(frame); }
    // Dimmed while disabled.
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
};
