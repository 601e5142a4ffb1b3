// TNQXMarkupPopoverWindow: its styles and key look, the attached popovers a click hides or spares, the content
// prepared for a show, and what the window says of itself.
#include "TNQXMarkupPopoverWindow.h"

#include <algorithm>
#include <chrono>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"

#include "AppActivity.h"
#include "MWVoiceOver.h"
#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupDriver.h"
#include "QXMenuItemHostingView.h"
#include "QXView.h"
#include "TNAnimationStatus.h"
#include "TNWindowKeyStyles.h"

using platform::appkit::View;
using platform::appkit::Window;
using platform::observation::NotificationCenter;

namespace {

constexpr auto kKeyLossDelay = std::chrono::milliseconds(200);
constexpr const char* kKeyWindowStyle = "keyWindow";

// Created on first use and never destroyed, so it stays usable while other statics are torn down
// at exit.
TNQXMarkupPopoverWindow::AttachedEditorOfModel& attachedEditorOfModel()
{
    static auto* editorOf = new TNQXMarkupPopoverWindow::AttachedEditorOfModel;
    return *editorOf;
}

TNQXMarkupPopoverWindow::ClickedViewInRow& clickedViewInRow()
{
    static auto* lookThrough = new TNQXMarkupPopoverWindow::ClickedViewInRow;
    return *lookThrough;
}

bool contains(const std::vector<std::string>& styles, const char* style)
{
    return std::find(styles.begin(), styles.end(), style) != styles.end();
}

} // namespace

TNQXMarkupPopoverWindow::~TNQXMarkupPopoverWindow()
{
    m_deallocating = true;
    auto& center = NotificationCenter::defaultCenter();
    // The observer blocks hold the window weakly, so registrations do not keep it alive and have
    // to be removed here by hand.
    center.removeObserver(m_themeObserver);
    for (const auto& observer : m_parentKeyObservers)
        center.removeObserver(observer);
}

// A popover found in both lists is returned once. The window itself is left out, since applyStyles
// calls itself on each child and would otherwise come straight back here.
std::vector<std::shared_ptr<TNQXMarkupPopoverWindow>> TNQXMarkupPopoverWindow::childPopovers() const
{
    // The popovers shown from this window, and child windows of any kind that are popovers of ours.
    std::vector<std::shared_ptr<TNQXMarkupPopoverWindow>> children;
    auto add = [&](const std::shared_ptr<Window>& window) {
        auto popover = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(window);
        if (popover && popover.get() != this && std::find(children.begin(), children.end(), popover) == children.end())
            children.push_back(popover);
    };
    for (const auto& child : childWindows())
        add(child);
    for (const auto& popover : popovers())
        add(popover);
    return children;
}

// Builds the styles the window should wear now. It also has an effect: it moves the key
// observation to the parent whose look it used, so that later changes of that parent reach
// applyStyles.
std::vector<std::string> TNQXMarkupPopoverWindow::styleList()
{
    bool parentKey = false;
    // A torn-off popover follows no parent, so the observation is dropped and only its own reasons
    // for looking key remain.
    if (isTornOff()) {
        observeParentKey(nullptr);
    } else {
        std::shared_ptr<Window> parent = parentWindow();
        if (!parent)
            parent = dragParent();
        if (!parent)
            parent = styleParent();
        observeParentKey(parent);
        if (parent) {
            auto* markupParent = dynamic_cast<QXWindow*>(parent.get());
            // Wearing the key style is enough for a markup parent, even when it is not key itself.
            // That carries the look down a chain of popovers, each one reading it from the window
            // above.
            parentKey = parent->isKeyWindow() || AppActivity::shared()->isKeyOrAwaitingWindow(parent)
                || (markupParent && contains(markupParent->windowStyles(), kKeyWindowStyle));
        }
    }
    const bool looksKey = m_alwaysAppearsKey || holdsKeyLookForGenie() || parentKey || appearsKey(*this);
    std::vector<std::string> styles = QXInfo::appearanceStyles();
    if (isIncreaseContrastOn())
        styles.push_back("increasedContrast");
    // A presented sheet takes the key look away whatever the reasons for it, including
    // m_alwaysAppearsKey.
    if (looksKey && !m_sheetPresented)
        styles.push_back(kKeyWindowStyle);
    styles.insert(styles.end(), m_contentStyles.begin(), m_contentStyles.end());
    return styles;
}

