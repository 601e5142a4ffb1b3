/*
 * Hosts an Audio Unit's own editor or a generic parameter list, below a strip that opens to show a
 * filter field for that list. Attaching to a model builds the remote view, and later updates bring
 * it back in line with the node's settings and with VoiceOver. Sizes travel outward: the editor's
 * size plus the strip's height becomes the size this view reports to its flex layout. The strip's
 * current height is shared by the constraints, the frames and the animation, so a change to it has
 * to reach all of them. Callbacks hold the view weakly and do nothing once it is gone.
 */
#include "PXAudioUnitView.h"

#include <algorithm>

#include "PXAudioUnitNode.h"
#include "PXGenericAUFilterField.h"
#include "PXGenericAudioUnitView.h"
#include "PXPopoverModel.h"
#include "PXViewModel.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXInfoElement.h"
#include "QXModelFilter.h"
#include "QXTextField.h"
#include "VLAUView.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Scroller.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "ZLDebug.h"
#include "platform/Foundation/Check.h"
#include "QXObjectFromInfo.h"
#include "QXWindow.h"

using platform::appkit::Event;
using platform::appkit::View;
using platform::foundation::Value;
using platform::observation::NotificationCenter;

namespace {

// Attaching sets this value to true, and updateAUView then keeps it equal to the remote view's
// loading state.
constexpr const char* kLoadingBinding = "qxLoadingKey";
constexpr double kContentHugging = 501;

// The Audio Unit settings markup names these classes; they are there as soon as the framework is.
[[maybe_unused]] const bool kRegistered = [] {
    PXAudioUnitView::registerInfoClass();
    return true;
}();

} // namespace

// Flipped, so heights grow downwards from the top edge. Clipping hides whatever part of the field
// lies outside a strip that is only partly open.
PXFilterStripView::PXFilterStripView(CGRect frame)
    : View(frame)
{
    setFlipped(true);
    setClipsToBounds(true);
}

void PXAudioUnitView::registerInfoClass()
{
    QXRegisterInfoClass("PXAudioUnitView", [] { return std::make_shared<PXAudioUnitView>(); });
    PXGenericAudioUnitView::registerInfoClass();
    PXGenericAUFilterField::registerInfoClass();
}

PXAudioUnitView::PXAudioUnitView(CGRect frame)
    : QXDrawView(frame)
{
    setFlipped(true);
    setContentHuggingPriority(kContentHugging, false);
    setContentHuggingPriority(kContentHugging, true);
}

PXAudioUnitView::~PXAudioUnitView()
{
    // Observers, animation and key monitor go first, so none of them is still installed while the
    // remote view and the markup elements are taken apart.
    m_voiceOverObservation.reset();
    stopStripAnimation();
    m_editorFrameObserver.reset();
    m_loadedObserver.reset();
    m_frameObserver.reset();
    removeKeyMonitor();
    if (m_remoteView) {
        // An editor that only borrowed a helper lets go of the model it was lent.
        if (const auto& editor = m_remoteView->audioUnitView()) {
            auto* element = vlHelperMaybe(*editor);
            if (element && element->isHelper())
                element->setModel(nullptr);
        }
        m_remoteView->removeFromSuperview();
    }
    if (m_filterElement)
        m_filterElement->discardView();
    if (m_genericElement)
        m_genericElement->discardView();
}

// The model may be the node itself or a popover or view model that answers a node. No model, or a
// model without a node, gives null; any other kind of model, or a node that is not an Audio Unit
// node, is a programming error and fails hard.
std::shared_ptr<PXAudioUnitNode> PXAudioUnitView::audioUnitNode() const
{
    const auto& model = const_cast<PXAudioUnitView*>(this)->vlHelper().model();
    if (!model)
        return nullptr;
    if (auto node = std::dynamic_pointer_cast<PXAudioUnitNode>(model))
        return node;
    // Only the Audio Unit settings markup places this view, bound to a model of its node.
    std::shared_ptr<PXNode> node;
    if (auto face = std::dynamic_pointer_cast<PXPopoverModel>(model))
        node = face->node();
    else if (auto settings = std::dynamic_pointer_cast<PXViewModel>(model))
        node = settings->node();
    else
        platform::fail("the Audio Unit editor view's model (" + model->className() + ") answers no node");
    if (!node)
        return nullptr;
    auto unit = std::dynamic_pointer_cast<PXAudioUnitNode>(node);
    platform::check(unit != nullptr, "the Audio Unit editor view's node is not an Audio Unit node");
    return unit;
}

