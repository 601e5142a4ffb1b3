// VLAudioUnitHostingView: installation, the sizing-policy probes and their cache, layout, resizing, the remembered
// size with its fade, and the plug-in's own size changes.
#include "VLAudioUnitHostingView.h"

#include "VLAURemoteGuestWindow.h"
#include "VLAUViewTree.h"
#include "VLAUWindowQueueHelpers.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;
using platform::dispatch::Queue;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Both descendant walks stop here, so a huge editor tree costs a bounded time.
constexpr size_t kDescendantLimit = 2000;
// Points added along one axis by the frame probe. The constrained probe uses the same number as
// the least spread between smallest and largest size that makes an axis resizable.
constexpr double kProbeStep = 40;
// Seconds after which a hold ends even if the editor has not reached the remembered size, so a
// plug-in that ignores the request does not stay faded.
constexpr double kHoldSafety = 1.5;
// Seconds between reaching the held size and becoming opaque again.
constexpr double kHoldReachedDelay = 0.05;
constexpr double kDeferredSizeDelay = 0.01;
constexpr auto kMouseUpPoll = std::chrono::milliseconds(100);

// Stands in for a pressed mouse button in userIsDragging() and checkMouseUp(): while it is true a
// size change counts as part of a drag, and a running watch does not end.
bool s_guestHoldsCursor = false;


// Visits the descendants of `root` breadth first, at most kDescendantLimit; `visit` answers true to stop.
template<typename Visit>
void walkDescendants(const View& root, Visit&& visit)
{
    // The walk starts at the children, so `root` itself is not visited. The queue holds shared
    // pointers, which keep a view alive until its turn comes.
    std::deque<std::shared_ptr<View>> queue(root.subviews().begin(), root.subviews().end());
    size_t visited = 0;
    while (!queue.empty() && visited < kDescendantLimit) {
        auto view = queue.front();
        queue.pop_front();
        ++visited;
        if (visit(*view))
            return;
        queue.insert(queue.end(), view->subviews().begin(), view->subviews().end());
    }
}

// NaN needs its own test, because NaN < 0 is false and would otherwise pass through into the
// policy.
double nonNegative(double value)
{
    return std::isnan(value) || value < 0 ? 0 : value;
}

// Compares two snapshots index by index, which works because both come from the same breadth-first
// walk. The tolerance is half a point: an x going from 10 to 10.4 is no difference, from 10 to
// 10.6 it is.
bool framesDiffer(const std::vector<CGRect>& before, const std::vector<CGRect>& after)
{
    // Subviews added or removed by the resize count as a difference. This test also keeps the
    // index below within both vectors.
    if (before.size() != after.size())
        return true;
    for (size_t i = 0; i < before.size(); ++i) {
        const CGRect& a = before[i];
        const CGRect& b = after[i];
        if (std::abs(CGRectGetMinX(a) - CGRectGetMinX(b)) > 0.5 || std::abs(CGRectGetMinY(a) - CGRectGetMinY(b)) > 0.5
            || std::abs(a.size.width - b.size.width) > 0.5 || std::abs(a.size.height - b.size.height) > 0.5)
            return true;
    }
    return false;
}

} // namespace

CGSize VLAUEditorSizeRoundedUp(CGSize size)
{
    return CGSizeMake(std::ceil(size.width - 0.001), std::ceil(size.height - 0.001));
}