// Recomputes the styles and, if they changed, applies them to the window, its content and its
// child popovers. With deferKeyLoss, losing the key look waits while gaining it takes effect at
// once.
void TNQXMarkupPopoverWindow::applyStyles(bool deferKeyLoss)
{
    if (isScalingOut())
        return;
    const std::vector<std::string> styles = styleList();
    // Both lists must match, so the styles are applied again if the window's own list no longer
    // agrees with the last one applied here. The comparison depends on order, which styleList
    // keeps stable.
    if (windowStyles() == styles && m_appliedStyles == styles)
        return;
    if (deferKeyLoss && isVisible() && contains(m_appliedStyles, kKeyWindowStyle) && !contains(styles, kKeyWindowStyle)) {
        // The look goes a moment late, so that focus passing between related windows does not flicker it.
        platform::dispatch::Queue::main()->after(kKeyLossDelay,
            [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this()))] {
                // The styles are worked out afresh after the delay. If the look is lost at 0 ms
                // and regained at 100 ms, the call at 200 ms finds nothing changed and returns.
                // Nothing was recorded as applied in the meantime, so a lasting loss is still
                // noticed.
                if (auto self = weak.lock())
                    self->applyStyles(false);
            });
        return;
    }
    // Must come before the children are visited, because a child reads its parent's window styles
    // to decide on its own key look.
    setWindowStyles(styles);
    m_appliedStyles = styles;
    if (const auto& content = contentView())
        MarkupFlexHostView::restyleSubtreeSlot()(*content, false);
    for (const auto& child : childPopovers())
        child->applyStyles(deferKeyLoss);
}

void TNQXMarkupPopoverWindow::observeParentKey(const std::shared_ptr<Window>& parent)
{
    // Two null parents are not enough to stop here: an observed window that has since been
    // destroyed also locks to null, and its leftover observers still have to be removed.
    if (parent == m_observedParent.lock() && (parent || m_parentKeyObservers.empty()))
        return;
    auto& center = NotificationCenter::defaultCenter();
    for (const auto& observer : m_parentKeyObservers)
        center.removeObserver(observer);
    m_parentKeyObservers.clear();
    m_observedParent = parent;
    if (!parent)
        return;
    auto weak = std::weak_ptr<TNQXMarkupPopoverWindow>(std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this()));
    // Registered for this parent alone, so another window becoming key does not trigger it. The
    // weak reference avoids a cycle, as the window holds its observers.
    m_parentKeyObservers.push_back(center.addObserver(platform::appkit::kWindowDidBecomeKeyNotification, parent.get(),
        platform::dispatch::Queue::main(), [weak](const auto&) {
            if (auto self = weak.lock())
                self->applyStyles(true);
        }));
    // The window that becomes key next is not key yet while the parent resigns.
    m_parentKeyObservers.push_back(center.addObserver(platform::appkit::kWindowDidResignKeyNotification, parent.get(),
        platform::dispatch::Queue::main(), [weak](const auto&) {
            platform::dispatch::Queue::main()->async([weak] {
                if (auto self = weak.lock())
                    self->applyStyles(true);
            });
        }));
}

// Unchanged styles return early, which spares the content and all child popovers a needless pass.
void TNQXMarkupPopoverWindow::setContentStyles(std::vector<std::string> styles)
{
    if (styles == m_contentStyles)
        return;
    m_contentStyles = std::move(styles);
    applyStyles(true);
}

void TNQXMarkupPopoverWindow::setAlwaysAppearsKey(bool always)
{
    if (always == m_alwaysAppearsKey)
        return;
    m_alwaysAppearsKey = always;
    applyStyles(true);
    if (const auto& content = contentView())
        reinstallHoverTracking(*content);
}

// Walks the whole view tree, including views that have no hover driver themselves, since their
// subviews may have one.
void TNQXMarkupPopoverWindow::reinstallHoverTracking(View& view)
{
    if (auto driver = QXMarkupDriverOf(view, QXMarkupDriverKind::HoverKey))
        driver->updateTrackingAreas(view);
    // A copy: a driver may change the subviews.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        reinstallHoverTracking(*subview);
}

void TNQXMarkupPopoverWindow::setState(int state)
{
    // The base goes first, so that the styles below are computed from the new state: whether the
    // popover is torn off decides if a parent's key look counts.
    QXMarkupPopoverWindow::setState(state);
    applyStyles(true);
    if (auto* styled = dynamic_cast<TNKeyStyledWindow*>(styleParent().get()))
        styled->refreshKeyStyle();
}

void TNQXMarkupPopoverWindow::observeThemeChanges()
{
    QXMarkupPopoverWindow::observeThemeChanges();
    // The base is called each time, but the observer is registered once however often this runs.
    if (m_themeObserver)
        return;
    m_themeObserver = NotificationCenter::defaultCenter().addObserver(QXThemeDidChangeNotification, nullptr,
        platform::dispatch::Queue::main(),
        [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this()))](
            const auto&) {
            if (auto self = weak.lock())
                self->applyStyles(true);
        });
}