// Null while the editor is still loading as well as for a custom editor, so everything that
// depends on the list, such as opening the filter or validating its menu item, waits until the
// list is really there.
std::shared_ptr<PXGenericAudioUnitView> PXAudioUnitView::genericView() const
{
    if (!m_remoteView || !m_remoteView->isGeneric() || m_remoteView->loadingView())
        return nullptr;
    return std::dynamic_pointer_cast<PXGenericAudioUnitView>(m_remoteView->audioUnitView());
}

std::shared_ptr<QXTextField> PXAudioUnitView::filterField() const
{
    return m_filterElement ? std::dynamic_pointer_cast<QXTextField>(m_filterElement->view()) : nullptr;
}

PXAudioUnitViewRules::FilterFieldMetrics PXAudioUnitView::filterMetrics() const
{
    const auto info = QXInfo::infoForKey("GenericAUFilterField");
    return PXAudioUnitViewRules::FilterFieldMetrics::fromInfo(info.get());
}

bool PXAudioUnitView::voiceOverRunning() const
{
    return platform::appkit::Workspace::shared().isVoiceOverEnabled();
}

void PXAudioUnitView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    const auto node = audioUnitNode();
    const auto instance = node ? node->auInstance() : nullptr;
    if (!instance)
        return;
    // Set before the remote view exists; the updateAUView call at the end corrects it if the
    // editor is already available.
    vlHelper().setValue(Value(true), kLoadingBinding);

    if (m_remoteView)
        m_remoteView->removeFromSuperview();
    m_remoteView.reset();
    // These constraints tie the old remote view to this one. They are deactivated before their
    // pointers are dropped, and pinRemoteView makes a new pair.
    for (auto* constraint : {&m_remoteWidthConstraint, &m_remoteHeightConstraint}) {
        if (*constraint)
            (*constraint)->setActive(false);
        constraint->reset();
    }
    m_editorFrameObserver.reset();
    if (m_genericElement)
        m_genericElement->discardView();
    m_genericElement.reset();

    VLAUEdgeInsets insets;
    if (const auto& info = vlHelper().info()) {
        const QXEdgeInsets border = info->insetsForKey("borderInsets", QXEdgeInsets {});
        insets = {border.top, border.left, border.bottom, border.right};
    }
    // This view owns the remote view, which is given the factory below, so a strong pointer in
    // that callback could keep both alive for good.
    std::weak_ptr<View> weak = weak_from_this();
    m_remoteView = VLAUView::create(instance, insets, [weak]() -> std::shared_ptr<View> {
        auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock());
        return self ? self->makeGenericView() : nullptr;
    });
    m_remoteView->setIsLocked(node->isLocked());
    m_remoteView->setInstallResizeHandles(true);
    m_remoteView->setPostsFrameChangedNotifications(true);
    auto& center = NotificationCenter::defaultCenter();
    // Both observers are limited to this one remote view. Loading calls for a full update, because
    // the editor has to be configured and observed; a frame change only needs the size worked out
    // again.
    m_loadedObserver = center.addObserver(VLUAUViewRemoteViewLoadedNotification, m_remoteView.get(), nullptr, [weak](const auto&) {
        if (auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock()))
            self->vlUpdate();
    });
    m_frameObserver = center.addObserver(platform::appkit::kViewFrameDidChangeNotification, m_remoteView.get(), nullptr,
        [weak](const auto&) {
            if (auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock()))
                self->updateSize();
        });
    m_remoteView->setPreferGeneric(node->preferGenericUI() || voiceOverRunning());

    addSubview(m_remoteView);
    // Pinning uses the strip's present height, and closing the filter then corrects it. With a
    // strip left open at 40, the height constant starts at -40 and becomes 0 when the filter
    // closes.
    pinRemoteView();
    closeParameterFilter();
    ensureFilterStrip();

    // Observed once and kept when another model is attached, since the callback looks up the
    // current remote view. It hops to the main queue and locks the weak pointer only there, so the
    // view may go away in between.
    if (!m_voiceOverObservation) {
        m_voiceOverObservation = platform::appkit::Workspace::shared().observe("isVoiceOverEnabled", 0, [weak](const auto&) {
            platform::dispatch::Queue::main()->async([weak] {
                auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock());
                if (!self)
                    return;
                if (self->m_remoteView)
                    self->m_remoteView->voiceOverEnabledDidChange();
                self->updateAUView();
            });
        });
    }
    layoutParts();
    installGenericScrollers();
    updateAUView();
}

