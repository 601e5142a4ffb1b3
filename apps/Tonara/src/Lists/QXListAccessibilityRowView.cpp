// QXListAccessibilityRowView: row frames and content fitting, click routing, the accessibility element with its
// moved notices and announcements, the centre's context menu, the show-menu action and the menu's style.
#include "QXListAccessibilityRowView.h"

#include <cmath>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/DelayedPerform.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXAccessibilityFocusRecord.h"
#include "QXButtonView.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXEmbeddedListView.h"
#include "QXFlexLayout.h"
#include "QXInfo.h"
#include "QXListModelProtocols.h"
#include "QXListReorderDragger.h"
#include "QXListScrollView.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXMarkupDisclosureView.h"
#include "QXModelTree.h"
#include "QXMotion.h"
#include "QXPopupMenuView.h"
#include "QXScrollView.h"
#include "QXSelection.h"
#include "QXSliderView.h"
#include "QXSwitchView.h"
#include "QXTextField.h"
#include "TNQXContainerView.h"
#include "TNQXListServices.h"
#include "TNQXListView.h"

using platform::appkit::AccessibilityCustomAction;
using platform::appkit::AccessibilityCustomActions;
using platform::appkit::AccessibilityElement;
using platform::appkit::AccessibilityElements;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::appkit::View;

namespace {

// True while `contextMenuAtCentre` is looking for a menu. `menuForEvent` then leaves out
// registering the menu with the list, as nothing is being opened.
bool s_menuProbeActive = false;

// The name under which the delayed notice is queued; the same name is needed to cancel it.
constexpr const char* kMovedSelector = "postAccessibilityMoved";
constexpr const char* kReorderHint = "To reorder, press Option-Up Arrow or Option-Down Arrow.";
// Limits both the walk down in `fitContentToBounds` and the walk up in `fittedFrame`. The two have
// to agree, or a view would be told of a fit that it does not get.
constexpr int kFittingLevels = 4;

// Starts at the superview, so a list passed in does not find itself. The nearest list wins when
// lists are nested.
std::shared_ptr<TNQXListView> enclosingList(const View& view)
{
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto list = std::dynamic_pointer_cast<TNQXListView>(ancestor))
            return list;
    }
    return nullptr;
}

bool isGhost(const View& view)
{
    return TNQXListServices::shared().isTransitionGhost(view);
}

// The parent's only subview that is no transition ghost, or none.
std::shared_ptr<View> soleContent(const View& parent)
{
    std::shared_ptr<View> only;
    for (const auto& subview : parent.subviews()) {
        if (isGhost(*subview))
            continue;
        // A second real subview means that the parent lays out several things, so none of them is
        // its sole content.
        if (only)
            return nullptr;
        only = subview;
    }
    return only;
}

// Strictly under half a point on both axes: an origin of 0.4 still counts as zero, 0.5 does not.
bool nearOrigin(CGPoint origin)
{
    return std::fabs(origin.x) < 0.5 && std::fabs(origin.y) < 0.5;
}

bool isInside(const View& view, const View& ancestor)
{
    for (const View* each = &view; each; each = each->superview().get()) {
        if (each == &ancestor)
            return true;
    }
    return false;
}

// Turns an empty text into none, so that callers go on to their next source.
std::optional<std::string> nonEmpty(std::optional<std::string> text)
{
    if (text && text->empty())
        return std::nullopt;
    return text;
}

void announceHighPriority(const std::string& text)
{
    platform::appkit::postAccessibilityNotification(AccessibilityElement::application(),
        platform::appkit::kAccessibilityAnnouncementRequestedNotification,
        {{platform::appkit::kAccessibilityAnnouncementKey, text},
            {platform::appkit::kAccessibilityPriorityKey, int64_t(platform::appkit::kAccessibilityPriorityHigh)}});
}

// Names the element in the window's notice. Without a window there is nothing to post on.
void postLayoutChanged(const std::shared_ptr<View>& element)
{
    auto window = element->window();
    if (!window)
        return;
    platform::appkit::postAccessibilityNotification(AccessibilityElement::window(window),
        platform::appkit::kAccessibilityLayoutChangedNotification,
        {{platform::appkit::kAccessibilityUIElementsKey, std::vector<std::weak_ptr<View>>{element}}});
}

} // namespace

