// TNQXPopoverWidthTransition: the gate, the capture of what shows, the run that resizes the window and adds the
// animations, and the finish that undoes what was held.
#include "TNQXPopoverWidthTransition.h"

#include <chrono>
#include <cmath>

#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/LayerSnapshot.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/Transaction.h"

#include "MWVoiceOver.h"
#include "MarkupAnimationTempo.h"
#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXMotion.h"
#include "QXLabelView.h"
#include "QXMarkupClipMaskLayer.h"
#include "QXPopover.h"
#include "QXView.h"
#include "TNAnimationStatus.h"
#include "TNQXContainerView.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXMaterialContainerView.h"
#include "TNQXMaterialView.h"
#include "TNQXTransitionLayerTree.h"
#include "TNQXWidthProgress.h"
#include "WindowMode.h"

using platform::appkit::View;
using platform::appkit::Window;
using platform::quartz::Layer;
using platform::quartz::ShapeLayer;

namespace {

// chromeExclusions and chromeShapes both go through this pair of names: the named views are kept
// out of the general layer capture, and their outlines are animated as paths instead.
constexpr const char* kPopoverBackgroundName = "popoverBackground";
constexpr const char* kPopoverForegroundName = "popoverForeground";
// Upper bound for the loop in settleLayout: a layout pass can resize the window, which calls for
// another pass. The loop ends earlier once the frame holds still.
constexpr int kSettlingPasses = 4;

TNQXPopoverWidthTransition::AnimationWatcher& widthAnimationWatcher()
{
    static auto* watcher = new TNQXPopoverWidthTransition::AnimationWatcher;   // Main queue only; never destroyed.
    return *watcher;
}

std::shared_ptr<View> namedChromeView(const View& content, const char* name)
{
    // A content view that is itself markup is searched by name first. After that only direct
    // subviews are compared, so a named view deeper inside a plain view is not found.
    if (auto* markup = dynamic_cast<QXView*>(const_cast<View*>(&content)))
        if (auto named = vlSubviewWithName(*markup, name))
            return named;
    for (const auto& subview : content.subviews()) {
        if (auto* markup = dynamic_cast<QXView*>(subview.get()); markup && markup->vlName() == name)
            return subview;
    }
    return nullptr;
}

void collectLayerIdentities(const Layer& layer, std::vector<const Layer*>& into)
{
    // The addresses serve for comparison only. Masks are collected too, because captureLayer
    // descends into masks as well as sublayers.
    into.push_back(&layer);
    for (const auto& sublayer : layer.sublayers())
        collectLayerIdentities(*sublayer, into);
    if (const auto& mask = layer.mask())
        collectLayerIdentities(*mask, into);
}

bool skipsWidthTransition(const Layer& layer)
{
    // A layer without the key is not skipped. Setting it on a layer leaves out everything below as
    // well, since captureLayer returns before visiting the children.
    const auto value = layer.valueForKey(TNQXPopoverWidthTransition::kSkipsKey);
    return value && value->boolValue().value_or(false);
}

void removeWidthAnimations(Layer& layer)
{
    for (const auto& key : layer.animationKeys()) {
        // A search pinned to position 0 is a prefix test: "tnWidthPath" is removed, "contents"
        // stays.
        if (key.rfind("tnWidth", 0) == 0)
            layer.removeAnimationForKey(key);
    }
    for (const auto& sublayer : layer.sublayers())
        removeWidthAnimations(*sublayer);
    if (const auto& mask = layer.mask())
        removeWidthAnimations(*mask);
}

// Starts again from each view's layer, so a subview's layer is reached even where it does not hang
// below its parent view's layer. A layer met twice has nothing left to remove the second time.
void removeWidthAnimationsInViews(View& view)
{
    if (const auto& layer = view.layer())
        removeWidthAnimations(*layer);
    for (const auto& subview : view.subviews())
        removeWidthAnimationsInViews(*subview);
}

// Other windows have no payload; capture then works with a payload width of 0.
std::shared_ptr<View> payloadOf(const Window& window)
{
    if (auto* popover = dynamic_cast<const QXPopover*>(&window))
        return popover->payloadView();
    return nullptr;
}

// Views that follow a moving boundary take the new one, depth first; their markup below lays out afresh.
void synchronizeBoundaryFollowers(View& view)
{
    if (view.isHidden())
        return;
    if (auto* follower = dynamic_cast<MarkupBoundaryLayoutSynchronizing*>(&view)) {
        follower->synchronizeBoundaryLayout();
        for (const auto& subview : view.subviews()) {
            // Marking is what makes the later layOutDirtyFlexLayouts pick these layouts up, since
            // it touches only those that report needing layout.
            if (auto* markup = dynamic_cast<QXView*>(subview.get()); markup && !subview->isHidden())
                markup->vlFlexLayout()->markNeedsLayout();
        }
    }
    for (const auto& subview : view.subviews())
        synchronizeBoundaryFollowers(*subview);
}

void layOutDirtyFlexLayouts(View& view)
{
    if (view.isHidden())
        return;
    if (auto* markup = dynamic_cast<QXView*>(&view)) {
        const auto& layout = markup->vlFlexLayout();
        // Where the view stands: the layout places its owner there and its children inside.
        if (layout && layout->needsLayout())
            layout->layoutInBounds(view.frame());
    }
    // Children come after their parent, because the parent's layout can set the frames that the
    // children's own pass reads.
    for (const auto& subview : view.subviews())
        layOutDirtyFlexLayouts(*subview);
}

// Every view still gliding on its own jumps to where it is going, so that what the transition animates to is final.
void settleMotions(View& view)
{
    if (auto* markup = dynamic_cast<QXView*>(&view)) {
        auto* motion = markup->vlHelper().motionIfExists();
        if (motion && motion->moving() && !motion->fresh()) {
            // The target is read while the motion still runs. Then its frame channels are
            // finished, so the motion no longer drives the frame, and only then is the frame set.
            const CGRect target = motion->targetFrame();
            motion->finishChannels(QXMotion::kFrameChannels);
            view.setFrame(target);
            // Keeps the next layout from starting a new glide in place of the one just ended.
            if (const auto& layout = markup->vlFlexLayout())
                layout->setAnimateNextLayout(false);
        }
    }
    for (const auto& subview : view.subviews())
        settleMotions(*subview);
}

CGRect frameForContent(Window& window, CGSize size)
{
    if (auto* popover = dynamic_cast<TNQXMainPopoverWindow*>(&window))
        return popover->frameForContentSizeWithSize(size);
    // A plain window keeps its top left.
    const CGRect now = window.frame();
    const CGRect fitted = window.frameRectForContentRect(CGRectMake(0, 0, size.width, size.height));
    // The origin is the bottom left corner, so keeping the top means lowering y by the height
    // gained: y 100 and height 300 growing to 400 gives y 0, with the top still at 400.
    return CGRectMake(now.origin.x, now.origin.y + now.size.height - fitted.size.height, fitted.size.width, fitted.size.height);
}

} // namespace

