// TNQXWidthTransition: the main popover's animated width change, as far as the views below the popover see it: the
// running transition, whether a width change may animate, the drawings, mask contents and labels it holds, and the
// calls of labels and lists that it answers.
#pragma once

// Main queue only. The popover's own transition (a subclass, built with the
// popover's views above this layer) installs itself here at start-up; until
// it does, no width change animates and no transition is captured. One
// transition runs at a time. What it holds: a container's layer contents
// (the container skips its layer updates meanwhile), a clip mask's contents
// (the mask shows them instead of drawing) and a label's picture (the
// animation "tnWidthHeld" on the label's layer keeps the live label
// invisible while a stand-in shows its old drawing).
//
//     TNQXWidthTransition::install({.canAnimate = gate, .capture = capture});
//     if (TNQXWidthTransition::canAnimate(window.get())) ...
//     TNQXWidthTransition::releaseLabel(*label->layer());   // its value changed

#include <functional>
#include <memory>
#include <vector>

namespace platform::appkit {
class View;
class Window;
}
namespace platform::quartz {
class Layer;
class BasicAnimation;
}
class QXMarkupClipMaskLayer;
class TNQXContainerView;

class TNQXWidthTransition {
public:
    static constexpr const char* kHeldAnimationKey = "tnWidthHeld";

    struct Installation {
        // Whether a width change of the window may animate now; side-effect free.
        std::function<bool(const platform::appkit::Window*)> canAnimate;
        // A transition that has read the window's content as it shows now, ready to run after the change.
        std::function<std::shared_ptr<TNQXWidthTransition>(const std::shared_ptr<platform::appkit::Window>&)> capture;
    };
    // Replaces what was installed; an empty member answers no (none).
    static void install(Installation installation);
    static bool canAnimate(const platform::appkit::Window* window);
    static std::shared_ptr<TNQXWidthTransition> capture(const std::shared_ptr<platform::appkit::Window>& window);

    virtual ~TNQXWidthTransition() = default;

    // The running transition, or none.
    static std::shared_ptr<TNQXWidthTransition> running();
    static void setRunning(std::shared_ptr<TNQXWidthTransition> transition);
    // The running transition, if this is it, is none afterwards.
    void end();

    // Resizes the window to fit content of this size and animates the content there.
    virtual void run(double /*width*/, double /*height*/) { }
    // Ends the transition: the held drawings, stand-ins and settings undone,
    // and with `restoringContent` its animations removed too. Once.
    virtual void finish(bool /*restoringContent*/) { end(); }

    void holdContainer(TNQXContainerView& container);
    // Clears the hold and asks the container to display afresh.
    void releaseContainer(TNQXContainerView& container);
    // The mask shows its contents of now until released.
    void holdMask(QXMarkupClipMaskLayer& mask);
    void releaseMask(QXMarkupClipMaskLayer& mask);
    // Keeps the label's layer invisible: the animation "tnWidthHeld" on it.
    void holdLabel(const std::shared_ptr<platform::quartz::Layer>& layer);
    bool holdsLabel(const platform::quartz::Layer& layer) const;
    // An opacity of 0 for as long as anything lasts, filling backwards.
    static std::shared_ptr<platform::quartz::BasicAnimation> heldAnimation();

    // A label's displayed value changed: the running transition, if it holds
    // the label, removes "tnWidthHeld" from its layer and drops what stood in
    // for it, so the label shows its new value at once.
    static void releaseLabel(platform::quartz::Layer& layer);
    // A list scrolled: the running transition, if any, stops animating the
    // list's vertical movement, so that it does not fight the scroll.
    static void dropVerticalAnimations(platform::appkit::View& list);

protected:
    virtual void releaseHeldLabel(platform::quartz::Layer& layer);
    virtual void dropVerticalAnimationsIn(platform::appkit::View& list);
    const std::vector<std::weak_ptr<platform::quartz::Layer>>& heldLabels() const { return m_heldLabels; }
    void forgetHeldLabels() { m_heldLabels.clear(); }

private:
    std::vector<std::weak_ptr<platform::quartz::Layer>> m_heldLabels;
};