std::shared_ptr<TNQXListView> QXListAccessibilityRowView::enclosingList() const
{
    // The leading `::` reaches the helper above, which the member of the same name would otherwise
    // hide.
    return ::enclosingList(*this);
}

std::shared_ptr<QXListAccessibilityRowView> QXListAccessibilityRowView::sharedRow()
{
    // Needs a shared owner, so it cannot be used from the constructor or the destructor.
    return std::static_pointer_cast<QXListAccessibilityRowView>(shared_from_this());
}

// --- Frames.

void QXListAccessibilityRowView::vlSetRowFrame(CGRect frame, bool animated)
{
    // Only a row placed directly in a list gets rounding and content fitting. Anywhere else the
    // frame is passed on as it came.
    auto list = std::dynamic_pointer_cast<TNQXListView>(superview());
    if (!list) {
        vlSetFrame(frame, animated);
        return;
    }
    // Edges fall on whole points by default. In a scroll view whose flex style grows they fall on
    // backing pixels instead, with a scale of 2 assumed while there is no window.
    CGFloat scale = 1;
    if (auto scroll = std::dynamic_pointer_cast<QXListScrollView>(list->enclosingScrollView())) {
        if (const auto& layout = scroll->vlFlexLayout(); layout && layout->style().grow > 0)
            scale = window() ? window()->backingScaleFactor() : 2;
    }
    // std::round takes halves away from zero.
    const CGFloat top = std::round(CGRectGetMinY(frame) * scale) / scale;
    // Both edges are rounded, and the height follows from them, so neighbouring rows still meet.
    // At scale 1, rows 0 to 20.4 and 20.4 to 40.8 become 0 to 20 and 20 to 41. Rounding the
    // heights to 20 each would lose a point.
    const CGFloat bottom = std::round(CGRectGetMaxY(frame) * scale) / scale;
    const CGRect snapped = CGRectMake(frame.origin.x, top, frame.size.width, bottom - top);
    vlSetFrame(snapped, animated);
    fitContentToBounds();
    list->noteRowFrameChanged();
}

// Follows the chain of sole subviews down from the row and gives each one its parent's full size.
// It stops at the first level that has several subviews or one away from the origin, so content
// with a layout of its own is not stretched.
void QXListAccessibilityRowView::fitContentToBounds()
{
    View* parent = this;
    for (int level = 0; level < kFittingLevels && parent; ++level) {
        auto child = soleContent(*parent);
        if (!child || !nearOrigin(child->frame().origin))
            return;
        const CGRect target = CGRectMake(0, 0, parent->bounds().size.width, parent->bounds().size.height);
        if (auto* helper = vlHelperMaybe(*child); helper && helper->motionIfExists()) {
            QXMotion& motion = *helper->motionIfExists();
            // A running motion would go on writing frames towards its old target. It gets the new
            // target and its frame channels are finished at once. An idle motion is only seeded,
            // so its next run starts from the right frame.
            if (motion.moving()) {
                motion.setTargetFrame(target, 0);
                motion.finishChannels(QXMotion::kFrameChannels);
            } else if (!CGRectEqualToRect(child->frame(), target)) {
                motion.seedFrame(target);
            }
        }
        // Compared again, because finishing the motion may already have set the frame.
        if (!CGRectEqualToRect(child->frame(), target)) {
            if (auto* markup = dynamic_cast<QXView*>(child.get()))
                markup->vlSetFrame(target);
            else
                child->setFrame(target);
        }
        parent = child.get();
    }
}