std::optional<VLAUViewSizingPolicy> VLAUSizingPolicyFromCacheEntry(const Value& entry)
{
    const Dictionary* fields = entry.dictionary();
    if (!fields)
        return std::nullopt;
    // One key that is not a string rejects the whole entry.
    for (const auto& [key, value] : *fields) {
        if (!key.string())
            return std::nullopt;
    }
    const Value* version = fields->find("cacheVersion");
    // The version has to be stored as an integer: a floating-point 1.0 is rejected before its
    // value is compared.
    if (!version || version->kind() != Value::Kind::Number || version->number()->isFloatingPoint()
        || version->number()->int64Value() != kVLAUSizingPolicyCacheVersion)
        return std::nullopt;
    const Value* policy = fields->find("policy");
    if (!policy || !policy->data())
        return std::nullopt;
    // The archive may hold property-list classes and nothing else; the policy is then rebuilt from
    // those plain values by its own decoder.
    auto root = platform::foundation::KeyedUnarchiver::unarchivedValue(*policy->data(),
        platform::foundation::KeyedUnarchiver::propertyListClasses());
    if (!root)
        return std::nullopt;
    auto decoded = VLAUViewSizingPolicy::initWithCoder(VLAUKeyedArchive {*root, {}});
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The policy is archived into a data blob first, so the entry itself consists of just a number and
// data under string keys, the shape that VLAUSizingPolicyFromCacheEntry() checks for.
std::optional<Value> VLAUSizingPolicyCacheEntry(const VLAUViewSizingPolicy& policy)
{
    auto data = platform::foundation::KeyedArchiver::archivedData(policy.encodeWithCoder().root);
    if (!data)
        return std::nullopt;
    return Value(Dictionary {
        {"cacheVersion", Value(kVLAUSizingPolicyCacheVersion)},
        {"policy", Value(*data)},
    });
}

std::optional<VLAUViewSizingPolicy> VLAUViewMemoryCachedSizingPolicy(const VLAUViewMemory& memory)
{
    if (!memory.descriptor())
        return std::nullopt;
    auto stored = memory.descriptor()->storedValueForKey(kVLAUSizingPolicyCacheKey);
    // An entry that fails to decode looks the same as a missing one, so setSizingPolicy() probes
    // again and stores a new entry over it.
    return stored ? VLAUSizingPolicyFromCacheEntry(*stored) : std::nullopt;
}

void VLAUViewMemorySetCachedSizingPolicy(const VLAUViewMemory& memory, const std::optional<VLAUViewSizingPolicy>& policy)
{
    if (!memory.descriptor())
        return;
    // An empty policy clears the stored entry. A policy that cannot be archived, below, leaves the
    // old entry as it was.
    if (!policy) {
        memory.descriptor()->setStoredValue(std::nullopt, kVLAUSizingPolicyCacheKey);
        return;
    }
    if (auto entry = VLAUSizingPolicyCacheEntry(*policy))
        memory.descriptor()->setStoredValue(*entry, kVLAUSizingPolicyCacheKey);
}

std::shared_ptr<VLAudioUnitHostingView> VLAudioUnitHostingView::create(std::shared_ptr<VLAURegistration> registration,
    std::shared_ptr<VLAUInstance> instance, VLAUEdgeInsets viewInsets, ViewRequest request)
{
    // The constructor is public for make_shared, and the private PassKey keeps other code from
    // calling it. Shared ownership is required: the callbacks here rely on weak_from_this() and
    // shared_from_this().
    return std::make_shared<VLAudioUnitHostingView>(PassKey(), std::move(registration), std::move(instance), viewInsets,
        std::move(request));
}

VLAudioUnitHostingView::VLAudioUnitHostingView(PassKey, std::shared_ptr<VLAURegistration> registration,
    std::shared_ptr<VLAUInstance> instance, VLAUEdgeInsets viewInsets, ViewRequest request)
    : View(CGRectZero)
    , m_registration(std::move(registration))
    , m_instance(std::move(instance))
    , m_request(std::move(request))
    , m_auView(View::create())
    , m_background(std::make_shared<VLAUClipView>())
    , m_clipView(std::make_shared<VLAUClipView>())
    , m_viewInsets(viewInsets)
{
    platform::check(bool(m_registration), "registration != nil");
    // A first answer from the descriptor, valid until installAUView() decides again from the class
    // of the view that arrives.
    m_isGeneric = !m_registration->descriptor() || !m_registration->descriptor()->hasCustomView();
    setFlipped(true);
    setWantsLayer(true);
    setClipsToBounds(true);
    // The frames of the clip, the backdrop and the plug-in's view are set by hand in relayout()
    // and resizeAUView(); autoresizing would change them a second time.
    setAutoresizesSubviews(false);
    setAutoresizingMask(platform::appkit::kViewNotSizable);
    setTranslatesAutoresizingMaskIntoConstraints(false);
}

VLAudioUnitHostingView::~VLAudioUnitHostingView()
{
    m_cancellable.clear();
    if (m_observerMouseUp)
        m_observerMouseUp->cancel();
}

bool VLAudioUnitHostingView::guestHoldsCursor()
{
    return s_guestHoldsCursor;
}

void VLAudioUnitHostingView::setGuestHoldsCursor(bool holds)
{
    s_guestHoldsCursor = holds;
    VLAURemoteViewSetGuestHoldsCursor(holds);
}

void VLAudioUnitHostingView::setSettingSize(CGSize size)
{
    m_settingSize = size;
    // The loop runs over a copy, so an observer may add or remove observers while being called.
    // One removed during the round can still hear this size.
    const auto observers = m_settingSizeObservers;
    for (const auto& [id, observer] : observers)
        observer(size);
}

std::shared_ptr<void> VLAudioUnitHostingView::observeSettingSize(SettingSizeObserver observer)
{
    const int id = ++m_nextObserver;
    m_settingSizeObservers.emplace_back(id, std::move(observer));
    std::weak_ptr<View> weak = weak_from_this();
    // The returned token is a shared pointer to null with a deleter: it tests false although it is
    // live, and dropping its last copy removes the observer. If the view has gone by then, the
    // deleter does nothing.
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
        if (auto self = std::static_pointer_cast<VLAudioUnitHostingView>(weak.lock()))
            std::erase_if(self->m_settingSizeObservers, [id](const auto& entry) { return entry.first == id; });
    });
}

