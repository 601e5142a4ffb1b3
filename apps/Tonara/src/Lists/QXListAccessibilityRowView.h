// QXListAccessibilityRowView: a list's row: its exact frame and the content fitted to it, clicks routed between the row
// and its controls, the accessibility element it makes of itself and its host child, its moved notices and
// announcements, and the context menu it shows (as for a secondary click at its centre) with its style.
#pragma once

// Main queue only. A row supplies a menu of its own (setMenu), else a view
// below its centre that supplies one does (QXContextMenuSupplying). A menu
// counts when it has an item or a delegate. A row that supplies its menu
// for an event registers it with its list, so that the list can mark the
// row while the menu is open; a lookup by contextMenuAtCentre() does not.

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Event.h"

#include "QXContextMenuSupplying.h"
#include "QXListItemView.h"
#include "QXListModelProtocols.h"
#include "QXModelObserver.h"

namespace platform::appkit {
class Menu;
}

class QXMarkupAccessibilityHostView;
class QXModelBase;
class QXSelection;
class TNQXListView;

class QXListAccessibilityRowView : public QXListItemView,
                                   public QXContextMenuSupplying,
                                   public QXControlClickSelecting,
                                   private QXModelObserver {
public:
    explicit QXListAccessibilityRowView(CGRect frame = CGRectZero) : QXListItemView(frame) { }
    ~QXListAccessibilityRowView() override;
    std::string className() const override { return "QXListAccessibilityRowView"; }

    // --- Keyboard and VoiceOver focus following the selection.

    // "qxAccessibilityFocusFollowsSelection" (NO unless told) or "qxFirstResponderFollowsSelection" (YES unless told).
    bool followsSelection() const;
    // The followed model is its selection's anchor and selected.
    bool isSelectionAnchor() const;
    // The row's model is among its selection's uids.
    bool isModelSelected() const;
    void vlDidAttachToModel() override;
    std::shared_ptr<QXModelBase> selectionModel() const { return m_selectionModel.lock(); }
    // On the next turn: the keyboard focus into the row (to the list while VoiceOver runs).
    virtual void scheduleFirstResponderFollow();
    // On the next turn, while VoiceOver runs: the row scrolled into view and told focused.
    virtual void scheduleAccessibilityFocusFollow();
    // The first visible view at or below `view` that takes the first responder, depth first.
    static std::shared_ptr<platform::appkit::View> firstFocusableView(const std::shared_ptr<platform::appkit::View>& view);
    virtual void selectForAccessibilityFocus(bool keepingSelectedSubModels);
    bool isAccessibilityFocused() const override;
    void setAccessibilityFocused(bool focused) override;

    // The VoiceOver focus record: the element, its window's first responder then, and its row's selection count.
    static void noteVoiceOverFocus(const std::shared_ptr<platform::appkit::View>& element);
    // The row holding VoiceOver's cursor in `window`, until the selection changes or the keyboard focus leaves it.
    static std::shared_ptr<QXListAccessibilityRowView> voiceOverFocusedRow(const platform::appkit::Window& window);
    // The selection follows VoiceOver's cursor ("NSWorkspaceAccessibilityFocusedElementDidChangeNotification").
    static void accessibilityFocusDidChange(const std::shared_ptr<platform::appkit::View>& element);
    static constexpr double kEntryAnnouncementDelay = 0.35;
    // Forgets the record (a test's clean slate).
    static void resetVoiceOverFocusRecord();

    // --- Frames.

    // Where the list places the row: snapped to whole points (to the backing scale under a growing list scroll view,
    // halves away from zero), the content fitted, the list told. Outside a list the frame passes unchanged.
    void vlSetRowFrame(CGRect frame, bool animated = false);
    // Fits the single content view (ghosts aside) at the origin to the row's bounds, four levels deep at most.
    virtual void fitContentToBounds();
    // The frame that fitting gives `view`, without changing anything; none when it would not be fitted.
    static std::optional<CGRect> fittedFrame(const platform::appkit::View& view);

    // An embedded list places its rows itself.
    bool vlIsSelfPlaced() const override;

    // --- Drawing.

    // The row's painters under its content: the template's selection highlight fills a selected row.
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    // --- Clicks.

    // With "qxDoubleClickKey" in the row's info, a click outside the row's controls reaches the row itself.
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    // Whether `hit` lies in a control of `row` (a nested row or list counts as one); a reorder drag surface is no
    // control where buttons may drag.
    static bool hitViewIsInControl(const std::shared_ptr<platform::appkit::View>& hit, const platform::appkit::View& row,
        bool buttonsMayDrag);
    // "qxFirstResponderFollowsSelection", YES unless told.
    bool acceptsFirstResponder() const override;
    // The list's keyboard navigation moves among rows: rows never join the key-view loop.
    bool canBecomeKeyView() const override { return false; }
    // A click on a control of the row selects the row's model, unless it or one of its sub-models is selected.
    void qxSelectForControlClick() override { selectModelIfNeeded(); }
    virtual void selectModelIfNeeded();
    static bool hasSelectedSubModel(const QXModelBase& model, const QXSelection& selection);

    // --- Accessibility.

    // The row's only collected child when it is a host view; none otherwise.
    virtual std::shared_ptr<QXMarkupAccessibilityHostView> accessibilityHostChild() const;
    virtual std::shared_ptr<platform::appkit::View> enabledControlChild() const;
    virtual bool presentsDisclosureTriangle() const;
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<Value> accessibilityValue() const override;
    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilityRoleDescription() const override;
    std::optional<std::string> accessibilityHelp() const override;
    // The row's place among its list's accessibility rows; none outside a list.
    std::optional<long> accessibilityIndex() const;
    bool isAccessibilitySelected() const;
    bool accessibilityPerformPress() override;
    bool isAccessibilitySelectorAllowed(std::string_view selector) const override;
    std::optional<platform::appkit::AccessibilityCustomActions> accessibilityCustomActions() const override;
    // "Move Up" and "Move Down", in a reorderable list only.
    virtual platform::appkit::AccessibilityCustomActions reorderActions() const;
    bool performReorderAction(bool down);

    // A new origin while VoiceOver runs: one moved notice 0.05 s after the last.
    static constexpr double kMovedDelay = 0.05;
    // An announcement waits this long, and for the row to settle.
    static constexpr double kAnnouncementDelay = 0.1;
    bool accessibilityMovedPending() const { return m_accessibilityMovedPending; }
    void postAccessibilityMoved();
    // Said once the row settled; a later text replaces a waiting one.
    virtual void announceAfterMove(const std::string& text);
    // The row holds VoiceOver's cursor now: the list ignores focus leaving it for 0.5 s.
    void takeAccessibilityFocus();
    static constexpr double kFocusGrant = 0.5;
    struct FocusGrant {
        std::weak_ptr<QXListAccessibilityRowView> row;
        double deadline = 0;
    };
    static FocusGrant& accessibilityFocusGrant();
    // Brings the row fully into its QXScrollView's visible area; true when it scrolled.
    bool scrollIntoVisibleArea();

    // --- Context menu.

    // The row's own menu, or none.
    void setMenu(std::shared_ptr<platform::appkit::Menu> menu) { m_menu = std::move(menu); }
    // The row's own menu; registered with the list unless a centre lookup runs.
    std::shared_ptr<platform::appkit::Menu> menuForEvent(const platform::appkit::Event& event) override;

    // A view below the event's point that gives a menu, up to the row.
    std::shared_ptr<platform::appkit::Menu> subviewMenu(const platform::appkit::Event& event);
    // A new height re-seats the disclosures clipping inside the row against it; a new origin tells VoiceOver.
    void viewFrameDidChange(CGRect oldFrame) override;
    // Leaving its window the row's menu is gone: the row loses its "contextMenu" style.
    void viewDidMoveToWindow() override;
    std::vector<std::string> vlUpdateCustomStyles() const override;

    bool contextMenuShowing() const { return m_contextMenuShowing; }
    void setContextMenuShowing(bool showing) { m_contextMenuShowing = showing; }
    // Gives the row's containers its menu state and restyles `view` and the views below it, nested rows aside.
    virtual void propagateContextMenuShowing(platform::appkit::View& view);

    // The menu a secondary click at the centre of the row would give, or none.
    std::shared_ptr<platform::appkit::Menu> contextMenuAtCentre();
    // Set while contextMenuAtCentre() runs. Process-wide.
    static bool accessibilityMenuProbeActive();
    // The show-menu action: pops the centre's menu up and has the list track
    // it; false, showing nothing, without a menu.
    bool accessibilityPerformShowMenu();

    // "_selectForMenu": what a row class does before its menu shows; a
    // class that has it answers true from respondsToSelectForMenu().
    virtual bool respondsToSelectForMenu() const { return false; }
    virtual void selectForMenu() { }

private:
    void modelDidChange(QXModelBase& model) override;
    // The arrival half of viewDidMoveToWindow.
    void arriveInWindow(platform::appkit::Window& window);
    void followSelectionWithFirstResponder();
    void followSelectionWithAccessibilityFocus();
    bool infoBool(const char* key, bool defaultValue) const;
    std::shared_ptr<TNQXListView> enclosingList() const;
    std::shared_ptr<QXListAccessibilityRowView> sharedRow();

    std::shared_ptr<platform::appkit::Menu> m_menu;
    bool m_contextMenuShowing = false;
    bool m_accessibilityMovedPending = false;
    std::optional<std::string> m_announcementAfterMove;
    std::weak_ptr<QXModelBase> m_selectionModel;
    bool m_wasAnchorSelected = false;
    bool m_wasSelected = false;
};

// Keeps the first-responder holder of each window where a row whose selection follows the first responder appeared:
// the one holder model (QXFirstResponderHolding) whose row holds the keyboard focus; a row selects its model when the
// focus arrives in it by the keyboard.
class QXFirstResponderSelectionObserver {
public:
    static void install(platform::appkit::Window& window);
    static bool installed(const platform::appkit::Window& window);
    static void refreshHolder(platform::appkit::Window& window);
    static std::shared_ptr<QXModelBase> holder(const platform::appkit::Window& window);
};

// Whether `menu` counts as a context menu: it has an item or a delegate.
bool qxMenuCounts(const platform::appkit::Menu* menu);