// The same chain as in `fitContentToBounds`, seen from below. A view gets its parent's full size
// as its frame if each step up to the row is a sole subview at the origin. No value means that the
// row does not fit this view.
std::optional<CGRect> QXListAccessibilityRowView::fittedFrame(const View& view)
{
    const View* current = &view;
    for (int level = 0; level < kFittingLevels; ++level) {
        auto parent = current->superview();
        if (!parent)
            return std::nullopt;
        // With several subviews `only` is null and differs from `current`, so that case ends here
        // as well.
        auto only = soleContent(*parent);
        if (only.get() != current || !nearOrigin(current->frame().origin))
            return std::nullopt;
        if (dynamic_cast<const QXListAccessibilityRowView*>(parent.get())) {
            // The size is that of the view's direct parent, not of the row reached at the end of
            // the walk.
            const CGSize size = view.superview()->bounds().size;
            return CGRectMake(0, 0, size.width, size.height);
        }
        current = parent.get();
    }
    return std::nullopt;
}

bool QXListAccessibilityRowView::vlIsSelfPlaced() const
{
    return dynamic_cast<const QXEmbeddedListView*>(superview().get()) != nullptr;
}

// --- Drawing.

void QXListAccessibilityRowView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    QXDrawViewPainters(*this, context, nullptr);
}

// --- Clicks.

std::shared_ptr<View> QXListAccessibilityRowView::hitTest(CGPoint point)
{
    auto hit = QXListItemView::hitTest(point);
    if (!hit)
        return nullptr;
    const auto& info = vlInfo();
    // Without a double-click key the ordinary hit stands. With one, a hit on plain content goes to
    // the row, while controls keep their own clicks.
    if (!info || !info->objectForKey("qxDoubleClickKey"))
        return hit;
    return hitViewIsInControl(hit, *this, false) ? hit : shared_from_this();
}

// Tells whether a click belongs to a control inside `row`. The walk goes from the hit up to the
// view just below the row. A nested row, list or list scroll view on the way counts as a control,
// since it handles its own clicks.
bool QXListAccessibilityRowView::hitViewIsInControl(const std::shared_ptr<View>& hit, const View& row, bool buttonsMayDrag)
{
    if (!hit || hit.get() == &row)
        return false;
    for (auto view = hit; view; view = view->superview()) {
        View* v = view.get();
        if (dynamic_cast<QXListAccessibilityRowView*>(v) || dynamic_cast<TNQXListView*>(v) || dynamic_cast<QXListScrollView*>(v))
            return true;
        if (auto* button = dynamic_cast<QXButtonView*>(v)) {
            // The first button reached decides. When buttons may drag, one that is a reorder drag
            // surface does not count as a control.
            if (!buttonsMayDrag)
                return true;
            return !isReorderDragSurface(*button);
        }
        if (dynamic_cast<QXSwitchView*>(v) || dynamic_cast<QXSliderView*>(v) || dynamic_cast<QXPopupMenuView*>(v)
            || dynamic_cast<QXTextField*>(v) || dynamic_cast<platform::appkit::Control*>(v))
            return true;
        // Stops below `row`. The row is itself a `QXListAccessibilityRowView`, so testing it would
        // make every hit count as a control.
        if (!view->superview() || view->superview().get() == &row)
            return false;
    }
    return false;
}

// The same key and default as in `followSelectionWithFirstResponder`, so a row that opts out there
// does not take the keyboard focus either.
bool QXListAccessibilityRowView::acceptsFirstResponder() const
{
    const auto& info = vlInfo();
    return info ? info->boolForKey("qxFirstResponderFollowsSelection", true) : true;
}

// Looks through all levels below `model`, but does not test `model` itself. A model that is no
// tree has no sub-models, and null entries are passed over.
bool QXListAccessibilityRowView::hasSelectedSubModel(const QXModelBase& model, const QXSelection& selection)
{
    auto* tree = dynamic_cast<const QXModelTree*>(&model);
    if (!tree)
        return false;
    for (const auto& sub : tree->subModels()) {
        if (!sub)
            continue;
        if (selection.isSelectedUID(sub->uid()) || hasSelectedSubModel(*sub, selection))
            return true;
    }
    return false;
}

