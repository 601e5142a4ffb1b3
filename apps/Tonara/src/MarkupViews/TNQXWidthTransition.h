// TNQXWidthTransition: the main popover's animated width change, as far as the markup views see it: the drawings
// and mask contents it holds, and the labels it freezes.
#pragma once

// Main queue only. A stand-in for the main popover's own transition, which
// is built with the popover's views: it holds a container's layer contents
// (the container skips its layer updates meanwhile), a clip mask's contents
// (the mask shows them instead of drawing) and a label's picture (an
// animation "tnWidthHeld" on the label's layer). One transition runs at a
// time.
//
//     auto transition = TNQXWidthTransition::begin();
//     transition->holdContainer(container);
//     ...
//     transition->releaseContainer(container);   // drawn afresh at the next display

#include <functional>
#include <memory>
#include <vector>

namespace platform::appkit {
class Window;
}
namespace platform::quartz {
class Layer;
}
class QXMarkupClipMaskLayer;
class TNQXContainerView;

class TNQXWidthTransition {
public:
    // A transition made the running one.
    static std::shared_ptr<TNQXWidthTransition> begin();
    // The running transition, or none.
    static std::shared_ptr<TNQXWidthTransition> running();
    // The running transition, if this is it, is none afterwards.
    void end();

    void holdContainer(TNQXContainerView& container);
    // Clears the hold and asks the container to display afresh.
    void releaseContainer(TNQXContainerView& container);
    // The mask shows its contents of now until released.
    void holdMask(QXMarkupClipMaskLayer& mask);
    void releaseMask(QXMarkupClipMaskLayer& mask);
    // Freezes the label's picture: the animation "tnWidthHeld" on its layer.
    void holdLabel(const std::shared_ptr<platform::quartz::Layer>& layer);
    bool holdsLabel(const platform::quartz::Layer& layer) const;

    // A label's displayed value changed: the running transition, if any,
    // removes "tnWidthHeld" from its layer and stops holding it, so the label
    // shows its live contents again.
    static void releaseLabel(platform::quartz::Layer& layer);

    // Whether a width change of `window` may animate now, so that views
    // which move with the width leave their move to it. Until the popover's
    // own transition answers, the answer is the one set (no without one);
    // each question is counted.
    static bool canAnimate(const platform::appkit::Window* window);
    using CanAnimateAnswer = std::function<bool(const platform::appkit::Window*)>;
    static void setCanAnimateAnswer(CanAnimateAnswer answer);
    static int canAnimateQuestions();

private:
    std::vector<std::weak_ptr<platform::quartz::Layer>> m_heldLabels;
};
