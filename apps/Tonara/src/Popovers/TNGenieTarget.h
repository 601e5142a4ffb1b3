// TNGenieTarget: where on screen a closing popover goes, and the view that receives it.
#pragma once

#include <memory>

#include "platform/AppKit/View.h"
#include "platform/Foundation/Geometry.h"

// A value: the frame in screen coordinates (the visible part of the target
// view, or a point as a rectangle of no size) and the view that receives the
// window, held weakly; it may be none. Two targets are equal when their frames
// are and they name the same living view (or none).
struct TNGenieTarget {
    CGRect frame = CGRectZero;
    std::weak_ptr<platform::appkit::View> view;

    friend bool operator==(const TNGenieTarget& a, const TNGenieTarget& b)
    {
        return CGRectEqualToRect(a.frame, b.frame) && a.view.lock() == b.view.lock();
    }
};