void QXListAccessibilityRowView::selectModelIfNeeded()
{
    auto* helper = vlHelperMaybe(*this);
    auto model = helper ? helper->baseModel() : nullptr;
    if (!model)
        return;
    if (auto* selectable = dynamic_cast<const QXListSelectable*>(model.get()); selectable && !selectable->isSelectable())
        return;
    auto selection = model->selection();
    // A model that is already selected keeps the whole selection as it is: with A, B and C
    // selected, focus on B leaves all three. `selectForAccessibilityFocus` has no such test and
    // would leave B alone selected.
    if (!selection || selection->isSelectedUID(model->uid()) || hasSelectedSubModel(*model, *selection))
        return;
    selection->selectOnlyUID(model->uid());
}

// --- Accessibility.

std::shared_ptr<QXMarkupAccessibilityHostView> QXListAccessibilityRowView::accessibilityHostChild() const
{
    auto children = QXMarkupAccessibilityHostView::collectChildren(const_cast<QXListAccessibilityRowView&>(*this));
    // The row speaks for its content only when there is exactly one accessibility child and it is
    // a host. Otherwise callers get null and use the base class.
    if (children.size() != 1)
        return nullptr;
    return std::dynamic_pointer_cast<QXMarkupAccessibilityHostView>(children.front());
}

std::shared_ptr<View> QXListAccessibilityRowView::enabledControlChild() const
{
    auto children = QXMarkupAccessibilityHostView::collectChildren(const_cast<QXListAccessibilityRowView&>(*this));
    if (children.size() != 1)
        return nullptr;
    auto view = std::dynamic_pointer_cast<View>(children.front());
    auto* control = dynamic_cast<platform::appkit::Control*>(view.get());
    // A disabled control gives null, so the row neither offers nor performs its press.
    return control && control->isEnabled() ? view : nullptr;
}

bool QXListAccessibilityRowView::presentsDisclosureTriangle() const
{
    auto host = accessibilityHostChild();
    return host && host->accessibilityRole() == platform::appkit::kAccessibilityDisclosureTriangleRole;
}

std::optional<AccessibilityElements> QXListAccessibilityRowView::accessibilityChildren() const
{
    auto& self = const_cast<QXListAccessibilityRowView&>(*this);
    if (auto host = accessibilityHostChild()) {
        const std::string mode = host->childrenMode();
        // In these modes the host stands as a single element, so the row reports no children. In
        // other modes the host's children are moved up one level, and the host does not appear
        // between them and the row.
        if (mode == "ignore" || mode == "combine")
            return std::nullopt;
        return QXMarkupAccessibilityHostView::collectChildren(*host);
    }
    return QXMarkupAccessibilityHostView::collectChildren(self);
}

// The host's label comes first, then its title, then the row's own label. Empty texts are passed
// over, so a blank label does not hide a usable title.
std::optional<std::string> QXListAccessibilityRowView::accessibilityLabel() const
{
    if (auto host = accessibilityHostChild()) {
        if (auto label = nonEmpty(host->accessibilityLabel()))
            return label;
        if (auto title = nonEmpty(host->accessibilityTitle()))
            return title;
    }
    return QXListItemView::accessibilityLabel();
}

std::optional<platform::foundation::Value> QXListAccessibilityRowView::accessibilityValue() const
{
    if (auto host = accessibilityHostChild()) {
        if (auto value = host->accessibilityValue())
            return value;
    }
    return QXListItemView::accessibilityValue();
}

std::string QXListAccessibilityRowView::accessibilityRole() const
{
    return presentsDisclosureTriangle() ? std::string(platform::appkit::kAccessibilityDisclosureTriangleRole)
                                        : QXListItemView::accessibilityRole();
}

std::optional<std::string> QXListAccessibilityRowView::accessibilityRoleDescription() const
{
    if (presentsDisclosureTriangle())
        return platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityDisclosureTriangleRole, std::nullopt);
    return QXListItemView::accessibilityRoleDescription();
}