void TNQXMarkupPopoverWindow::becomeKeyWindow()
{
    QXMarkupPopoverWindow::becomeKeyWindow();
    // Not queued, unlike on resigning: this window is already key, so its ancestors can read the
    // right state at once.
    refreshKeyStyledAncestors(*this, false);
}

void TNQXMarkupPopoverWindow::resignKeyWindow()
{
    // Queued: the window that becomes key next is not key yet. The base is left out on purpose.
    refreshKeyStyledAncestors(*this, true);
}

// A visible child that has a sheet attached, or carries the associated flag, blocks. Hidden
// children do not count.
bool TNQXMarkupPopoverWindow::hasBlockingChild() const
{
    for (const auto& child : childWindows()) {
        if (child->isVisible() && (child->attachedSheet() || child->associatedFlag()))
            return true;
    }
    return false;
}

void TNQXMarkupPopoverWindow::hideAttachedPopovers()
{
    // Applies only while a mouse down is being dispatched; a hide asked for at any other time goes
    // ahead despite such a child.
    if (m_isDispatchingMouseDown && hasBlockingChild())
        return;
    // Children leave without animation when their parent does.
    std::vector<std::shared_ptr<TNQXMarkupPopoverWindow>> quieted;
    if (!animatesHide()) {
        for (const auto& child : childPopovers()) {
            // Only children that do animate are changed and remembered, so the restore at the end
            // does not switch animation on for a child that had it off.
            if (child->animatesHide()) {
                child->setAnimatesHide(false);
                quieted.push_back(child);
            }
        }
    }
    if (auto keeper = attachedEditorToKeep()) {
        // The flag must surround the base call, which does the hiding, and be cleared right after
        // it, or the editor would also be held through later hides. Its closed-by-parent mark is
        // cleared as well, since it stays open.
        keeper->setHoldsShownThroughParentClick(true);
        QXMarkupPopoverWindow::hideAttachedPopovers();
        keeper->setHoldsShownThroughParentClick(false);
        keeper->setClosedByParent(false);
    } else {
        QXMarkupPopoverWindow::hideAttachedPopovers();
    }
    for (const auto& child : quieted)
        child->setAnimatesHide(true);
}

void TNQXMarkupPopoverWindow::setAttachedEditorOfModel(AttachedEditorOfModel editorOf)
{
    attachedEditorOfModel() = std::move(editorOf);
}

void TNQXMarkupPopoverWindow::setClickedViewInRow(ClickedViewInRow lookThrough)
{
    clickedViewInRow() = std::move(lookThrough);
}

// Finds the editor that the current click should leave open: the one belonging to the clicked
// element's model. Outside a mouse down, or with no event or no view under the click, there is
// none.
std::shared_ptr<TNQXMarkupPopoverWindow> TNQXMarkupPopoverWindow::attachedEditorToKeep() const
{
    if (!m_isDispatchingMouseDown || !contentView())
        return nullptr;
    const std::optional<platform::appkit::Event> event = platform::appkit::Application::shared().currentEvent();
    if (!event)
        return nullptr;
    const CGPoint inWindow = event->locationInWindow;
    // The content view's superview coordinates are the window's.
    std::shared_ptr<View> hit = contentView()->hitTest(inWindow);
    if (!hit)
        return nullptr;
    // Through a reorderable row (and a row in a row) to what the click is on; the row itself when nothing is.
    while (clickedViewInRow()) {
        // Each round goes one row deeper, and the loop ends when the lookup finds nothing or
        // returns the same view. With no lookup installed, the first hit stands.
        auto under = clickedViewInRow()(hit, inWindow);
        if (!under || under == hit)
            break;
        hit = under;
    }
    // Climbs from the clicked view towards the window. The nearest element that carries the key
    // decides alone: if its editor is not shown, attached and parented to this window, no ancestor
    // further up is tried.
    for (std::shared_ptr<View> view = hit; view; view = view->superview()) {
        QXElement* element = vlHelperMaybe(*view);
        if (!element || !element->info() || !element->info()->boolForKey(kKeepsAttachedEditorKey, false))
            continue;
        const auto& model = element->baseModel();
        auto editor = model && attachedEditorOfModel() ? attachedEditorOfModel()(*model) : nullptr;
        if (editor && editor->isShown() && editor->state() == kStateAttached && editor->parentWindow().get() == this)
            return editor;
        return nullptr;
    }
    return nullptr;
}