void VLAudioUnitHostingView::setClientState(const VLAUClientWindowState& state)
{
    m_clientState = state;
    relayout();
}

// Asks for the editor once; later calls return at once, which matters because
// viewDidMoveToWindow() calls this on each move. The request comes from the injected function if
// there is one, else from the instance, else a null view is installed immediately.
void VLAudioUnitHostingView::requestAUView()
{
    if (m_didRequestView)
        return;
    // Set before asking, since the completion can run before this method returns, as it does in
    // the last branch.
    m_didRequestView = true;
    std::weak_ptr<View> weak = weak_from_this();
    auto completion = [weak](std::shared_ptr<View> view, std::shared_ptr<platform::appkit::ViewController> controller) {
        if (auto self = std::static_pointer_cast<VLAudioUnitHostingView>(weak.lock()))
            self->installAUView(std::move(view), std::move(controller));
    };
    if (m_request)
        m_request(std::move(completion));
    else if (m_instance)
        m_instance->getViewWithBlock(std::move(completion));
    else
        completion(nullptr, nullptr);
}

// Puts the plug-in's view into the clip, finds its sizing policy, lays it out and restores the
// remembered size. The order matters: the constrained probe needs the ties to the clip, and the
// frame observer comes last so that the probes' trial sizes do not get published as the plug-in's
// own changes.
void VLAudioUnitHostingView::installAUView(std::shared_ptr<View> view,
    std::shared_ptr<platform::appkit::ViewController> viewController)
{
    if (view) {
        m_isGeneric = view->className() == "AUGenericView";
        m_auView = std::move(view);
    } else {
        // Without a view an empty one takes its place, so m_auView is not null in the methods that
        // follow.
        m_isGeneric = true;
        m_auView = View::create();
    }
    m_auView->setPostsFrameChangedNotifications(true);
    m_auView->setAutoresizesSubviews(false);
    m_clipView->setClipsToBounds(true);
    m_clipView->setAutoresizesSubviews(false);
    m_clipView->setAutoresizingMask(platform::appkit::kViewNotSizable);
    setAutoresizesSubviews(false);
    setAutoresizingMask(platform::appkit::kViewNotSizable);
    setClipsToBounds(true);
    m_background->setWantsLayer(true);
    m_background->setAutoresizingMask(platform::appkit::kViewNotSizable);

    addSubview(m_clipView);
    m_clipView->addSubview(m_background);
    m_clipView->addSubview(m_auView);
    // The ties ask the plug-in's view to follow the clip's size, at a low priority so that the
    // plug-in's own stronger constraints win. probeConstrainedSizingPolicy() finds the limits by
    // resizing the clip and reading how far the view follows.
    for (auto attribute : {LayoutAttribute::Width, LayoutAttribute::Height}) {
        auto tie = LayoutConstraint::make(m_auView, attribute, LayoutRelation::Equal, m_clipView, attribute, 1, 0);
        tie->setPriority(platform::appkit::kLayoutPriorityDefaultLow);
        tie->setActive(true);
    }
    setSizingPolicy();
    if (m_auView->className() == "AUNBandEQView")
        m_auView->viewWillDraw();
    relayout();
    // An editor that can resize along neither axis keeps its own size, and nothing is published
    // for it here.
    if (m_sizingPolicy.canResizeHorizontally || m_sizingPolicy.canResizeVertically)
        restoreRememberedSize(viewController);

    std::weak_ptr<View> weak = weak_from_this();
    m_cancellable.push_back(platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kViewFrameDidChangeNotification, m_auView.get(), nullptr,
        [weak](const platform::observation::Notification&) {
            if (auto self = std::static_pointer_cast<VLAudioUnitHostingView>(weak.lock()))
                self->auViewFrameDidChange();
        }));

    // A new flag for each installation lets a newly installed editor be announced again. Until
    // this line runs the pointer is null and announceLoadedIfInWindow() does nothing.
    m_announced = std::make_shared<bool>(false);
    // A generic editor is announced here even without a window. A custom one that has no window
    // yet is announced later from viewDidMoveToWindow().
    if (m_isGeneric || m_auView->window())
        announceLoadedIfInWindow();
}