// Hands the base class the gate and the factory, so code that changes the width can go through
// TNQXWidthTransition without knowing this class.
void TNQXPopoverWidthTransition::install()
{
    TNQXWidthTransition::install({
        .canAnimate = [](const Window* window) { return TNQXPopoverWidthTransition::canAnimate(window); },
        .capture = [](const std::shared_ptr<Window>& window) -> std::shared_ptr<TNQXWidthTransition> {
            return TNQXPopoverWidthTransition::make(window);
        },
    });
}

bool TNQXPopoverWidthTransition::prefersLiveWidthChanges()
{
    // Read once per process, so a changed default counts from the next launch. A missing or
    // non-Boolean value means false.
    static const bool live = [] {
        const auto value = platform::defaults::standardUserDefaults()->objectForKey(kLiveWidthTransitionKey);
        return value && value->boolValue().value_or(false);
    }();
    return live;
}

bool TNQXPopoverWidthTransition::canAnimate(const Window* window)
{
    if (prefersLiveWidthChanges() || TNAnimationStatus::animationsDisabled())
        return false;
    if (platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion() || MWIsVoiceOverActive())
        return false;
    // The cast also turns a null window into null, so both a missing window and one of another
    // type are refused below.
    const auto* popover = dynamic_cast<const TNQXMainPopoverWindow*>(window);
    if (!popover || !popover->isVisible() || popover->animating())
        return false;
    // The chrome functions take the underlay and the material view from this container type, so a
    // popover with other content is refused.
    return dynamic_cast<const TNQXMaterialContainerView*>(popover->contentView().get()) != nullptr;
}