void PXAudioUnitView::installGenericScrollers()
{
    const auto& info = vlHelper().info();
    const auto& scroll = m_remoteView ? m_remoteView->genericScrollView() : nullptr;
    if (!info || !scroll)
        return;
    // The axes are independent: a missing description or a failed scroller on one leaves the other
    // to be tried.
    for (const bool vertical : {true, false}) {
        const auto described = info->childInfoForKey(vertical ? "qxVScrollbar" : "qxHScrollbar");
        if (!described)
            continue;
        auto made = vlObjectFromInfo<platform::appkit::Scroller>(described, "QXScroller");
        if (!made.ok() || !made.value()) {
            // The list keeps the scroll view's own scroller.
            ZLLogf(ZLLogLevelError, "No scroller for the generic Audio Unit list: %@\n",
                made.ok() ? std::string("none made") : made.error().message);
            continue;
        }
        if (vertical)
            scroll->setVerticalScroller(made.value());
        else
            scroll->setHorizontalScroller(made.value());
    }
}

// Called back by the remote view when it needs the generic list. An open filter is bound to the
// previous list's filter model, so it is closed before the element behind that list is replaced.
// The new list shares this view's model, and a failure to build it gives null.
std::shared_ptr<View> PXAudioUnitView::makeGenericView()
{
    closeParameterFilter();
    const auto info = QXInfo::infoForKey("GenericAUView");
    m_genericElement = std::make_unique<QXInfoElement>(info, vlHelper().model());
    auto made = m_genericElement->ensureView();
    return made ? std::dynamic_pointer_cast<View>(made.value()) : nullptr;
}

bool PXAudioUnitView::vlUpdateCustom()
{
    // The result tells only whether the base class changed something; the editor is brought up to
    // date either way.
    const bool changed = QXDrawView::vlUpdateCustom();
    updateAUView();
    return changed;
}

// Brings the remote view in line with the node. Lock and generic mode are written only when they
// differ, which matters because this runs on every custom update. The filter is settled before the
// editor is configured, and the size is worked out last, when the rest is in place.
void PXAudioUnitView::updateAUView()
{
    const auto node = audioUnitNode();
    if (!node || !m_remoteView)
        return;
    if (m_remoteView->isLocked() != node->isLocked())
        m_remoteView->setIsLocked(node->isLocked());
    const auto descriptor = m_remoteView->instance() ? m_remoteView->instance()->descriptor() : nullptr;
    // One reason is enough: the node prefers the generic list, VoiceOver is running, or the unit
    // is known to have no custom view. Without a descriptor the third reason does not count.
    const bool generic = node->preferGenericUI() || voiceOverRunning() || (descriptor && !descriptor->hasCustomView());
    if (m_remoteView->preferGeneric() != generic)
        m_remoteView->setPreferGeneric(generic);
    // Closing comes before the pinned check, which may open a filter again but only over a generic
    // list.
    if (!genericView())
        closeParameterFilter();
    updatePinnedParameterFilter();

    const auto editor = m_remoteView->audioUnitView();
    if (editor) {
        auto* element = vlHelperMaybe(*editor);
        // An editor built from markup borrows this view's model if it is a helper without one, and
        // this view's info if it has none. What it already has is left alone. For other editors,
        // only a helper that already exists is updated.
        if (auto* markup = dynamic_cast<QXView*>(editor.get())) {
            auto& helper = markup->vlHelper();
            if (helper.isHelper() && !helper.model())
                helper.setModel(vlHelper().model());
            if (!helper.info() && vlHelper().info())
                (void)markup->vlSetInfo(vlHelper().info());
            element = &helper;
        }
        if (auto colour = vlHelper().info() ? vlHelper().info()->colorForKey("qxLoadingSpinnerColor", QXInfo::appearanceStyles())
                                            : std::nullopt)
            m_remoteView->setLoadingSpinnerColor(platform::graphics::Color::sRGB(colour->red, colour->green, colour->blue, colour->alpha));
        if (element)
            element->updateView();
    }
    const bool loading = m_remoteView->loadingView();
    // The default is the opposite of the wanted value, so a missing entry counts as different. If
    // loading is false and nothing is stored, the lookup answers true and false gets written.
    if (vlHelper().boolValueForName(kLoadingBinding, !loading) != loading)
        vlHelper().setValue(Value(loading), kLoadingBinding);
    observeAudioUnitView(editor);
    updateSize();
}

