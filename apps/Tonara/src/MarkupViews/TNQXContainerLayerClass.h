// TNQXContainerLayerClass: the run-time subclass a container's backing layer is given, which drops redisplays that
// would draw identical contents while a visible-rectangle change runs, and the flag that marks such a change.
#pragma once

// Main queue only. The subclass of a layer class is named
// "TNQXContainerLayer_" and the class's name, made once per layer class and
// registered; its "setNeedsDisplay", "setNeedsDisplayInRect:" and "display"
// call the layer class's own unless they drop the call. Outside a
// visible-rectangle change every request passes, since the container is
// marked pending first; while one runs, a container whose painters and size
// are unchanged is not redisplayed. A display of a container without back or
// fore painter empties the contents and goes no further.
//
//     if (auto runtimeClass = containerLayerClass(QXClass(layer->className())))
//         layer->setRuntimeClass(runtimeClass);

#include <memory>

namespace platform::quartz {
struct LayerRuntimeClass;
}
namespace platform::runtime {
class RuntimeClass;
}

// The container subclass of `layerClass`, cached per class; none when the
// class lacks one of the three members or the class cannot be made (then
// nothing is cached, and the layer keeps its own class).
std::shared_ptr<const platform::quartz::LayerRuntimeClass> containerLayerClass(
    const std::shared_ptr<platform::runtime::RuntimeClass>& layerClass);

// The flex host's visible-rectangle flag: true only while the layer system's
// visible-rectangle-changed callback of a layer runs (set by the flex host's
// layer redisplay patch). False by default.
bool markupVisibleRectChangeInProgress();
void setMarkupVisibleRectChangeInProgress(bool inProgress);