void VLAudioUnitHostingView::announceLoadedIfInWindow()
{
    if (!m_announced || *m_announced)
        return;
    if (!m_isGeneric && !m_auView->window())
        return;
    *m_announced = true;
    // The flag is already set at this point, so an observer that causes another call during the
    // post does not get a second notification.
    platform::observation::NotificationCenter::defaultCenter().post(kVLAudioUnitHostingViewViewLoadedNotification,
        shared_from_this());
    // An editor a unit's extension draws comes in the platform's remote view, which clips and layers wrongly here
    // unless repaired.
    if (m_auView)
        VLAUEnsureFunctionalRemoteView(*m_auView);
}

void VLAudioUnitHostingView::viewDidMoveToWindow()
{
    // The editor is requested on the first move, and not in the constructor, where
    // weak_from_this() would still be empty.
    requestAUView();
    // The plug-in's view is in this tree: its window is this view's.
    if (window())
        announceLoadedIfInWindow();
    if (m_windowDidChange)
        m_windowDidChange();
}

void VLAudioUnitHostingView::setSizingPolicy()
{
    // Generic editors take the fallback and are neither probed nor cached.
    if (m_isGeneric) {
        m_sizingPolicy = VLAUViewSizingPolicy::fallback();
        return;
    }
    const VLAUViewMemory memory(m_registration->descriptor());
    if (auto cached = VLAUViewMemoryCachedSizingPolicy(memory)) {
        m_sizingPolicy = *cached;
        return;
    }
    // A view with constraints of its own is measured through the clip; one without them is resized
    // directly. The result is stored, so the next editor of this unit skips the probe and its
    // trial resizes.
    m_sizingPolicy = m_auView->constraints().empty() ? probeFrameSizingPolicy() : probeConstrainedSizingPolicy();
    VLAUViewMemorySetCachedSizingPolicy(memory, m_sizingPolicy);
}

