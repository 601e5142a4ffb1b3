// QXMarkupCanvasHost: installing and comparing markup, following the main window's width, measuring and reporting.
#include "QXMarkupCanvasHost.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <typeindex>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

#include "QXBuilderAction.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXMarkupView.h"
#include "QXMenuContent.h"
#include "QXModelBase.h"
#include "QXMotion.h"
#include "QXView.h"
#include "TNQXModelChangeObserver.h"

using platform::appkit::View;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Half a point is below what a preview shows: changes up to it are not followed.
constexpr CGFloat kSizeTolerance = 0.5;

// One set for the whole process, made on first use and left allocated, so it can still be read
// while static objects are being destroyed at exit.
QXMarkupCanvasHostHooks& hooks()
{
    static auto& installed = *new QXMarkupCanvasHostHooks;
    return installed;
}

// One length moving is enough, and the bound itself does not count: a width going from 100 to
// 100.5 is no move, 100 to 100.6 is one.
bool movesMoreThanTolerance(CGSize a, CGSize b)
{
    return std::fabs(a.width - b.width) > kSizeTolerance || std::fabs(a.height - b.height) > kSizeTolerance;
}

// The object's address as text, "0x0" for null. Two equal texts mean the same object only while
// that object is alive, since a freed address can be given out again.
std::string identityText(const void* object)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(object));
    return text;
}

// Two kinds of nothing: an empty optional means the view is no markup flex host or no hook is set,
// while an optional holding null means a flex host without a model.
std::optional<std::shared_ptr<QXModelBase>> flexHostEnvironmentModel(View& view)
{
    return hooks().environmentModel ? hooks().environmentModel(view) : std::nullopt;
}

// `view` and every view below it, each before its subviews, in subview order.
void forDepthFirst(View& view, const std::function<void(View&)>& visit)
{
    // The visit comes before the subviews are read, so subviews it adds to this view are walked
    // too.
    visit(view);
    // Copied: a visit may change the subviews.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        forDepthFirst(*subview, visit);
}

} // namespace

std::shared_ptr<QXMarkupCanvasHost> QXMarkupCanvasHost::create(CGSize size)
{
    return std::make_shared<QXMarkupCanvasHost>(PassKey(), size);
}

QXMarkupCanvasHost::QXMarkupCanvasHost(PassKey, CGSize size)
    : View(CGRectZero), m_fallbackSize(size), m_reportedSize(size)
{
    // Flipped, the origin is the top left corner, so content placed at (0, 0) hangs from the top
    // of the host.
    setFlipped(true);
}

QXMarkupCanvasHost::~QXMarkupCanvasHost() = default;

void QXMarkupCanvasHost::setHooks(QXMarkupCanvasHostHooks handed)
{
    hooks() = std::move(handed);
}

// Works by recursion: containers are rebuilt with their keys kept and their values converted, then
// the known object kinds are replaced by plain text or lists. What is left compares by its own
// equality.
Value QXMarkupCanvasHost::comparableForm(const Value& value, std::vector<std::shared_ptr<QXModelBase>>* named)
{
    if (const auto* dictionary = value.dictionary()) {
        Dictionary comparable;
        for (const auto& entry : *dictionary)
            comparable.set(entry.key, comparableForm(entry.value, named));
        return Value(std::move(comparable));
    }
    if (const auto* array = value.array()) {
        Array comparable;
        for (const auto& element : *array)
            comparable.append(comparableForm(element, named));
        return Value(std::move(comparable));
    }
    const auto object = value.object();
    if (!object)
        return value;
    if (const auto environment = std::dynamic_pointer_cast<QXMarkupEnvironmentValues>(object)) {
        Dictionary identities;
        // A null model is still entered, as "0x0", so gaining or losing a model under a type
        // changes the comparison. Only real models go to `named`.
        for (const auto& [type, model] : environment->values()) {
            identities.set(Value(type.name()), Value(identityText(model.get())));
            if (named && model)
                named->push_back(model);
        }
        return Value(std::move(identities));
    }
    // Every action becomes the same text, so two markups that differ only in an action compare
    // equal and the shown tree keeps the action it was built with.
    if (std::dynamic_pointer_cast<QXBuilderAction>(object))
        return Value("QXBuilderAction");
    if (std::dynamic_pointer_cast<QXMenuContent>(object))
        return Value("QXMenuContent");
    // Without the hook, or when it returns none for this object, the value falls through and
    // compares as itself.
    if (hooks().accessibilityActionNames) {
        if (auto names = hooks().accessibilityActionNames(*object)) {
            Array comparable;
            for (auto& name : *names)
                comparable.append(Value(std::move(name)));
            return Value(std::move(comparable));
        }
    }
    return value;
}

