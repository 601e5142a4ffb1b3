// setAlphaValueCancellingGlide: a view's opacity set at once, any fade its markup motion runs on the way settled there.
#pragma once

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}

// Main queue. Sets the view's alphaValue when it differs; when the view's
// element has a motion that has been placed (not fresh), the motion's
// opacity channel jumps to `alpha` and finishes, so that no glide later
// overwrites it. True when alphaValue differed: the caller redraws then.
bool setAlphaValueCancellingGlide(platform::appkit::View& view, CGFloat alpha);