// Lays the view out in a tiny and in a huge clip, one axis at a time, and reads the size it
// settles on. With constraints allowing widths from 300 to 500 and insets of 10 on both sides,
// minW is 300 and maxW 500: the spread of 200 reaches kProbeStep, so the axis is resizable, with
// content limits of 280 and 480.
VLAUViewSizingPolicy VLAudioUnitHostingView::probeConstrainedSizingPolicy()
{
    const CGRect frame = m_auView->frame();
    const CGRect clip = m_clipView->frame();
    const bool translates = m_auView->translatesAutoresizingMaskIntoConstraints();
    // With this flag on, the current frame would itself become constraints and pin the view,
    // making each axis look fixed.
    m_auView->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto measure = [&](CGSize size, bool width) {
        m_clipView->setFrameSize(size);
        m_clipView->layoutSubtreeIfNeeded();
        return width ? m_auView->frame().size.width : m_auView->frame().size.height;
    };
    const double minW = measure(CGSizeMake(1, frame.size.height), true);
    const double maxW = measure(CGSizeMake(10000, frame.size.height), true);
    const double minH = measure(CGSizeMake(frame.size.width, 1), false);
    const double maxH = measure(CGSizeMake(frame.size.width, 10000), false);

    const double horizontal = m_viewInsets.left + m_viewInsets.right;
    const double vertical = m_viewInsets.top + m_viewInsets.bottom;
    const CGSize unlimited = VLAUViewSizingPolicy::unlimitedSize();
    // The minimum is rounded up and the maximum down, so the limits stay inside the measured
    // range. A view that shrinks to 1 with insets of 20 would give -19, which becomes 0.
    const CGSize minimum = CGSizeMake(nonNegative(std::ceil(minW - horizontal)), nonNegative(std::ceil(minH - vertical)));
    // A view that followed the clip to 10000, within half a point, has no upper limit.
    const CGSize maximum = CGSizeMake(maxW >= 9999.5 ? unlimited.width : std::floor(maxW - horizontal),
        maxH >= 9999.5 ? unlimited.height : std::floor(maxH - vertical));
    VLAUViewSizingPolicy policy(maxW - minW >= kProbeStep, maxH - minH >= kProbeStep, minimum, maximum, false);

    // The flag and both frames go back before the last layout pass, because relayout() and the
    // remembered size start from the view's natural frame.
    m_auView->setTranslatesAutoresizingMaskIntoConstraints(translates);
    m_clipView->setFrame(clip);
    m_auView->setFrame(frame);
    m_clipView->layoutSubtreeIfNeeded();
    return policy;
}

// Grows the view along both axes in turn. If either adapts, the adapting axes become resizable,
// with no size limits. If neither does, the policy is fixed, and its last argument is true when at
// least one axis took the size without anything inside moving: refuses and ignores give true,
// refuses twice gives false.
VLAUViewSizingPolicy VLAudioUnitHostingView::probeFrameSizingPolicy()
{
    const bool layout = subtreeUsesAutoLayout();
    const auto h = probeAxis(VLAUProbeAxis::horizontal, layout);
    const auto v = probeAxis(VLAUProbeAxis::vertical, layout);
    if (h == VLAUAxisProbeResult::adapts || v == VLAUAxisProbeResult::adapts)
        return VLAUViewSizingPolicy(h == VLAUAxisProbeResult::adapts, v == VLAUAxisProbeResult::adapts, {},
            VLAUViewSizingPolicy::unlimitedSize(), false);
    return VLAUViewSizingPolicy(false, false, {}, VLAUViewSizingPolicy::unlimitedSize(),
        h == VLAUAxisProbeResult::ignores || v == VLAUAxisProbeResult::ignores);
}

bool VLAudioUnitHostingView::subtreeUsesAutoLayout() const
{
    bool uses = false;
    // Stops at the first descendant that has constraints or has mask translation turned off. The
    // editor view itself is not examined.
    walkDescendants(*m_auView, [&](const View& view) {
        uses = !view.constraints().empty() || !view.translatesAutoresizingMaskIntoConstraints();
        return uses;
    });
    return uses;
}

