// TNQXPopoverWidthTransition: the main popover's width change as one motion: the content's layers read before the
// rows change, then, once laid out at the new width, the window resized in one step and every layer carried from
// what it showed to where it is now on the popover's spring; the held drawings, stand-ins and settings undone at
// the end.
#pragma once

// Main queue only. Made by capture (the will-refresh call of the popover's
// controller), run once (the did-refresh call), finished by its own timer
// after the spring's duration (the ended animations stay, everything held is
// undone) or by the next transition's capture (its animations removed too,
// after the new one has read the screen, so that the new one starts from
// what shows). The model values are final throughout: the animations only
// fill backwards, so nothing is wrong if one is removed. Every animation's
// key begins with "tnWidth". Layers marked "tnSkipsWidthTransition", and the
// popover's chrome, are neither read nor animated.
//
//     TNQXPopoverWidthTransition::install();   // at start-up: the views' entry points answer from here
//     auto transition = TNQXPopoverWidthTransition::make(window);
//     ...                                      // rows rebuilt, laid out at the new width
//     transition->run(contentWidth, height);

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"
#include "platform/QuartzCore/Layer.h"

#include "QXInfo.h"
#include "TNQXWidthSpring.h"
#include "TNQXWidthTransition.h"

namespace platform::appkit {
class View;
class Window;
}
namespace platform::quartz {
class ShapeLayer;
}
class QXMarkupClipMaskLayer;
class TNQXContainerView;
class TNQXTransitionLayerTree;

class TNQXPopoverWidthTransition : public TNQXWidthTransition, public std::enable_shared_from_this<TNQXPopoverWidthTransition> {
    struct PassKey { };

public:
    static constexpr const char* kLiveWidthTransitionKey = "TNLiveWidthTransition";
    static constexpr const char* kSkipsKey = "tnSkipsWidthTransition";
    static constexpr double kContentInset = 20;

    struct LayerState {
        std::shared_ptr<platform::quartz::Layer> layer;
        CGPoint position{0, 0};
        CGRect bounds{};
        double opacity = 1;
        bool hidden = false;
        std::optional<platform::graphics::Path> path;
        std::optional<CGRect> maskFrame;
        std::shared_ptr<const platform::graphics::Bitmap> drawing;
        std::optional<platform::foundation::Value> drawnValue;
        std::shared_ptr<const platform::graphics::Bitmap> contents;
        bool ancestorsShown = true;
        bool shown() const { return !hidden && opacity > 0.001; }
    };
    struct DrawingSettings {
        std::shared_ptr<platform::quartz::Layer> layer;
        std::optional<int64_t> placement;
        platform::quartz::ContentsGravity gravity = platform::quartz::ContentsGravity::Resize;
        CGRect center{};
        bool masksToBounds = false;
        std::shared_ptr<TNQXContainerView> heldCard;
        std::shared_ptr<QXMarkupClipMaskLayer> heldMask;
    };

    // The views' entry points answer from the popover's transition from now on.
    static void install();
    // Whether a width change of `window` may animate: the live default off,
    // animations on, Reduce Motion and VoiceOver off, the main popover shown
    // and not running its own show or hide, its content a material container.
    static bool canAnimate(const platform::appkit::Window* window);
    // Read once a process: the width changes of the popover glide live, never through a transition.
    static bool prefersLiveWidthChanges();
    // Finishes the running transition (its animations removed) after reading what shows now.
    static std::shared_ptr<TNQXPopoverWidthTransition> make(const std::shared_ptr<platform::appkit::Window>& window);
    TNQXPopoverWidthTransition(PassKey, const std::shared_ptr<platform::appkit::Window>& window);

    void run(double width, double height) override;
    void finish(bool restoringContent) override;