std::optional<std::string> QXListAccessibilityRowView::accessibilityHelp() const
{
    auto host = accessibilityHostChild();
    std::optional<std::string> own = host ? host->accessibilityHelp() : std::nullopt;
    // An empty help text and a missing one differ. An empty one skips the base class's help and
    // leaves just the reorder hint possible, while a missing one lets the base class answer first.
    if (own) {
        if (!own->empty())
            return own;
    } else if (auto base = nonEmpty(QXListItemView::accessibilityHelp())) {
        return base;
    }
    auto list = enclosingList();
    if (list && TNQXListServices::shared().listReorderable(*list))
        return std::string(kReorderHint);
    return std::nullopt;
}

std::optional<long> QXListAccessibilityRowView::accessibilityIndex() const
{
    // Looks at the direct superview alone, so a row that sits deeper inside a list has no index.
    if (auto list = std::dynamic_pointer_cast<TNQXListView>(superview()))
        return TNQXListServices::shared().accessibilityIndexOfRow(*list, *this);
    return std::nullopt;
}

bool QXListAccessibilityRowView::isAccessibilitySelected() const
{
    auto* helper = vlHelperMaybe(const_cast<QXListAccessibilityRowView&>(*this));
    auto model = helper ? helper->baseModel() : nullptr;
    if (!model)
        return false;
    auto* selectable = dynamic_cast<const QXListSelectable*>(model.get());
    // A model that does not implement `QXListSelectable` counts as selectable. One that refuses
    // selection is reported as not selected, whatever its state says.
    return (!selectable || selectable->isSelectable()) && model->isSelected();
}

// A host with a press action comes first, then a sole enabled control, then the base class.
// `isAccessibilitySelectorAllowed` follows the same order and has to change together with this.
bool QXListAccessibilityRowView::accessibilityPerformPress()
{
    if (auto host = accessibilityHostChild(); host && host->pressAction())
        return host->accessibilityPerformPress();
    if (auto control = enabledControlChild())
        return control->accessibilityPerformPress();
    return QXListItemView::accessibilityPerformPress();
}

bool QXListAccessibilityRowView::isAccessibilitySelectorAllowed(std::string_view selector) const
{
    if (selector == "accessibilityPerformPress") {
        auto host = accessibilityHostChild();
        if ((host && host->pressAction()) || enabledControlChild())
            return true;
        return QXListItemView::isAccessibilitySelectorAllowed(selector);
    }
    // Whether the action is offered depends on a real search for a menu, so each query asks the
    // row and possibly its subviews for one.
    if (selector == "accessibilityPerformShowMenu")
        return const_cast<QXListAccessibilityRowView&>(*this).contextMenuAtCentre() != nullptr;
    return QXListItemView::isAccessibilitySelectorAllowed(selector);
}

std::optional<AccessibilityCustomActions> QXListAccessibilityRowView::accessibilityCustomActions() const
{
    auto host = accessibilityHostChild();
    // A host's actions replace those of the base class instead of adding to them. The reorder
    // actions go at the end in both cases.
    AccessibilityCustomActions actions
        = (host ? host->accessibilityCustomActions() : QXListItemView::accessibilityCustomActions()).value_or(AccessibilityCustomActions{});
    for (auto& action : reorderActions())
        actions.push_back(std::move(action));
    return actions;
}

AccessibilityCustomActions QXListAccessibilityRowView::reorderActions() const
{
    auto list = enclosingList();
    if (!list || !TNQXListServices::shared().listReorderable(*list))
        return {};
    // The actions may outlive the row, so they hold it weakly and report failure once it is gone.
    std::weak_ptr<QXListAccessibilityRowView> weak
        = std::static_pointer_cast<QXListAccessibilityRowView>(const_cast<QXListAccessibilityRowView&>(*this).shared_from_this());
    return {AccessibilityCustomAction::create("Move Up", [weak] {
                auto row = weak.lock();
                return row && row->performReorderAction(false);
            }),
        AccessibilityCustomAction::create("Move Down", [weak] {
            auto row = weak.lock();
            return row && row->performReorderAction(true);
        })};
}

bool QXListAccessibilityRowView::performReorderAction(bool down)
{
    // The model is read when the action runs, so a row that has been given another model since
    // moves the one it shows now.
    auto* helper = vlHelperMaybe(*this);
    auto model = helper ? helper->baseModel() : nullptr;
    auto list = enclosingList();
    if (!model || !list)
        return false;
    return TNQXListServices::shared().moveSelectedRows(*list, down, model);
}