std::vector<CGRect> VLAudioUnitHostingView::descendantFrames() const
{
    std::vector<CGRect> frames;
    walkDescendants(*m_auView, [&](const View& view) {
        // Frames are expressed in the editor view's coordinates, so moving a container also shows
        // in the views nested inside it.
        frames.push_back(view.convertRectToView(view.bounds(), m_auView.get()));
        return false;
    });
    return frames;
}

// Grows one axis by kProbeStep, compares, and restores the size before any return. A view 400 wide
// is asked for 440: if it stays at 400 the difference is -40 and it refuses; if it takes 440, the
// descendants' frames decide between adapts and ignores.
VLAUAxisProbeResult VLAudioUnitHostingView::probeAxis(VLAUProbeAxis axis, bool layout)
{
    const CGSize size = m_auView->frame().size;
    const auto before = descendantFrames();
    const bool horizontal = axis == VLAUProbeAxis::horizontal;
    const CGSize asked = horizontal ? CGSizeMake(size.width + kProbeStep, size.height)
                                    : CGSizeMake(size.width, size.height + kProbeStep);
    m_auView->setFrameSize(asked);
    // Under Auto Layout the descendants move during a layout pass, so without this one the second
    // snapshot would equal the first.
    if (layout)
        m_auView->layoutSubtreeIfNeeded();
    const CGSize taken = m_auView->frame().size;
    const auto after = descendantFrames();
    m_auView->setFrameSize(size);
    if (layout)
        m_auView->layoutSubtreeIfNeeded();
    const double difference = horizontal ? taken.width - asked.width : taken.height - asked.height;
    if (std::abs(difference) >= 0.5)
        return VLAUAxisProbeResult::refuses;
    return framesDiffer(before, after) ? VLAUAxisProbeResult::adapts : VLAUAxisProbeResult::ignores;
}

// The visible part of the editor: a view 420 wide with insets of 10 left and right gives 400,
// before VLAURoundedUpToEven() is applied.
CGSize VLAudioUnitHostingView::contentSize() const
{
    const CGSize size = m_auView->frame().size;
    return VLAURoundedUpToEven(CGSizeMake(size.width - m_viewInsets.left - m_viewInsets.right,
        size.height - m_viewInsets.top - m_viewInsets.bottom));
}

// Fits the clip to the content size and shifts the plug-in's view so that its inset edges fall
// outside: insets of 10 left and 20 at the bottom put its origin at (-10, -20). The view's size is
// left alone.
void VLAudioUnitHostingView::relayout()
{
    // Keeps auViewFrameDidChange() from answering the moves below. The flag is false on return
    // whatever it was before, so a caller cannot keep it raised across this call.
    m_recalculating = true;
    m_intrinsicContentSize = contentSize();
    m_clipView->setFrameSize(m_intrinsicContentSize);
    m_auView->setFrameOrigin(CGPointMake(-m_viewInsets.left, m_auView->frame().origin.y));
    m_auView->setFrameOrigin(CGPointMake(m_auView->frame().origin.x, -m_viewInsets.bottom));
    m_background->setFrame(m_auView->frame());
    m_recalculating = false;
}

// Takes a content size and adds the insets to get the frame of the plug-in's view. Generic editors
// and sizes under 40 on either side are ignored, and an unchanged target publishes nothing.
void VLAudioUnitHostingView::resizeAUView(CGSize size)
{
    if (m_isGeneric || size.width < 40 || size.height < 40)
        return;
    const CGSize target = VLAURoundedUpToEven(CGSizeMake(size.width + m_viewInsets.left + m_viewInsets.right,
        size.height + m_viewInsets.top + m_viewInsets.bottom));
    if (target.width == m_auView->frame().size.width && target.height == m_auView->frame().size.height)
        return;
    m_recalculating = true;
    m_auView->setFrame(CGRect {m_auView->frame().origin, target});
    // The clip gets the full target for the moment; relayout() then trims it to the content size.
    m_clipView->setFrame(CGRect {{0, 0}, target});
    m_recalculating = false;
    relayout();
    // The size is measured again instead of reusing the argument, since the plug-in's view may
    // have taken another one.
    setSettingSize(contentSize());
    m_intrinsicContentSize = m_settingSize;
    invalidateIntrinsicContentSize();
}