void TNQXPopoverWidthTransition::setAnimationWatcher(AnimationWatcher watcher)
{
    // Replaces the one process-wide watcher; an empty function stops the reports.
    widthAnimationWatcher() = std::move(watcher);
}

std::shared_ptr<TNQXPopoverWidthTransition> TNQXPopoverWidthTransition::make(const std::shared_ptr<Window>& window)
{
    auto transition = std::make_shared<TNQXPopoverWidthTransition>(PassKey{}, window);
    // Capturing needs the previous run's animations still on the layers. A layer interrupted
    // halfway from x 0 to x 100 is then read near 50, where the user sees it, while finishing the
    // old run first would make it jump to 100.
    transition->capture();
    // Only now, with the screen read, the previous one's animations go.
    if (auto previous = std::move(transition->m_previous))
        previous->finish(true);
    return transition;
}

// The spring is chosen here, so what counts is whether Shift is held when the transition is made,
// not when it runs.
TNQXPopoverWidthTransition::TNQXPopoverWidthTransition(PassKey, const std::shared_ptr<Window>& window)
    : m_window(window)
    , m_spring(TNQXWidthSpring::make(MarkupAnimationTempo::shiftAloneHeld()))
{
}

TNQXPopoverWidthTransition::ExclusionSet TNQXPopoverWidthTransition::chromeExclusions() const
{
    ExclusionSet excluded;
    auto window = m_window.lock();
    const auto& content = window ? window->contentView() : nullptr;
    if (!content)
        return excluded;
    for (const char* name : {kPopoverBackgroundName, kPopoverForegroundName}) {
        if (auto chrome = namedChromeView(*content, name); chrome && chrome->layer())
            collectLayerIdentities(*chrome->layer(), excluded);
    }
    // The material parts are not found by name but taken from the container, each with its whole
    // layer subtree.
    if (auto* material = dynamic_cast<TNQXMaterialContainerView*>(content.get())) {
        const std::shared_ptr<View> parts[] = {material->materialUnderlay(), material->materialView()};
        for (const auto& part : parts) {
            if (part && part->layer())
                collectLayerIdentities(*part->layer(), excluded);
        }
    }
    return excluded;
}

std::vector<std::shared_ptr<ShapeLayer>> TNQXPopoverWidthTransition::chromeShapes() const
{
    std::vector<std::shared_ptr<ShapeLayer>> shapes;
    auto window = m_window.lock();
    const auto& content = window ? window->contentView() : nullptr;
    if (!content)
        return shapes;
    for (const char* name : {kPopoverBackgroundName, kPopoverForegroundName}) {
        if (auto chrome = namedChromeView(*content, name))
            if (auto shape = std::dynamic_pointer_cast<ShapeLayer>(chrome->layer()))
                shapes.push_back(shape);
    }
    // For the named views above the shape is the layer itself; for the material parts it is the
    // mask on their layer. A layer or mask of another kind is passed over.
    if (auto* material = dynamic_cast<TNQXMaterialContainerView*>(content.get())) {
        const std::shared_ptr<View> parts[] = {material->materialUnderlay(), material->materialView()};
        for (const auto& part : parts) {
            if (part && part->layer())
                if (auto shape = std::dynamic_pointer_cast<ShapeLayer>(part->layer()->mask()))
                    shapes.push_back(shape);
        }
    }
    return shapes;
}