void PXAudioUnitView::observeAudioUnitView(const std::shared_ptr<View>& view)
{
    // An editor already being observed is left alone, and so is a missing one. The same editor is
    // observed again if attaching dropped its observer.
    if (view == m_observedEditor.lock() && (m_editorFrameObserver || !view))
        return;
    m_editorFrameObserver.reset();
    m_observedEditor = view;
    if (!view)
        return;
    view->setPostsFrameChangedNotifications(true);
    std::weak_ptr<View> weak = weak_from_this();
    // Decided once here, because the kind of editor cannot change during the observation. The
    // generic list takes the deferred route and a custom editor is measured at once.
    const bool generic = std::dynamic_pointer_cast<PXGenericAudioUnitView>(view) != nullptr;
    m_editorFrameObserver = NotificationCenter::defaultCenter().addObserver(platform::appkit::kViewFrameDidChangeNotification,
        view.get(), nullptr, [weak, generic](const auto&) {
            auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock());
            if (!self)
                return;
            if (generic)
                self->genericViewResized();
            else
                self->updateSize();
        });
}

// Gathers a burst of frame changes into one measurement: while one is queued, further calls return
// at once.
void PXAudioUnitView::genericViewResized()
{
    if (m_resizePending)
        return;
    m_resizePending = true;
    std::weak_ptr<View> weak = weak_from_this();
    platform::dispatch::Queue::main()->async([weak] {
        auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock());
        if (!self)
            return;
        // Cleared before measuring, so a resize caused by updateSize itself can queue another pass
        // and is not lost.
        self->m_resizePending = false;
        self->updateSize();
    });
}

void PXAudioUnitView::updateSize()
{
    if (!m_remoteView)
        return;
    // The list's scroll view keeps its clip to its own frame only when told to lay it out again.
    if (const auto& scroller = m_remoteView->genericScrollView())
        scroller->tile();
    std::optional<CGSize> editorFrame;
    if (const auto& editor = m_remoteView->audioUnitView())
        editorFrame = editor->frame().size;
    // When the rules give no size, the last one stays in force. If they answer 400 by 300 and the
    // strip is 40 high, the view reports 400 by 340.
    const auto size = PXAudioUnitViewRules::editorSize(
        m_remoteView->intrinsicContentSize(), m_remoteView->frame().size, m_remoteView->isGeneric(), editorFrame);
    if (!size)
        return;
    m_specifiedSize = CGSizeMake(size->width, size->height + m_stripHeight);
    const auto& layout = vlFlexLayout();
    layout->setMeasuredLength(QXFlexAxis::Horizontal, m_specifiedSize->width);
    layout->setMeasuredLength(QXFlexAxis::Vertical, m_specifiedSize->height);
}

CGSize PXAudioUnitView::intrinsicContentSize() const
{
    // Until a first size has been worked out, the base class answers.
    return m_specifiedSize ? *m_specifiedSize : QXDrawView::intrinsicContentSize();
}

