// TNContentsSweep: a view's drawing rendered ahead at every distinct value of a sampled path and played as the layer's contents.
#pragma once

// One per animated view, owned by the view or by the driver that animates
// it. begin() takes a path and marks the view for display; the view's next
// drawing pass calls tick() first, which renders one bitmap per run of equal
// pictures (by `key`) and adds them to the view's layer as a discrete
// "contents" animation ("tnContentsSweep"), hiding the view's content
// sublayer for as long ("tnContentsSweepHide"). Later ticks while it runs
// (a new size, a new appearance) render the rest of the path afresh from
// now. Anything that prevents rendering ahead (no window or layer, empty
// bounds, a path without duration, nothing distinct to show, more than
// kMaxFrameBytes of frames, a bitmap that cannot be made) cancels the sweep,
// and the owner draws its model state. Main thread only; the frames are
// rendered synchronously inside tick(), and a drawing pass that rendering
// causes returns at once.
//
//     auto sweep = std::make_unique<TNContentsSweep>(view, key, [&](CGFloat value) { drawThumb(value); });
//     sweep->begin(path);           // from the owner
//     sweep->tick();                // first thing in the view's drawing pass
//     auto shown = sweep->value(CACurrentMediaTime());

#include <functional>
#include <memory>
#include <optional>

#include "platform/Foundation/Value.h"

#include "TNSweepPath.h"

namespace platform::appkit {
class View;
}
namespace platform::quartz {
class Layer;
}

inline constexpr const char* TNContentsSweepKey = "tnContentsSweep";
inline constexpr const char* TNContentsSweepHideKey = "tnContentsSweepHide";

class TNContentsSweep {
public:
    // The visual identity of the drawing at a value: equal keys draw the same picture.
    using Key = std::function<platform::foundation::Value(CGFloat value)>;
    // Draws into the current graphics context as the view draws: from the
    // bounds' top left, y downwards, at the value.
    using Render = std::function<void(CGFloat value)>;

    static constexpr double kMaxFrameBytes = 33'554'432;   // 32 MiB

    // Without a key every sample but the last is a frame of its own.
    TNContentsSweep(std::weak_ptr<platform::appkit::View> view, Key key, Render render);

    // Fewer than two samples, or no duration: cancels.
    void begin(TNSweepPath path);
    void tick();
    void cancel();

    // While fresh the first sample, while running the path's value; none otherwise.
    std::optional<CGFloat> value(double time) const;
    std::optional<CGFloat> velocity(double time) const;

    const std::optional<TNSweepPath>& path() const { return m_path; }
    bool isFresh() const { return m_fresh; }
    bool isRendering() const { return m_rendering; }
    std::shared_ptr<platform::quartz::Layer> animatedLayer() const { return m_animatedLayer.lock(); }
    std::shared_ptr<platform::quartz::Layer> hiddenLayer() const { return m_hiddenLayer.lock(); }

private:
    void install(const TNSweepPath& path, double start);

    std::weak_ptr<platform::appkit::View> m_view;
    std::weak_ptr<platform::quartz::Layer> m_animatedLayer;
    std::weak_ptr<platform::quartz::Layer> m_hiddenLayer;
    Key m_key;
    Render m_render;
    std::optional<TNSweepPath> m_path;
    bool m_fresh = false;
    bool m_rendering = false;
};