// Compares first and touches the tree only on a difference. After that the order matters: old
// state is cleared, old content torn down, new content built and added, then measured, observed
// and laid out at the window's width.
void QXMarkupCanvasHost::install(const QXMarkupView& markup, CGFloat windowModeWidth)
{
    std::vector<std::shared_ptr<QXModelBase>> named;
    Dictionary compared;
    for (const auto& entry : markup.root.compileInfo())
        compared.set(entry.key, comparableForm(entry.value, &named));
    const Value comparable(std::move(compared));
    std::vector<std::shared_ptr<QXModelBase>> environment;
    for (const auto& [type, object] : markup.environmentValues)
        environment.push_back(object);

    // The first install finds nothing recorded and so builds. Environment objects are compared by
    // pointer, position by position: an equal but different object causes a rebuild.
    if (m_installedCompiled && *m_installedCompiled == comparable && environment == m_installedEnvironment) {
        layoutAtWindowModeWidth(windowModeWidth);
        return;
    }
    // Recorded before building, so markup that fails to build is not tried again while it stays
    // the same. The previous named objects are released only here, after the comparison that
    // relied on their addresses.
    m_installedCompiled = comparable;
    m_installedEnvironment = std::move(environment);
    m_installedNamedObjects = std::move(named);
    // The applied width belongs to the old content. If it stayed, layoutAtWindowModeWidth() could
    // take the new content as already laid out at that width and skip it.
    m_followsWindowModeWidth = false;
    m_appliedWindowModeWidth.reset();
    m_modelObservers.clear();
    tearDownContent();

    auto made = QXBuilderRenderer::viewFromMarkup(Value(markup.root.compileInfo()));
    // A successful result holding null is treated like a failure: the host stays without subviews,
    // and measure() then gives the fallback size.
    if (!made.ok() || !*made) {
        // The content that was shown is gone: the next report says so, instead of its size staying.
        scheduleSizeReport();
        return;
    }
    const std::shared_ptr<View> content = *made;
    QXMarkupView::attachModel(markup.environmentValues, *content);
    // With this set, measure() starts from the content's frame instead of its fittingSize().
    content->setTranslatesAutoresizingMaskIntoConstraints(true);
    addSubview(content);
    if (hooks().setBoundarySizeChange) {
        // Weak, because the host holds the content and the content holds this callback: a strong
        // pointer would close a ring and keep both alive.
        auto weak = std::weak_ptr<QXMarkupCanvasHost>(std::static_pointer_cast<QXMarkupCanvasHost>(shared_from_this()));
        hooks().setBoundarySizeChange(*content, [weak](CGSize) {
            if (auto host = weak.lock())
                host->scheduleSizeReport();
        });
    }
    // The markup's own width decides. With an initial window width of 800, a layout 800.3 wide
    // follows the window and one 640 wide keeps its width. Content that is no QXView does not
    // follow.
    if (auto* flexible = dynamic_cast<QXView*>(content.get()))
        m_followsWindowModeWidth
            = std::fabs(flexible->vlFlexLayout()->size().width - markup.initialWindowModeWidth) <= kSizeTolerance;
    // Measured before the window's width is applied, so the height comes from the content as
    // built. layoutAtWindowModeWidth() then replaces only the width.
    m_reportedSize = measure();
    // Needs the content already among the subviews, since it walks them for flex hosts.
    observeModels(markup);
    layoutAtWindowModeWidth(windowModeWidth);
    // Places content that does not follow the window. For content that does,
    // layoutAtWindowModeWidth() may have placed it already, and an equal frame is left alone.
    positionContent();
    scheduleSizeReport();
}