// Stacks the strip on top of the remote view. In bounds of 500 by 300 with a strip of 40, the
// strip gets 500 by 40 and the remote view 500 by 260, starting at y 40. Heights and widths stop
// at zero when there is too little room. The field gets only its x and width here; its y belongs
// to placeFilterField.
void PXAudioUnitView::layoutParts()
{
    const CGRect area = bounds();
    if (m_filterStrip)
        m_filterStrip->setFrame(CGRectMake(0, 0, area.size.width, m_stripHeight));
    if (m_remoteView)
        m_remoteView->setFrame(CGRectMake(0, m_stripHeight, area.size.width, std::max(0.0, area.size.height - m_stripHeight)));
    if (auto field = filterField()) {
        const auto metrics = filterMetrics();
        const CGRect frame = field->frame();
        field->setFrame(CGRectMake(metrics.insets.left, frame.origin.y,
            std::max(0.0, area.size.width - metrics.insets.left - metrics.insets.right), frame.size.height));
    }
}

void PXAudioUnitView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    layoutParts();
}

void PXAudioUnitView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // Each animation frame lays out the window, so without one the animation is stopped.
    if (!window())
        stopStripAnimation();
}

std::vector<std::string> PXAudioUnitView::vlUpdateCustomStyles() const
{
    auto styles = QXDrawView::vlUpdateCustomStyles();
    // Follows the mode asked for and not genericView, so the generic style already applies while
    // the list is loading.
    if (m_remoteView && m_remoteView->preferGeneric())
        styles.push_back("generic");
    else if (m_remoteView)
        styles.push_back("loaded");
    return styles;
}

std::vector<std::shared_ptr<QXView>> PXAudioUnitView::vlChildren() const
{
    std::vector<std::shared_ptr<QXView>> children;
    for (const auto& child : QXDrawView::vlChildren()) {
        // The remote view and the strip get their frames from layoutParts, so they are not
        // reported as markup children.
        if (m_remoteView && (child == std::static_pointer_cast<View>(m_remoteView) || child == std::static_pointer_cast<View>(m_filterStrip)))
            continue;
        children.push_back(child);
    }
    return children;
}

// MARK: - The filter

void PXAudioUnitView::ensureFilterStrip()
{
    // Made once and then kept, also across models and while the filter is closed; a closed strip
    // simply has height zero.
    if (m_filterStrip)
        return;
    m_filterStrip = std::make_shared<PXFilterStripView>(CGRectMake(0, 0, bounds().size.width, 0));
    addSubview(m_filterStrip);
    // The strip's size is its constraints' (the platform places no origins: layoutParts does).
    m_filterStrip->setTranslatesAutoresizingMaskIntoConstraints(false);
    const auto self = std::static_pointer_cast<View>(shared_from_this());
    using platform::appkit::LayoutAttribute;
    using platform::appkit::LayoutConstraint;
    using platform::appkit::LayoutRelation;
    LayoutConstraint::make(m_filterStrip, LayoutAttribute::Width, LayoutRelation::Equal, self, LayoutAttribute::Width, 1, 0)
        ->setActive(true);
    // Kept in a member because stripHeightChanged moves this constant when the strip grows or
    // shrinks.
    m_stripHeightConstraint = LayoutConstraint::make(
        m_filterStrip, LayoutAttribute::Height, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, m_stripHeight);
    m_stripHeightConstraint->setActive(true);
}

void PXAudioUnitView::pinRemoteView()
{
    // Full width, from the strip's bottom to the view's: its height is the view's less the strip's.
    const auto self = std::static_pointer_cast<View>(shared_from_this());
    using platform::appkit::LayoutAttribute;
    using platform::appkit::LayoutConstraint;
    using platform::appkit::LayoutRelation;
    m_remoteWidthConstraint = LayoutConstraint::make(
        m_remoteView, LayoutAttribute::Width, LayoutRelation::Equal, self, LayoutAttribute::Width, 1, 0);
    m_remoteHeightConstraint = LayoutConstraint::make(
        m_remoteView, LayoutAttribute::Height, LayoutRelation::Equal, self, LayoutAttribute::Height, 1, -m_stripHeight);
    m_remoteWidthConstraint->setActive(true);
    m_remoteHeightConstraint->setActive(true);
}

// Carries m_stripHeight, which the caller must have set already, to both height constraints and
// then to the frames. Changing the height without this call would leave constraints and frames at
// odds.
void PXAudioUnitView::stripHeightChanged()
{
    if (m_stripHeightConstraint)
        m_stripHeightConstraint->setConstant(m_stripHeight);
    if (m_remoteHeightConstraint)
        m_remoteHeightConstraint->setConstant(-m_stripHeight);
    layoutParts();
}

