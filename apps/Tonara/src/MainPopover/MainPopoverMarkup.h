// MainPopoverMarkup: the view classes the popover's shared cells name that this area makes, registered in one
// call.
#pragma once

// The column titles' layout view, and the volume slider view, which is the
// typed-entry slider until the source rows give it the boost range and its
// fade. Once per process, on the main thread; the application's start-up
// (TNInstallApplicationMarkup) calls it.

#include "TNQXSlider.h"

class TNQXVolumeSliderView : public TNQXSlider {
public:
    explicit TNQXVolumeSliderView(CGRect frame = CGRectZero)
        : TNQXSlider(frame)
    {
    }
    std::string className() const override { return "TNQXVolumeSliderView"; }
};

void TNQXRegisterMainPopoverMarkup();