void QXMarkupCanvasHost::tearDownContent()
{
    // Copied: each subview leaves the list as it goes.
    const auto subviews = this->subviews();
    for (const auto& subview : subviews) {
        // Motion is stopped first, then the model observation ends and the views are detached, all
        // while the view is still in the host. A subview without a helper is just removed.
        if (auto* helper = vlHelperMaybe(*subview)) {
            if (auto* motion = helper->motionIfExists())
                motion->cancel();
            if (const auto& base = helper->baseModel())
                base->removeObserver(helper->changeObserver());
            if (auto* view = dynamic_cast<QXView*>(subview.get()))
                vlDetachViewsFromModel(*view);
        }
        subview->removeFromSuperview();
    }
}

// Candidates are the environment's models first, then those of flex hosts from the content's root
// downwards. observedModels() keeps this order.
void QXMarkupCanvasHost::observeModels(const QXMarkupView& markup)
{
    std::vector<std::shared_ptr<QXModelBase>> candidates;
    for (const auto& [type, object] : markup.environmentValues)
        candidates.push_back(object);
    if (!subviews().empty())
        forDepthFirst(*subviews().front(), [&](View& view) {
            if (auto model = flexHostEnvironmentModel(view))
                candidates.push_back(*model);
        });
    auto weak = std::weak_ptr<QXMarkupCanvasHost>(std::static_pointer_cast<QXMarkupCanvasHost>(shared_from_this()));
    std::vector<const QXModelBase*> seen;
    for (const auto& model : candidates) {
        // Drops flex hosts without a model and repeats: a model shared by the environment and two
        // flex hosts gets one observer, so one change is handled once.
        if (!model || std::find(seen.begin(), seen.end(), model.get()) != seen.end())
            continue;
        seen.push_back(model.get());
        if (auto observer = TNQXModelChangeObserver::create(model, [weak] {
                if (auto host = weak.lock())
                    host->modelDidChange();
            }))
            m_modelObservers.push_back(std::move(observer));
    }
}

std::vector<std::shared_ptr<QXModelBase>> QXMarkupCanvasHost::observedModels() const
{
    std::vector<std::shared_ptr<QXModelBase>> models;
    for (const auto& observer : m_modelObservers)
        if (auto model = observer->model())
            models.push_back(std::move(model));
    return models;
}

void QXMarkupCanvasHost::layoutAtWindowModeWidth(CGFloat width)
{
    if (!m_followsWindowModeWidth)
        return;
    // Compared with the width last applied, not last offered, so small steps add up: after 800, an
    // offer of 800.4 is skipped, but 800.8 is applied.
    if (m_appliedWindowModeWidth && std::fabs(*m_appliedWindowModeWidth - width) <= kSizeTolerance)
        return;
    if (subviews().empty())
        return;
    const std::shared_ptr<View> content = subviews().front();
    auto* flexible = dynamic_cast<QXView*>(content.get());
    if (!flexible)
        return;
    const auto layout = flexible->vlFlexLayout();
    if (!layout)
        return;
    // Only the width is imposed. The layout's own height setting stays as the markup gave it.
    layout->setSize(CGSizeMake(width, layout->size().height));
    m_appliedWindowModeWidth = width;
    // The frame's height serves as the bound to measure in, raised to 1 when the frame is flat so
    // that the layout does not get an empty box.
    const CGFloat height = std::max<CGFloat>(content->frame().size.height, 1);
    content->setFrame(CGRectMake(0, 0, width, height));
    layout->markNeedsLayout();
    layout->measure(CGSizeMake(width, height));
    layout->layoutInBounds(CGRectMake(0, 0, width, height));
    content->layoutSubtreeIfNeeded();
    // The height is left alone here. The queued report measures the content again and picks up a
    // height that changed with the width.
    m_reportedSize.width = width;
    positionContent();
    scheduleSizeReport();
}