void PXAudioUnitView::layOutWindow()
{
    const auto owner = window();
    if (!owner)
        return;
    auto layOut = [&owner] {
        if (const auto& content = owner->contentView())
            content->layoutSubtreeIfNeeded();
    };
    // A markup window's end-of-event pass can change the layout again, so a second pass follows
    // it. An animation frame thus ends with the window settled at the new strip height.
    layOut();
    if (auto* markup = dynamic_cast<QXWindow*>(owner.get())) {
        markup->performEndOfEventPass();
        layOut();
    }
}

bool PXAudioUnitView::fieldHasFocus() const
{
    const auto field = filterField();
    const auto owner = window();
    if (!field || !owner)
        return false;
    const auto responder = owner->firstResponder();
    // While a text field is being edited, AppKit makes its field editor the first responder
    // instead of the field, so either one counts as focus.
    return responder == std::static_pointer_cast<platform::appkit::Responder>(field)
        || (field->currentEditor() && responder == std::static_pointer_cast<platform::appkit::Responder>(field->currentEditor()));
}

// Opens the filter in one of two ways. With focusing, the strip slides open and the field takes
// the keyboard; without it, as used for VoiceOver, the strip jumps to full height and focus stays
// where it is. Nothing happens while no generic list is loaded. An existing field is reused.
void PXAudioUnitView::openParameterFilter(bool focusing)
{
    const auto list = genericView();
    const auto filter = list ? list->itemsFilter() : nullptr;
    if (!filter)
        return;
    // Asking for the filter explicitly removes the pin, so Escape can then close it.
    if (focusing)
        m_filterPinned = false;
    const auto metrics = filterMetrics();
    if (!m_filterElement) {
        ensureFilterStrip();
        m_filterElement = std::make_unique<QXInfoElement>(QXInfo::infoForKey("GenericAUFilterField"), filter);
        auto made = m_filterElement->ensureView();
        auto field = made ? std::dynamic_pointer_cast<QXTextField>(made.value()) : nullptr;
        if (!field) {
            // Dropping the element lets the next request try again, since an existing element is
            // taken to hold a usable field.
            m_filterElement.reset();
            return;
        }
        field->setFrame(CGRectMake(metrics.insets.left, 0,
            std::max(0.0, bounds().size.width - metrics.insets.left - metrics.insets.right), metrics.fieldHeight));
        field->setAutoresizingMask(platform::appkit::kViewWidthSizable);
        // Position and transparency are set before the field joins the strip, so it cannot appear
        // for a moment at full strength.
        placeFilterField(m_stripHeight);
        field->setAlphaValue(0);
        m_filterStrip->addSubview(field);
    }
    // Checked apart from the field, because hiding removes the monitor at once while the field
    // stays until the strip has closed. Returning nothing swallows the key; any other event passes
    // on unchanged.
    if (!m_keyMonitor) {
        std::weak_ptr<View> weak = weak_from_this();
        m_keyMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskKeyDown,
            [weak](const Event& event) -> std::optional<Event> {
                auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock());
                if (self && PXAudioUnitViewRules::isFilterEscape(event) && self->handleFilterEscape(event))
                    return std::nullopt;
                return event;
            });
    }
    if (focusing) {
        // If the strip is still sliding shut, it turns round at its present height, and the
        // completion that would have discarded the field is replaced.
        animateFilterStrip(metrics.fullHeight(), nullptr);
        if (auto field = filterField(); field && window()) {
            window()->makeFirstResponder(field);
            field->selectText();
        }
    } else {
        stopStripAnimation();
        setFilterStripHeight(metrics.fullHeight());
    }
}

