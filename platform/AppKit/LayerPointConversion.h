// platform::appkit::convertPointBetweenLayers: a point of one layer in another's coordinates, across the layers of
// different views.
#pragma once

// Each view here is backed by a layer tree of its own, where the platform
// joins them into one; so a point leaves its layer's tree at the root, and
// when that root is a view's own layer it goes on through the view into the
// window's coordinates and from there, through the other view, into the
// other tree. A root that no view draws counts as sharing its coordinates
// with the other root. Main thread.
//
//     CGPoint p = convertPointBetweenLayers(CGPointMake(0, 0), *outline, *underlay->layer());

#include "platform/Foundation/Geometry.h"

namespace platform::quartz {
class Layer;
}

namespace platform::appkit {

CGPoint convertPointBetweenLayers(CGPoint point, const quartz::Layer& from, const quartz::Layer& to);

} // namespace platform::appkit