CGSize QXMarkupCanvasHost::measure()
{
    if (subviews().empty())
        return m_fallbackSize;
    // Laid out first, so that the sizes read below reflect pending changes.
    View& content = *subviews().front();
    content.layoutSubtreeIfNeeded();
    // A view whose autoresizing mask stands for its constraints is pinned to
    // its frame, as the platform's mask constraints would pin it; the
    // platform here keeps no such constraints.
    CGSize size = content.translatesAutoresizingMaskIntoConstraints() ? content.frame().size : content.fittingSize();
    if (auto* host = dynamic_cast<QXFlexHostView*>(&content)) {
        const CGSize desired = host->vlDesiredSize();
        if (desired.width >= 1)
            size.width = desired.width;
        if (desired.height >= 1)
            size.height = desired.height;
    }
    // Written as a negation so that NaN also takes the fallback. Each length is judged alone: 320
    // by 0 with a fallback of 200 by 100 gives 320 by 100.
    if (!(size.width >= 1))
        size.width = m_fallbackSize.width;
    if (!(size.height >= 1))
        size.height = m_fallbackSize.height;
    return size;
}

void QXMarkupCanvasHost::positionContent()
{
    if (m_isPositioningContent || subviews().empty())
        return;
    // Setting the frame can lead back here through layout(). The flag makes such a nested call
    // return at once.
    m_isPositioningContent = true;
    const std::shared_ptr<View> content = subviews().front();
    const CGRect target = CGRectMake(0, 0, m_reportedSize.width, m_reportedSize.height);
    // An unchanged frame is skipped, which spares a layout pass and lets callers place the content
    // as often as they like.
    if (!CGRectEqualToRect(content->frame(), target)) {
        content->setFrame(target);
        if (auto* flexible = dynamic_cast<QXView*>(content.get()))
            flexible->vlFlexLayout()->layoutInBounds(target);
    }
    m_isPositioningContent = false;
}

void QXMarkupCanvasHost::layout()
{
    if (!m_isPositioningContent)
        positionContent();
    scheduleSizeReport();
}

void QXMarkupCanvasHost::viewFrameDidChange(CGRect oldFrame)
{
    View::viewFrameDidChange(oldFrame);
    // The platform lays a resized view out at the next turn of its loop, once however often it changed.
    if (CGSizeEqualToSize(oldFrame.size, frame().size) || m_layoutQueued)
        return;
    // Several resizes in one turn share a single pass. A change of origin alone queues none.
    m_layoutQueued = true;
    auto weak = std::weak_ptr<QXMarkupCanvasHost>(std::static_pointer_cast<QXMarkupCanvasHost>(shared_from_this()));
    platform::dispatch::Queue::main()->async([weak] {
        if (auto host = weak.lock()) {
            // Cleared before layout() runs, so a resize made during that pass can queue another.
            host->m_layoutQueued = false;
            host->layout();
        }
    });
}

void QXMarkupCanvasHost::scheduleSizeReport()
{
    if (m_sizeReportScheduled)
        return;
    // Further requests are absorbed until sizeReport() clears the flag, so a burst of model
    // changes gives one measurement.
    m_sizeReportScheduled = true;
    auto weak = std::weak_ptr<QXMarkupCanvasHost>(std::static_pointer_cast<QXMarkupCanvasHost>(shared_from_this()));
    platform::dispatch::Queue::main()->async([weak] {
        if (auto host = weak.lock())
            host->sizeReport();
    });
}

void QXMarkupCanvasHost::sizeReport()
{
    // Cleared first, so a request made while measuring, placing or in the callback queues a new
    // report instead of being lost.
    m_sizeReportScheduled = false;
    const CGSize measured = measure();
    // Small differences are dropped: with 300 reported, a measured 300.4 leaves 300 in place, and
    // the callback is told 300.
    if (movesMoreThanTolerance(measured, m_reportedSize)) {
        m_reportedSize = measured;
        positionContent();
    }
    // Copied: the callback may replace itself.
    if (auto change = m_onReportedSizeChange)
        change(m_reportedSize);
}

void QXMarkupCanvasHost::modelDidChange()
{
    // Only content that is itself a flex host is checked for motion. While it moves, this change
    // queues nothing, which avoids a report for each step of the motion.
    if (!subviews().empty() && dynamic_cast<QXFlexHostView*>(subviews().front().get())) {
        auto* helper = vlHelperMaybe(*subviews().front());
        if (helper && helper->motionIfExists() && helper->motionIfExists()->moving())
            return;
    }
    scheduleSizeReport();
}