// The content view itself is the root when it has no element or only a helper. When it has an
// element of its own, the payload view is the root.
std::shared_ptr<View> TNQXMarkupPopoverWindow::markupRoot() const
{
    const auto& content = contentView();
    if (!content)
        return nullptr;
    QXElement* element = vlElement(*content);
    if (!element || element->isHelper())
        return content;
    return payloadView();
}

void TNQXMarkupPopoverWindow::pushAnimDisabledThroughContent()
{
    auto root = markupRoot();
    if (!root)
        return;
    // Parents are handled before their children, so each view is reached after the views above it.
    // Views with no helper are passed through.
    std::function<void(View&)> push = [&](View& view) {
        if (QXElement* helper = vlHelperMaybe(view))
            helper->pushEffectiveAnimDisabled();
        auto* markup = dynamic_cast<QXView*>(&view);
        const std::vector<std::shared_ptr<QXView>> children = markup ? markup->vlChildren() : std::vector<std::shared_ptr<QXView>>{};
        // The list is copied, so a push that changes the subviews does not disturb the loop.
        const auto subviews = view.subviews();
        for (const auto& subview : subviews) {
            // A markup view's walk goes on into its markup children only.
            const bool child = !markup
                || std::any_of(children.begin(), children.end(), [&](const auto& listed) { return listed.get() == subview.get(); });
            if (child)
                push(*subview);
        }
    };
    push(*root);
}

// Sizes and lays out the content with animation off, so that the show begins from a settled
// layout. Both switches are saved first and put back at the end.
void TNQXMarkupPopoverWindow::prepareContentForShow()
{
    const auto& content = contentView();
    auto root = markupRoot();
    QXElement* helper = root ? vlHelperMaybe(*root) : nullptr;
    if (!content || !helper)
        return;
    const bool animDisabled = helper->animDisabled();
    const bool viewAnimationsOff = viewAnimationsDisabled();
    // The setting on the root reaches the rest of the content only through the push after it, so
    // setting and push go together here and again at the restore.
    helper->setAnimDisabled(true);
    pushAnimDisabledThroughContent();
    // The base's switch: this window's own rule would put animations back on for a shown window.
    QXMarkupPopoverWindow::setViewAnimationsDisabled(true);
    // Sizing comes before layout in each pass, and the second pass sizes again from what the first
    // layout produced.
    for (int pass = 0; pass < 2; ++pass) {
        prepareContentSize();
        content->layoutSubtreeIfNeeded();
    }
    // Restored through the base too, so the saved value goes back exactly as it was read.
    QXMarkupPopoverWindow::setViewAnimationsDisabled(viewAnimationsOff);
    helper->setAnimDisabled(animDisabled);
    pushAnimDisabledThroughContent();
}

// The argument counts only while the window is not shown. If animation is not allowed, view
// animations are off whatever is asked; if the window is shown, they are on, even when true is
// passed.
void TNQXMarkupPopoverWindow::setViewAnimationsDisabled(bool disabled)
{
    if (!animationAllowed()) {
        QXMarkupPopoverWindow::setViewAnimationsDisabled(true);
        return;
    }
    QXMarkupPopoverWindow::setViewAnimationsDisabled(isShown() ? false : disabled);
}

// The second argument is ignored and false is passed on.
void TNQXMarkupPopoverWindow::setAlphaValue(CGFloat alpha, bool)
{
    QXMarkupPopoverWindow::setAlphaValue(alpha, false);
}

void TNQXMarkupPopoverWindow::vlSetChildren(const QXChildren& children)
{
    if (!children.empty()) {
        // Done before the base receives the children, so constraints generated from the view's
        // autoresizing mask do not compete with its own. Only the first child is changed, and only
        // if it is a view.
        if (auto view = std::dynamic_pointer_cast<View>(children.front()))
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    QXMarkupPopoverWindow::vlSetChildren(children);
}

std::string TNQXMarkupPopoverWindow::accessibilityTitle() const
{
    if (m_accessibilityTitleProvider) {
        // An empty string from the provider counts as no answer, so the window's title is tried
        // next and then the fixed name. The result is never empty.
        if (std::optional<std::string> provided = m_accessibilityTitleProvider(); provided && !provided->empty())
            return *provided;
    }
    if (!title().empty())
        return title();
    return "Tonara";
}

std::shared_ptr<View> TNQXMarkupPopoverWindow::standardWindowButton(platform::appkit::WindowButton kind) const
{
    // Without the titled style there are no standard buttons to give, so callers must expect null.
    if (!(styleMask() & platform::appkit::kWindowStyleMaskTitled))
        return nullptr;
    return QXMarkupPopoverWindow::standardWindowButton(kind);
}