// Escape works in two steps: the first clears any text and the second closes the filter. False
// lets the key travel on, as happens without focus or with an empty pinned filter.
bool PXAudioUnitView::handleFilterEscape(const Event& event)
{
    const auto field = filterField();
    const auto owner = window();
    if (!field || !owner || !fieldHasFocus())
        return false;
    // An event that names a window must name this one. With number zero there is nothing to
    // compare, so it is enough that the window is visible.
    if (event.windowNumber != 0 ? event.windowNumber != owner->windowNumber() : !owner->isVisible())
        return false;
    if (!field->stringValue().empty()) {
        // The field editor holds its own copy of the text during editing, so it is emptied along
        // with the field and the model value.
        if (auto editor = field->currentEditor())
            editor->setString("");
        field->setStringValue("");
        field->vlHelper().editModelValue(Value(std::string()), true);
        return true;
    }
    if (m_filterPinned)
        return false;
    hideParameterFilter();
    return true;
}

// Slides the strip shut, unless the filter is pinned and the reason for the pin still holds. The
// text is cleared at the start, so the full list is back while the strip is still moving.
void PXAudioUnitView::hideParameterFilter()
{
    if (!m_filterElement || (m_filterPinned && pinsParameterFilter()))
        return;
    m_filterPinned = false;
    const bool hadFocus = fieldHasFocus();
    removeKeyMonitor();
    if (auto field = filterField()) {
        field->setStringValue("");
        if (auto filter = std::dynamic_pointer_cast<QXModelFilter>(m_filterElement->model()))
            filter->clearFilterText();
    }
    if (hadFocus && window())
        window()->makeFirstResponder(nullptr);
    // Only compared and never followed, so it may outlive its element. If another element has
    // taken its place by the end, the completion leaves that one alone.
    QXInfoElement* closing = m_filterElement.get();
    std::weak_ptr<View> weak = weak_from_this();
    animateFilterStrip(0, [weak, closing] {
        auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock());
        if (!self || self->m_filterElement.get() != closing)
            return;
        if (auto field = self->filterField())
            field->removeFromSuperview();
        self->m_filterElement->discardView();
        self->m_filterElement.reset();
    });
}

// Closes at once, without animation, for when the list itself goes away or is replaced. The early
// return keeps repeated calls cheap: updateAUView calls this on every update that has no generic
// list.
void PXAudioUnitView::closeParameterFilter()
{
    stopStripAnimation();
    if (!filterField() && m_stripHeight == 0)
        return;
    // Read while the field still exists; once the element is gone, fieldHasFocus answers false and
    // the focus would not be released below.
    const bool hadFocus = fieldHasFocus();
    removeKeyMonitor();
    if (m_filterElement) {
        if (auto filter = std::dynamic_pointer_cast<QXModelFilter>(m_filterElement->model()))
            filter->clearFilterText();
        if (auto field = filterField())
            field->removeFromSuperview();
        m_filterElement->discardView();
        m_filterElement.reset();
    }
    m_filterPinned = false;
    m_stripHeight = 0;
    stripHeightChanged();
    updateSize();
    if (hadFocus && window())
        window()->makeFirstResponder(nullptr);
}

bool PXAudioUnitView::pinsParameterFilter() const
{
    return voiceOverRunning() && genericView() != nullptr;
}

void PXAudioUnitView::updatePinnedParameterFilter()
{
    if (pinsParameterFilter()) {
        // A filter that is already open is not pinned. The pin marks only one opened here, and it
        // stays off if the field could not be made.
        if (!m_filterElement) {
            openParameterFilter(false);
            m_filterPinned = m_filterElement != nullptr;
        }
        return;
    }
    if (!m_filterPinned)
        return;
    const auto field = filterField();
    // After VoiceOver stops, a filter in use stays open. It also stays pinned, so a later update
    // checks it again and hides it once it is empty and out of focus.
    if (fieldHasFocus() || (field && !field->stringValue().empty()))
        return;
    m_filterPinned = false;
    hideParameterFilter();
}

void PXAudioUnitView::removeKeyMonitor()
{
    if (m_keyMonitor)
        Event::removeMonitor(m_keyMonitor);
    m_keyMonitor.reset();
}

// MARK: - The strip's animation

void PXAudioUnitView::stopStripAnimation()
{
    // Without this, the next animation would measure its time from the previous one's first frame.
    m_stripStart.reset();
    auto link = std::exchange(m_stripLink, nullptr);
    if (!link)
        return;
    // Stopped now, let go of after the frame that may be delivering this call.
    link->setPaused(true);
    platform::dispatch::Queue::main()->async([link] { });
}