    // What it read and did, for those who show or check it.
    CGRect startFrame() const { return m_startFrame; }
    CGRect endFrame() const { return m_endFrame; }
    const std::map<const platform::quartz::Layer*, LayerState>& startLayers() const { return m_startLayers; }
    const std::vector<std::shared_ptr<platform::quartz::Layer>>& standIns() const { return m_standIns; }
    const std::vector<std::shared_ptr<platform::quartz::Layer>>& addedMasks() const { return m_addedMasks; }
    const std::vector<std::shared_ptr<platform::quartz::Layer>>& revealed() const { return m_revealed; }
    const std::vector<DrawingSettings>& drawingSettings() const { return m_drawingSettings; }
    const std::optional<QXEdgeInsets>& restMargins() const { return m_restMargins; }
    bool isFinished() const { return m_finished; }
    const TNQXWidthSpring& spring() const { return m_spring; }
    // Told of every animation the transition adds (layer, key, animation), as it adds it.
    using AnimationWatcher = std::function<void(const platform::quartz::Layer&, const std::string&, const platform::quartz::LayerAnimation&)>;
    static void setAnimationWatcher(AnimationWatcher watcher);

protected:
    void releaseHeldLabel(platform::quartz::Layer& layer) override;

private:
    struct WalkInputs;
    using ExclusionSet = std::vector<const platform::quartz::Layer*>;

    void capture();
    ExclusionSet chromeExclusions() const;
    void captureLayer(const TNQXTransitionLayerTree& tree, const std::shared_ptr<platform::quartz::Layer>& layer,
        const ExclusionSet& excluded, bool ancestorsShown, bool drawings);
    std::vector<std::shared_ptr<platform::quartz::ShapeLayer>> chromeShapes() const;
    void placeWindow();
    void settleLayout();

    // The layer walk, over every layer of the content laid out anew.
    void runLayerWalk(double dx);
    void animateLayerTree(const WalkInputs& inputs, const std::shared_ptr<platform::quartz::Layer>& layer, bool topLevel);
    bool animateVanishingView(const WalkInputs& inputs, const std::shared_ptr<platform::quartz::Layer>& layer, const LayerState& state, double dx);
    void animateGeometry(const WalkInputs& inputs, const std::shared_ptr<platform::quartz::Layer>& layer, const LayerState& state, double dx);
    void animateOpacity(const WalkInputs& inputs, const std::shared_ptr<platform::quartz::Layer>& layer, const LayerState& state);
    void animatePath(const WalkInputs& inputs, platform::quartz::Layer& layer, const LayerState& state);
    void animateMask(const WalkInputs& inputs, const std::shared_ptr<platform::quartz::Layer>& layer, const LayerState& state);
    void holdDrawing(const WalkInputs& inputs, const std::shared_ptr<platform::quartz::Layer>& layer, const LayerState& state,
        CGPoint from, CGPoint to, CGRect toBounds);
    std::optional<std::pair<CGRect, CGRect>> slotGeometry(const WalkInputs& inputs, const platform::quartz::Layer& layer,
        const LayerState& state, bool vanishing) const;
    std::optional<CGPoint> siblingDisplacement(const WalkInputs& inputs, const platform::quartz::Layer& layer) const;
    std::optional<std::function<double(double)>> opacityEasing(const WalkInputs& inputs, const platform::quartz::Layer& layer) const;
    void addAnimation(platform::quartz::Layer& layer, const std::shared_ptr<platform::quartz::LayerAnimation>& animation, const std::string& key) const;
    std::shared_ptr<platform::quartz::LayerAnimation> spring(const std::string& keyPath, platform::quartz::AnimationValue from,
        platform::quartz::AnimationValue to) const;
    double backingScale(const platform::quartz::Layer& layer, const platform::appkit::View* view) const;

    std::weak_ptr<platform::appkit::Window> m_window;
    CGRect m_startFrame{};
    std::map<const platform::quartz::Layer*, LayerState> m_startLayers;
    std::vector<std::pair<std::shared_ptr<platform::quartz::ShapeLayer>, platform::graphics::Path>> m_startPaths;
    std::vector<std::shared_ptr<platform::quartz::Layer>> m_revealed;
    std::vector<DrawingSettings> m_drawingSettings;
    std::vector<std::shared_ptr<platform::quartz::Layer>> m_addedMasks;
    std::vector<std::shared_ptr<platform::quartz::Layer>> m_standIns;
    std::map<const platform::quartz::Layer*, std::shared_ptr<platform::quartz::Layer>> m_heldStandIns;
    std::optional<QXEdgeInsets> m_restMargins;
    CGRect m_endFrame{};
    bool m_finished = false;
    TNQXWidthSpring m_spring;
    std::shared_ptr<TNQXWidthTransition> m_previous;
    double m_walkDx = 0;
};
