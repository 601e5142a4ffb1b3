// StatusButtonAlternateMenu: the status item's right-click menu: a control panel (the system output's volume and
// device, the output and input devices, the Vedid Uvazods) above the application's main menu.
#pragma once

// Built afresh each time from the current system output, the output groups,
// the system selections and the Vedid Uvazods; while the interface is locked
// only the main menu is shown. When the current output is an output group's
// device, the group stands for it (with its members) and the device is left
// out of the list below. Return or Space on the volume row toggle the
// output's mute, a mute waiting for the VoiceOver confirmation when the
// controller has a rejection text; a change is spoken ("Output muted",
// "Output unmuted") at medium priority 0.1 s later. The device lists rebuild
// the menu, coalesced, when devices, receivers or Bluetooth change. Main
// thread.
//
//     interaction->setAlternateMenu([] { return statusItemMenu([] { return StatusButtonAlternateMenu().view(); }); });

#include <memory>

#include "MenuView.h"
#include "platform/AppKit/Event.h"

class HDXDevice;
class TNOutputGroup;

class StatusButtonAlternateMenu : public MenuComponent<StatusButtonAlternateMenu> {
public:
    static constexpr double kVolumeRowWidth = 250;
    static constexpr double kVolumeRowHeight = 22;
    static constexpr int kMuteEchoPriority = 50;
    static constexpr double kMuteEchoDelay = 0.1;

    AnyMenuView body() const override;

    // The control panel alone.
    static AnyMenuView controlPanel();
    // The first output group whose device is `output`, searched under the list's lock.
    static std::shared_ptr<TNOutputGroup> groupOfOutput(const std::shared_ptr<HDXDevice>& output);
    // The volume row's key handling: whether the event was taken.
    static bool handleVolumeRowEvent(const platform::appkit::Event& event);
};

// The status item's alternate menu from now on, the control panel above the application menu; and the application
// menu as the main popover's options menu.
void installApplicationMenus();