void TNQXPopoverWidthTransition::capture()
{
    // Holding the running transition here keeps it alive until make has read the screen and
    // finishes it.
    m_previous = running();
    auto window = m_window.lock();
    if (!window)
        return;
    // The old frame is used twice later: placeWindow unites it with the new one, and run derives
    // the horizontal shift from it.
    m_startFrame = window->frame();
    const auto& content = window->contentView();
    if (!content || !content->layer())
        return;
    const auto excluded = chromeExclusions();
    auto payload = payloadOf(*window);
    const double payloadWidth = payload ? payload->bounds().size.width : 0;
    // True while the payload is still wider than the window mode's current width plus the inset,
    // that is, when the popover narrows. The half point absorbs rounding: against a limit of 400,
    // a payload of 400.4 does not count and one of 401 does.
    const bool drawings = payloadWidth - 0.5 > WindowMode::shared().currentWidth() + kContentInset;
    TNQXTransitionLayerTree tree(*content);
    if (const auto& root = tree.root()) {
        // The walk starts with the root's children, so the root layer itself gets no captured
        // state.
        for (const auto& child : tree.children(*root))
            captureLayer(tree, child, excluded, true, drawings);
    }
    // The chrome was left out of the walk, so its outlines are read here as they stand on screen.
    // A shape without a path gets no entry and therefore no path animation in run.
    for (const auto& shape : chromeShapes()) {
        const auto state = platform::quartz::onScreenState(*shape);
        if (state.path)
            m_startPaths.emplace_back(shape, *state.path);
    }
}

void TNQXPopoverWidthTransition::captureLayer(const TNQXTransitionLayerTree& tree, const std::shared_ptr<Layer>& layer,
    const ExclusionSet& excluded, bool ancestorsShown, bool drawings)
{
    if (std::find(excluded.begin(), excluded.end(), layer.get()) != excluded.end() || skipsWidthTransition(*layer))
        return;
    const auto view = tree.view(*layer);
    // A view's own layer whose contents animate is read from its model.
    const bool contentsAnimate = view && layer->animationForKey("contents") != nullptr;
    const auto shown = platform::quartz::onScreenState(*layer, contentsAnimate);
    LayerState state;
    state.layer = layer;
    // Where it stands in the tree, moved by what its animations show now.
    const CGPoint standing = tree.position(*layer);
    // With a tree position of 50, a model position of 20 and 12 on screen this gives 42: the 8
    // points the layer still lags behind carry over into tree coordinates.
    state.position = {standing.x + shown.position.x - layer->position().x, standing.y + shown.position.y - layer->position().y};
    state.bounds = tree.bounds(*layer);
    // The origin stays the tree's; only the size is taken from the screen, so a running resize is
    // continued from what shows.
    state.bounds.size = shown.bounds.size;
    state.opacity = view ? view->alphaValue() * shown.opacity : shown.opacity;
    state.hidden = tree.hiddenNow(*layer);
    state.path = shown.path;
    state.maskFrame = shown.maskFrame;
    state.contents = shown.contents;
    state.ancestorsShown = ancestorsShown;
    if (drawings && view) {
        if (auto* label = dynamic_cast<QXLabelView*>(view.get())) {
            // The value is noted even for a hidden label; the picture is drawn only for one that
            // shows.
            state.drawnValue = label->displayValue();
            if (!state.hidden)
                state.drawing = platform::quartz::renderLayerSnapshot(*layer, state.bounds, backingScale(*layer, view.get()),
                    layer->isGeometryFlipped() || view->isFlipped());
        }
    }
    // Worked out before the state is moved into the map on the next line. One hidden layer makes
    // all its descendants count as not shown, even where their own flag says otherwise.
    const bool childrenShown = ancestorsShown && !state.hidden;
    m_startLayers[layer.get()] = std::move(state);
    for (const auto& child : tree.children(*layer))
        captureLayer(tree, child, excluded, childrenShown, drawings);
    if (const auto& mask = layer->mask())
        captureLayer(tree, mask, excluded, childrenShown, drawings);
}

double TNQXPopoverWidthTransition::backingScale(const Layer& layer, const View* view) const
{
    // The window's scale wins. A layer without a view, or whose view is in no window, falls back
    // to its own contents scale.
    if (view) {
        if (auto window = view->window())
            return window->backingScaleFactor();
    }
    return layer.contentsScale();
}