// Hands the size measured by the last relayout() to the observers and posts a frame change for
// this view, though its own frame was not touched, so listeners read the content size again.
void VLAudioUnitHostingView::publish()
{
    setSettingSize(m_intrinsicContentSize);
    m_intrinsicContentSize = m_settingSize;
    invalidateIntrinsicContentSize();
    platform::observation::NotificationCenter::defaultCenter().post(platform::appkit::kViewFrameDidChangeNotification,
        shared_from_this());
}

void VLAudioUnitHostingView::restoreRememberedSize(const std::shared_ptr<platform::appkit::ViewController>& viewController)
{
    if (m_isGeneric) {
        publish();
        return;
    }
    const CGSize size = VLAUViewMemory(m_registration->descriptor()).sizeForInstanceUID(m_registration->uuid());
    // The same lower bound as in resizeAUView(), which would ignore such a size without publishing
    // anything.
    if (size.width < 40 || size.height < 40) {
        publish();
        return;
    }
    if (!viewController) {
        resizeAUView(size);
        return;
    }
    // With a controller the size is requested, not set, so the editor is faded until it arrives.
    // The request waits for the next turn of the main queue, by which time installAUView() has
    // registered the frame observer that notices the arrival.
    hold(size);
    std::weak_ptr<View> weak = weak_from_this();
    std::weak_ptr<platform::appkit::ViewController> controller = viewController;
    Queue::main()->async([weak, controller, size] {
        auto self = std::static_pointer_cast<VLAudioUnitHostingView>(weak.lock());
        if (!self)
            return;
        self->m_isResizing = true;
        if (auto strong = controller.lock())
            strong->setPreferredContentSize(size);
        self->m_isResizing = false;
        // Covers an editor that already has the size: no frame change would follow to end the
        // hold.
        self->releaseHoldIfReached();
    });
}

void VLAudioUnitHostingView::hold(CGSize size)
{
    m_heldUntilSize = size;
    m_auView->setAlphaValue(0.01);
    std::weak_ptr<View> weak = weak_from_this();
    // Remembers which view was faded, so that a timer firing after another editor was installed
    // does not act on the new one.
    std::weak_ptr<View> faded = m_auView;
    Queue::main()->after(durationFromSeconds(kHoldSafety), [weak, faded] {
        if (auto self = std::static_pointer_cast<VLAudioUnitHostingView>(weak.lock()))
            self->releaseHold(faded);
    });
}

void VLAudioUnitHostingView::releaseHoldIfReached()
{
    if (!m_heldUntilSize)
        return;
    const CGSize size = m_auView->frame().size;
    // One point of tolerance on both axes: for a hold at 600 × 400, 600.8 × 399.5 counts as
    // reached and 602 × 400 does not.
    if (std::abs(size.width - m_heldUntilSize->width) > 1 || std::abs(size.height - m_heldUntilSize->height) > 1)
        return;
    std::weak_ptr<View> weak = weak_from_this();
    std::weak_ptr<View> faded = m_auView;
    // The hold stays set during this delay, so further frame changes can queue more releases. The
    // first one to run clears it and the others return early.
    Queue::main()->after(durationFromSeconds(kHoldReachedDelay), [weak, faded] {
        if (auto self = std::static_pointer_cast<VLAudioUnitHostingView>(weak.lock()))
            self->releaseHold(faded);
    });
}