// Moves the strip from wherever it stands now. A completion left from an interrupted animation is
// overwritten without being run, which is how reopening cancels a pending close.
void PXAudioUnitView::animateFilterStrip(double to, std::function<void()> completion)
{
    stopStripAnimation();
    m_stripFrom = m_stripHeight;
    m_stripTo = to;
    m_stripCompletion = std::move(completion);
    const auto owner = window();
    // With no distance to cover or no window to show it, the height is set directly and the
    // completion runs before this returns.
    if (m_stripFrom == m_stripTo || !owner) {
        setFilterStripHeight(to);
        if (auto done = std::exchange(m_stripCompletion, nullptr))
            done();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    auto tick = [weak](platform::quartz::DisplayLink& link) {
        auto self = std::static_pointer_cast<PXAudioUnitView>(weak.lock());
        if (!self)
            return;
        // Time counts from the first frame delivered. If that is stamped 10.00 and the next 10.05,
        // the elapsed values are 0 and 0.05, so a late start skips nothing.
        if (!self->m_stripStart)
            self->m_stripStart = link.timestamp();
        const double elapsed = link.timestamp() - *self->m_stripStart;
        self->setFilterStripHeight(PXAudioUnitViewRules::easedStripHeight(self->m_stripFrom, self->m_stripTo, elapsed));
        self->layOutWindow();
        if (elapsed < PXAudioUnitViewRules::kStripAnimationSeconds)
            return;
        self->stopStripAnimation();
        // Emptied before it is called, so it runs once, and a completion that starts another
        // animation does not have its successor wiped.
        if (auto done = std::exchange(self->m_stripCompletion, nullptr))
            done();
    };
    // The frames of the window's screen; a window placed on no screen yet still animates, at 60 a second.
    const auto screen = owner->screen() ? owner->screen() : platform::appkit::Screen::mainScreen();
    m_stripLink = screen ? screen->displayLink(std::move(tick)) : platform::quartz::DisplayLink::create(60, std::move(tick));
}

// The aligned height is stored first, because the field's position, its alpha, the constraints and
// the reported size are all derived from it. Without a window the scale is passed as zero.
void PXAudioUnitView::setFilterStripHeight(double height)
{
    const auto owner = window();
    m_stripHeight = PXAudioUnitViewRules::pixelAligned(height, owner ? owner->backingScaleFactor() : 0);
    placeFilterField(m_stripHeight);
    if (auto field = filterField())
        field->setAlphaValue(PXAudioUnitViewRules::fieldAlpha(m_stripHeight, filterMetrics().fullHeight()));
    stripHeightChanged();
    updateSize();
}

void PXAudioUnitView::placeFilterField(double height)
{
    const auto field = filterField();
    if (!field)
        return;
    const auto metrics = filterMetrics();
    const double top = PXAudioUnitViewRules::fieldTop(metrics.insets.top, metrics.fullHeight(), height);
    // Only y moves here. Comparing first avoids a needless frame change when the position is the
    // same.
    if (field->frame().origin.y != top)
        field->setFrameOrigin(CGPointMake(field->frame().origin.x, top));
}

// MARK: - Keys and menus

bool PXAudioUnitView::performKeyEquivalent(const Event& event)
{
    // The key is taken only when a visible generic list can use it; otherwise the base class gets
    // its chance.
    if (PXAudioUnitViewRules::isFindKey(event) && window() && !isHiddenOrHasHiddenAncestor() && genericView()) {
        openParameterFilter(true);
        return true;
    }
    return QXDrawView::performKeyEquivalent(event);
}

bool PXAudioUnitView::respondsToAction(std::string_view action) const
{
    // Answers for the action alone, whether or not there is a list. validateMenuItem disables the
    // item without one, and openParameterFilter returns early.
    return action == kShowParameterFilterAction || action == kFindPanelAction;
}

void PXAudioUnitView::performAction(std::string_view action, const platform::appkit::MenuItem&)
{
    if (respondsToAction(action))
        openParameterFilter(true);
}

bool PXAudioUnitView::validateMenuItem(const platform::appkit::MenuItem& item)
{
    if (respondsToAction(item.action))
        return genericView() != nullptr;
    return true;
}