void TNQXPopoverWidthTransition::placeWindow()
{
    auto window = m_window.lock();
    auto* popover = dynamic_cast<QXMarkupPopoverWindow*>(window.get());
    // Only the horizontal extent is united; y and height are the new frame's. An old popover at
    // 100…500 and a new one at 200…400 give a window at 100…500.
    const double left = std::min(m_startFrame.origin.x, m_endFrame.origin.x);
    const double right = std::max(CGRectGetMaxX(m_startFrame), CGRectGetMaxX(m_endFrame));
    const CGRect united = CGRectMake(left, m_endFrame.origin.y, right - left, m_endFrame.size.height);
    // When the new frame already covers the old one horizontally, the union equals it and the
    // window simply takes the end frame.
    const bool widens = std::abs(united.size.width - m_endFrame.size.width) > 0.5 || std::abs(united.origin.x - m_endFrame.origin.x) > 0.5;
    if (popover && widens) {
        // The window covers the old popover and the new one while the drawn popover has its new shape already.
        m_restMargins = popover->tnMargins();
        popover->setTnHoldsMargins(true);
        QXEdgeInsets margins = *m_restMargins;
        // In the example above both sides gain 100, so the popover is drawn at 200…400 inside the
        // 400 wide window.
        margins.left += m_endFrame.origin.x - united.origin.x;
        margins.right += CGRectGetMaxX(united) - CGRectGetMaxX(m_endFrame);
        popover->tnSetMargins(margins, united);
    } else {
        window->setFrame(m_endFrame, false);
    }
}

void TNQXPopoverWidthTransition::settleLayout()
{
    auto window = m_window.lock();
    const auto& content = window->contentView();
    for (int pass = 0; pass < kSettlingPasses; ++pass) {
        const CGRect before = window->frame();
        window->updateConstraintsIfNeeded();
        content->layoutSubtreeIfNeeded();
        if (CGRectEqualToRect(before, window->frame()))
            break;
    }
    // The order counts: followers take the settled boundary and mark their markup, a normal layout
    // sets the frames, and then the flex layouts still dirty are laid out in those frames.
    synchronizeBoundaryFollowers(*content);
    content->layoutSubtreeIfNeeded();
    layOutDirtyFlexLayouts(*content);
    content->layoutSubtreeIfNeeded();
    // Followers may change their layout in answer to the progress, so the same two steps run again
    // afterwards.
    notifyWidthProgressFollowers(*content);
    content->layoutSubtreeIfNeeded();
    layOutDirtyFlexLayouts(*content);
    content->layoutSubtreeIfNeeded();
    // Comes last because the layouts above can still start motions or change their targets; the
    // final layout then works from frames at rest.
    settleMotions(*content);
    content->layoutSubtreeIfNeeded();
}

void TNQXPopoverWidthTransition::run(double width, double height)
{
    auto window = m_window.lock();
    const auto& content = window ? window->contentView() : nullptr;
    if (!content || !content->layer())
        return;
    // Needs an owning shared pointer, which make provides. From here on a new capture finds this
    // transition as the running one. The return above comes first, so a transition without content
    // never registers.
    setRunning(shared_from_this());
    m_endFrame = frameForContent(*window, CGSizeMake(width, height));
    placeWindow();
    settleLayout();
    // Old paths are in the old window's coordinates. With the old origin at 200 and the window now
    // at 100, dx is 100, and a path moved right by 100 stays at the same place on screen.
    const double dx = m_startFrame.origin.x - window->frame().origin.x;
    // The finish comes when every animation has come to rest; a transition already gone is not kept for it.
    std::weak_ptr<TNQXPopoverWidthTransition> weak = shared_from_this();
    platform::dispatch::Queue::main()->after(std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(m_spring.duration)),
        [weak] {
            // When a newer transition has already finished this one, m_finished turns the delayed
            // call into a no-op.
            if (auto transition = weak.lock())
                transition->finish(false);
        });
    // One transaction groups the outlines and the layer walk, so that the chrome and its content
    // start moving together.
    platform::quartz::Transaction::begin();
    for (const auto& [shape, oldPath] : m_startPaths) {
        const auto& now = shape->path();
        if (!now)
            continue;
        const auto shifted = oldPath.translated(dx, 0);
        // An outline that is unchanged after the shift gets no animation.
        if (!(shifted == *now))
            addAnimation(*shape, spring("path", shifted, *now), "tnWidthPath");
    }
    runLayerWalk(dx);
    platform::quartz::Transaction::commit();
}