void VLAudioUnitHostingView::releaseHold(const std::weak_ptr<View>& faded)
{
    if (faded.lock() != m_auView || !m_heldUntilSize)
        return;
    m_heldUntilSize.reset();
    m_auView->setAlphaValue(1);
}

bool VLAudioUnitHostingView::userIsDragging() const
{
    if (Event::pressedMouseButtons() != 0 || s_guestHoldsCursor)
        return true;
    // The event being handled can still be a press or a drag when no button is reported down any
    // more.
    auto current = platform::appkit::Application::shared().currentEvent();
    return current && (current->type == EventType::LeftMouseDown || current->type == EventType::LeftMouseDragged);
}

// Handles size changes that the plug-in makes itself. The clip is refitted first, then the
// observers of the setting size hear the new size at once, dragging or not; what differs is when
// the intrinsic size is invalidated and the frame change posted.
void VLAudioUnitHostingView::auViewFrameDidChange()
{
    if (m_recalculating)
        return;
    relayout();
    setSettingSize(contentSize());
    releaseHoldIfReached();
    // During a drag each change is passed on immediately so the surroundings can keep up with the
    // pointer.
    if (userIsDragging()) {
        watchForMouseUp();
        m_intrinsicContentSize = m_settingSize;
        invalidateIntrinsicContentSize();
        platform::observation::NotificationCenter::defaultCenter().post(
            platform::appkit::kViewFrameDidChangeNotification, shared_from_this());
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    // Outside a drag, changes in quick succession are gathered under one key, so a plug-in that
    // resizes in several steps does not make its surroundings follow each of them.
    VLAUPerformCoalesced(this, "_setDeferredSize", kDeferredSizeDelay, [weak] {
        if (auto self = std::static_pointer_cast<VLAudioUnitHostingView>(weak.lock()))
            self->setDeferredSize();
    });
}

void VLAudioUnitHostingView::setDeferredSize()
{
    // Reads the setting size when the delayed call runs, so the latest size of the series is the
    // one published.
    m_intrinsicContentSize = m_settingSize;
    invalidateIntrinsicContentSize();
    platform::observation::NotificationCenter::defaultCenter().post(platform::appkit::kViewFrameDidChangeNotification,
        shared_from_this());
}

// Starts one watch per drag; further size changes during it return early, so the begin callback is
// not repeated.
void VLAudioUnitHostingView::watchForMouseUp()
{
    if (m_observerMouseUp)
        return;
    m_resizeDragDidBegin();
    // The strong reference keeps this view alive while the watch runs, so the end callback can
    // still be called if the owner lets go during the drag.
    auto self = std::static_pointer_cast<VLAudioUnitHostingView>(shared_from_this());
    m_observerMouseUp = platform::dispatch::WorkItem::create([self] { self->checkMouseUp(); });
    Queue::main()->async(m_observerMouseUp);
}

void VLAudioUnitHostingView::checkMouseUp()
{
    if (!m_observerMouseUp)
        return;
    auto current = platform::appkit::Application::shared().currentEvent();
    const bool dragEvent
        = current && (current->type == EventType::LeftMouseDragged || current->type == EventType::LeftMouseDown);
    // The drag is over when no button is down, the host's cursor flag is off and the current event
    // is neither a press nor a drag. If one of these still holds, the check repeats after
    // kMouseUpPoll.
    if (Event::pressedMouseButtons() == 0 && !s_guestHoldsCursor && !dragEvent) {
        // Cleared before the callback, which therefore sees isWatchingForMouseUp() as false and
        // may lead to a new watch.
        m_observerMouseUp.reset();
        m_resizeDragDidEnd();
        return;
    }
    // Each pause is a work item of its own, held by the watcher's handle, so a cancel ends the watch.
    auto self = std::static_pointer_cast<VLAudioUnitHostingView>(shared_from_this());
    m_observerMouseUp = platform::dispatch::WorkItem::create([self] { self->checkMouseUp(); });
    Queue::main()->after(kMouseUpPoll, m_observerMouseUp);
}