void QXListAccessibilityRowView::viewFrameDidChange(CGRect oldFrame)
{
    QXListItemView::viewFrameDidChange(oldFrame);
    // A change of height alone matters to the disclosures; moving the row or changing its width
    // leaves them as they are.
    if (frame().size.height != oldFrame.size.height)
        QXMarkupDisclosureView::reseatClippingDisclosures(*this);
    if (CGPointEqualToPoint(frame().origin, oldFrame.origin) || !window() || !TNQXListServices::shared().voiceOverActive())
        return;
    // A gliding row tells VoiceOver once, when it has come to rest.
    m_accessibilityMovedPending = true;
    // Each move cancels the waiting notice and starts the delay again, so a glide of many frames
    // ends in one notice, `kMovedDelay` after the last of them.
    platform::appkit::DelayedPerform::cancelPrevious(this, kMovedSelector);
    std::weak_ptr<QXListAccessibilityRowView> weak = sharedRow();
    platform::appkit::DelayedPerform::perform(shared_from_this(), kMovedSelector, kMovedDelay, [weak] {
        if (auto row = weak.lock())
            row->postAccessibilityMoved();
    });
}

void QXListAccessibilityRowView::postAccessibilityMoved()
{
    m_accessibilityMovedPending = false;
    if (window() && !isHidden()) {
        auto list = enclosingList();
        std::shared_ptr<View> focused;
        // The recorded focus may be a view deep inside the row and is preferred. Without one, the
        // list is asked whether this row is its focused element.
        if (auto recorded = accessibilityFocusRecord().view.lock(); recorded && isInside(*recorded, *this)) {
            focused = recorded;
        } else if (list) {
            auto element = list->accessibilityFocusedUIElement();
            if (element.get() == static_cast<platform::appkit::AccessibilityObject*>(this))
                focused = shared_from_this();
        }
        // A row that changed places under VoiceOver comes back as a new element, which takes VoiceOver's cursor.
        auto rebuilt = focused && list
            ? std::dynamic_pointer_cast<QXListAccessibilityRowView>(list->remountAccessibilityRow(sharedRow(), focused.get() == this))
            : nullptr;
        // The replacement takes the cursor with notices of its own, so the moved notice for the
        // old row is left out.
        if (rebuilt) {
            rebuilt->takeAccessibilityFocus();
        } else if (focused) {
            platform::appkit::postAccessibilityNotification(
                AccessibilityElement::view(focused), platform::appkit::kAccessibilityMovedNotification);
            postLayoutChanged(focused);
        }
    }
    // Runs even when the row is hidden or has left its window, so a waiting text is still spoken.
    if (m_announcementAfterMove) {
        const std::string text = std::move(*m_announcementAfterMove);
        // A moved-from optional still holds a value. Without the reset, the block queued by
        // `announceAfterMove` would find it and speak again.
        m_announcementAfterMove.reset();
        announceHighPriority(text);
    }
}

// Speaks the text once the row rests. If it is still at rest after 100 ms, the block speaks;
// otherwise the text is left for `postAccessibilityMoved`. A second text set before the first is
// spoken replaces it.
void QXListAccessibilityRowView::announceAfterMove(const std::string& text)
{
    m_announcementAfterMove = text;
    std::weak_ptr<QXListAccessibilityRowView> weak = sharedRow();
    platform::dispatch::Queue::main()->after(std::chrono::milliseconds(100), [weak] {
        auto row = weak.lock();
        if (!row)
            return;
        auto* helper = vlHelperMaybe(*row);
        auto* motion = helper ? helper->motionIfExists() : nullptr;
        // The row is still moving, so the text stays stored. A row without a window does not wait
        // and speaks now.
        if (row->window() && (row->m_accessibilityMovedPending || (motion && motion->moving())))
            return;
        // Already spoken by `postAccessibilityMoved` or by the block of an earlier call.
        if (!row->m_announcementAfterMove)
            return;
        const std::string said = std::move(*row->m_announcementAfterMove);
        row->m_announcementAfterMove.reset();
        announceHighPriority(said);
    });
}