void TNQXPopoverWidthTransition::finish(bool restoringContent)
{
    // The timer and a newer transition can both get here; only the first call undoes anything.
    if (m_finished)
        return;
    m_finished = true;
    end();
    auto window = m_window.lock();
    const auto& content = window ? window->contentView() : nullptr;
    // An interrupted transition must take its animations off at once. At the timed finish they
    // have come to rest, so they are left alone.
    if (restoringContent && content)
        removeWidthAnimationsInViews(*content);
    for (const auto& layer : m_revealed) {
        auto view = platform::appkit::ViewLayerDelegate::viewOf(*layer);
        // A revealed layer is hidden again when it has no view, when its view is hidden, or when
        // the view has since taken another layer. One whose view now shows stays visible.
        if (!view || view->isHidden() || view->layer() != layer)
            layer->setHidden(true);
    }
    m_revealed.clear();
    for (const auto& settings : m_drawingSettings) {
        // The view's placement goes back before the layer's gravity, so the saved gravity has the
        // last word.
        if (settings.placement)
            if (auto view = platform::appkit::ViewLayerDelegate::viewOf(*settings.layer))
                view->setLayerContentsPlacement(*settings.placement);
        settings.layer->setContentsGravity(settings.gravity);
        settings.layer->setContentsCenter(settings.center);
        settings.layer->setMasksToBounds(settings.masksToBounds);
        if (settings.heldCard && settings.heldCard->holdsDrawing())
            releaseContainer(*settings.heldCard);
        if (settings.heldMask)
            releaseMask(*settings.heldMask);
    }
    m_drawingSettings.clear();
    for (const auto& held : heldLabels()) {
        // The labels are held weakly, so one that has gone in the meantime is passed over.
        if (auto layer = held.lock())
            layer->removeAnimationForKey(kHeldAnimationKey);
    }
    forgetHeldLabels();
    m_heldStandIns.clear();
    for (const auto& standIn : m_standIns)
        standIn->removeFromSuperlayer();
    m_standIns.clear();
    for (const auto& layer : m_addedMasks) {
        if (layer->mask())
            layer->setMask(nullptr);
    }
    m_addedMasks.clear();
    // Set only when placeWindow widened the window. Lifting the hold and restoring the margins
    // together with the end frame shrinks the window back to the popover: 200…400 in the example
    // there.
    if (m_restMargins) {
        const QXEdgeInsets margins = *m_restMargins;
        m_restMargins.reset();
        if (auto* popover = dynamic_cast<QXMarkupPopoverWindow*>(window.get())) {
            popover->setTnHoldsMargins(false);
            popover->tnSetMargins(margins, m_endFrame);
        }
        if (content)
            content->layoutSubtreeIfNeeded();
    }
}

void TNQXPopoverWidthTransition::releaseHeldLabel(Layer& layer)
{
    auto found = m_heldStandIns.find(&layer);
    if (found == m_heldStandIns.end())
        return;
    auto proxy = found->second;
    m_heldStandIns.erase(found);
    TNQXWidthTransition::releaseHeldLabel(layer);
    std::erase(m_standIns, proxy);
    proxy->removeFromSuperlayer();
}

void TNQXPopoverWidthTransition::addAnimation(Layer& layer, const std::shared_ptr<platform::quartz::LayerAnimation>& animation, const std::string& key) const
{
    // Added first and reported after, so the watcher sees the layer with its animation in place. A
    // key needs the "tnWidth" prefix for removeWidthAnimations to find it when a transition is
    // interrupted.
    layer.addAnimation(animation, key);
    if (const auto& watcher = widthAnimationWatcher())
        watcher(layer, key, *animation);
}
