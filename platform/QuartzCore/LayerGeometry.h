// platform::quartz::convertLayerPoint: a point of one layer in the coordinates of another layer of the same tree.
#pragma once

// A point goes up from `from` to the root of its tree, each step through the
// layer's scale and transform about its anchor point, its position, the
// superlayer's flipped geometry and its sublayer transform, then down to `to`
// by the inverse steps.
// Layers of different trees meet at their roots, whose coordinates count as
// one space. Model values, not what animations present. Main queue only.
//
//     CGPoint p = convertLayerPoint(CGPointMake(0, 0), *badge, *window);

#include "platform/Foundation/Geometry.h"

namespace platform::quartz {

class Layer;

// The layer at the top of `layer`'s tree; `layer` itself without a superlayer.
const Layer& rootLayer(const Layer& layer);
// `point` of `layer` in its root's coordinates.
CGPoint convertLayerPointToRoot(CGPoint point, const Layer& layer);
// `point` of the root of `layer`'s tree in `layer`'s coordinates.
CGPoint convertLayerPointFromRoot(CGPoint point, const Layer& layer);
CGPoint convertLayerPoint(CGPoint point, const Layer& from, const Layer& to);

} // namespace platform::quartz