// One grant for the whole process, so giving it to a row ends the grant of the row before.
QXListAccessibilityRowView::FocusGrant& QXListAccessibilityRowView::accessibilityFocusGrant()
{
    static auto& grant = *new FocusGrant;
    return grant;
}

void QXListAccessibilityRowView::takeAccessibilityFocus()
{
    auto self = sharedRow();
    noteVoiceOverFocus(self);
    // Set before the notice below, since VoiceOver's answer comes back through
    // `accessibilityFocusDidChange`. Until the deadline, that method ignores elements outside this
    // row.
    accessibilityFocusGrant() = {self, CACurrentMediaTime() + kFocusGrant};
    // The focus notice that follows already brings VoiceOver to the row's new place, so a waiting
    // moved notice is dropped.
    platform::appkit::DelayedPerform::cancelPrevious(this, kMovedSelector);
    m_accessibilityMovedPending = false;
    platform::appkit::postAccessibilityNotification(
        AccessibilityElement::view(self), platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
    postLayoutChanged(self);
}

// Scrolls vertically by the least amount that shows the row, and returns true only if the clip
// view really moved.
bool QXListAccessibilityRowView::scrollIntoVisibleArea()
{
    auto scroll = std::dynamic_pointer_cast<QXScrollView>(enclosingScrollView());
    if (!window() || isHidden() || !scroll)
        return false;
    const auto& clip = scroll->contentView();
    const CGRect r = convertRectToView(bounds(), clip.get());
    const CGRect c = clip->bounds();
    CGFloat shift = 0;
    // A row that is taller than the visible area is aligned at its top. Otherwise the nearer edge
    // decides: with 100 to 300 visible, a row from 280 to 340 gives a shift of 40 and shows 140 to
    // 340, and a row from 60 to 120 gives -40.
    if (CGRectGetMinY(r) < CGRectGetMinY(c) || r.size.height > c.size.height)
        shift = CGRectGetMinY(r) - CGRectGetMinY(c);
    else if (CGRectGetMaxY(r) > CGRectGetMaxY(c))
        shift = CGRectGetMaxY(r) - CGRectGetMaxY(c);
    else
        return false;
    const CGRect constrained = clip->constrainBoundsRect(CGRectMake(c.origin.x, c.origin.y + shift, c.size.width, c.size.height));
    // At the ends of the content the constraint can cancel the shift. Half a point or less counts
    // as no scroll, so callers post no notices for it.
    if (std::fabs(CGRectGetMinY(constrained) - CGRectGetMinY(c)) <= 0.5)
        return false;
    clip->setBoundsOrigin(constrained.origin);
    // Changing the clip view's origin directly does not update the scrollers; this call brings
    // them in line.
    scroll->reflectScrolledClipView();
    return true;
}

// --- Context menu.

void QXListAccessibilityRowView::viewDidMoveToWindow()
{
    QXListItemView::viewDidMoveToWindow();
    if (auto window = this->window()) {
        arriveInWindow(*window);
    } else if (m_contextMenuShowing) {
        // A row that leaves its window also loses the menu look. The flag is cleared first,
        // because the walk passes its value on to the containers below.
        m_contextMenuShowing = false;
        propagateContextMenuShowing(*this);
    }
}

std::vector<std::string> QXListAccessibilityRowView::vlUpdateCustomStyles() const
{
    auto styles = QXListItemView::vlUpdateCustomStyles();
    if (m_contextMenuShowing)
        styles.push_back("contextMenu");
    return styles;
}

// Hands the flag to the containers in this row and makes the views there read their styles again.
// Nested rows are skipped with their contents, as they keep a flag of their own.
void QXListAccessibilityRowView::propagateContextMenuShowing(View& view)
{
    if (&view != this) {
        if (dynamic_cast<QXListAccessibilityRowView*>(&view))
            return;
        if (auto* container = dynamic_cast<TNQXContainerView*>(&view))
            container->setContextMenuShowing(m_contextMenuShowing);
    }
    if (auto* helper = vlHelperMaybe(view)) {
        helper->setForceFullUpdate(true);
        (void)helper->updateView();
    }
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        propagateContextMenuShowing(*subview);
}

// Subviews are tried from last to first, so the topmost one under the pointer wins. From its
// deepest hit the walk goes up to just below the row, and the first supplier that returns a menu
// ends it.
std::shared_ptr<Menu> QXListAccessibilityRowView::subviewMenu(const Event& event)
{
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    std::shared_ptr<View> hit;
    for (auto it = subviews().rbegin(); it != subviews().rend() && !hit; ++it)
        hit = (*it)->hitTest(point);
    for (auto view = hit; view && view.get() != this; view = view->superview()) {
        if (auto* supplier = dynamic_cast<QXContextMenuSupplying*>(view.get())) {
            if (auto menu = supplier->menuForEvent(event))
                return menu;
        }
    }
    return nullptr;
}

// A menu without items still counts when it has a delegate, which may fill it as it opens.
bool qxMenuCounts(const Menu* menu)
{
    return menu && (menu->numberOfItems() > 0 || menu->delegate());
}

std::shared_ptr<Menu> QXListAccessibilityRowView::menuForEvent(const Event& event)
{
    // The row's own menu goes before that of any subview, even when it has no items.
    auto menu = m_menu ? m_menu : subviewMenu(event);
    if (menu && !s_menuProbeActive) {
        if (auto list = enclosingList())
            list->registerContextMenu(menu, sharedRow());
    }
    return menu;
}

bool QXListAccessibilityRowView::accessibilityMenuProbeActive()
{
    return s_menuProbeActive;
}

std::shared_ptr<Menu> QXListAccessibilityRowView::contextMenuAtCentre()
{
    auto window = this->window();
    if (!window)
        return nullptr;
    const CGPoint centre = CGPointMake(CGRectGetMidX(bounds()), CGRectGetMidY(bounds()));
    const CGPoint inWindow = convertPointToView(centre, nullptr);
    // The point is given in window coordinates, as in a real event, because `subviewMenu` converts
    // it back to the row's.
    const Event event = Event::mouseEvent(EventType::RightMouseDown, inWindow, 0, CACurrentMediaTime(), window->windowNumber(), 1, 1.0f);

    // The destructor clears the flag on every way out of the method, including the early returns.
    struct Probe {
        Probe() { s_menuProbeActive = true; }
        ~Probe() { s_menuProbeActive = false; }
    } probe;

    // The qualified name calls this class's version even if a subclass overrides the method. A
    // menu that does not count falls through to the search below.
    auto own = QXListAccessibilityRowView::menuForEvent(event);
    if (qxMenuCounts(own.get()))
        return own;
    // The topmost subview under the centre, then up from the deepest view hit to the row.
    std::shared_ptr<View> start;
    for (auto it = subviews().rbegin(); it != subviews().rend() && !start; ++it)
        start = (*it)->hitTest(centre);
    for (auto view = start; view && view.get() != this; view = view->superview()) {
        if (auto* supplier = dynamic_cast<QXContextMenuSupplying*>(view.get())) {
            auto menu = supplier->menuForEvent(event);
            // An empty menu does not end the walk here, unlike in `subviewMenu`, so a supplier
            // further out can still provide one.
            if (qxMenuCounts(menu.get()))
                return menu;
        }
    }
    return nullptr;
}

bool QXListAccessibilityRowView::accessibilityPerformShowMenu()
{
    // Selecting comes before the menu is requested, so suppliers see the new selection. It stays
    // in place even when no menu is found.
    if (respondsToSelectForMenu())
        selectForMenu();
    auto menu = contextMenuAtCentre();
    if (!menu)
        return false;
    // The probe left the registration out, so it is made here, before the menu opens.
    if (auto list = enclosingList())
        list->registerContextMenu(menu, sharedRow());
    TNQXListServices::shared().popUpMenu(menu, CGPointMake(CGRectGetMidX(bounds()), CGRectGetMidY(bounds())), *this);
    return true;
}
