// TNQXListView: the markup's virtualised vertical list: items shown as rows built from one template, only near
// the visible part, placed by key, pooled, and built within a per-frame budget.
#pragma once

// Main queue only. The builder makes a list from markup, gives it its info
// (vlSetInfo), binds it to a model (vlDidAttachToModel) and hands it its
// items (vlSetViewValue, or setItems). Every item has a row key: its model's
// non-empty uid, else "p:" and its address; items are held by shared
// ownership, so no later item can take a key an earlier one still holds in
// the list's sets. Rows exist only for the items near the visible rectangle
// (widened by 100 pt), the first and last rows, pinned rows in view,
// preserved rows and rows still gliding through; every placement goes
// through placeRows(), and a request made during a pass runs after it, five
// passes at most per call. Building a row from the template is the costly
// step: it is limited by a per-frame budget shared by every list of the
// process, and what the budget postpones is built on the next display frame.
// With recyclesRowViews, rows that leave go to a pool of 48, hidden at the
// back, still bound to their models until a background step unbinds them.
//
//     auto list = std::make_shared<TNQXListView>(CGRectMake(0, 0, 320, 400));
//     (void)list->vlSetInfo(info);          // "qxListItemView", "qxItemHeight", ...
//     scroll->setDocumentView(list);        // a QXScrollView reports what is visible
//     list->setItems(models);               // rows built for what can be seen

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Event.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXAccessibilityPeers.h"
#include "QXDrawView.h"
#include "QXSpring.h"
#include "QXViewLookups.h"

class QXListAccessibilityRowView;
class QXMarkupTransitionGhost;
class QXModelBase;
class RowRevealClipper;
class QXSelection;
class TouchExtendSelectionDelegate;
class TNQXListRowAccessibilityElement;

namespace platform::appkit {
class GestureRecognizer;
class Menu;
}
namespace platform::quartz {
class DisplayLink;
}

// The edge insets of the row column.
struct TNQXListInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;
    friend bool operator==(const TNQXListInsets&, const TNQXListInsets&) = default;
};

class TNQXListView : public QXDrawView,
                     public QXCollectionView,
                     public QXVisibleRectFollowing,
                     public QXAccessibilityList,
                     public platform::appkit::ActionResponder {
public:
    using Item = std::shared_ptr<QXModelBase>;
    using Items = std::vector<Item>;
    using Key = std::string;
    using Keys = std::set<Key>;

    // The pool's cap, and the most rows prewarming aims at.
    static constexpr size_t kPoolCapacity = 48;
    // How far above and below the visible rectangle rows are built.
    static constexpr CGFloat kWindowMargin = 100;
    // Heights, widths and positions closer than this are the same.
    static constexpr CGFloat kTolerance = 0.5;
    // How long keys marked as landing serve the next assignment.
    static constexpr double kLandingValidity = 0.5;
    // Passes one placeRows() call runs at most.
    static constexpr int kMaximumPasses = 5;

    enum class PrewarmState { Pending, Running, Done };

    explicit TNQXListView(CGRect frame = CGRectZero);
    ~TNQXListView() override;
    std::string className() const override { return "TNQXListView"; }
    // Binds the class's maker to "TNQXListView" (and the row class's), once.
    static void registerClasses();

    // --- Configuration and items.

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void vlDidAttachToModel() override;
    bool vlIsFlexDriver() const override { return true; }
    // Each row is bound to its own item by the list: binding the tree to a model leaves the rows alone.
    bool vlBindsItsChildren() const override { return true; }
    void vlLayoutFlexNow() override { layout(); }
    // The items as an array of TNQXListItemValue objects; none before any were set.
    std::optional<Value> vlViewValue() const override;
    // Takes an array (its entries that hold no model are left out) and
    // answers true; anything else changes nothing and answers false.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    bool vlUpdateCustom() override;

    // None until items were first set.
    const std::optional<Items>& items() const { return m_storedItems; }
    void setItems(std::optional<Items> items) { applyItems(std::move(items)); }
    // The one way items change.
    virtual void applyItems(std::optional<Items> items);
    void reloadAll() { reloadItems({}); }
    // The changed items count as entering: their rows come in anew.
    virtual void reloadItems(const Items& changed);
    // The items just dropped into the list: the next assignment, within 0.5 s, places their rows at once.
    virtual void markLanding(const Items& items);
    static Key rowKey(const Item& item);
    // The row a keyboard step asked to reveal, one for the process; the pass that shows it scrolls there.
    static std::string& keyboardRevealUID();

    const std::shared_ptr<QXInfo>& listItemViewInfo() const { return m_listItemViewInfo; }
    void setListItemViewInfo(std::shared_ptr<QXInfo> info) { m_listItemViewInfo = std::move(info); }
    CGFloat defaultItemHeight() const { return m_defaultItemHeight; }
    void setDefaultItemHeight(CGFloat height) { m_defaultItemHeight = height; }
    CGFloat topHeight() const { return m_topHeight; }
    void setTopHeight(CGFloat height) { m_topHeight = height; }
    CGFloat bottomHeight() const { return m_bottomHeight; }
    void setBottomHeight(CGFloat height) { m_bottomHeight = height; }
    CGFloat interItemHeight() const { return m_interItemHeight; }
    void setInterItemHeight(CGFloat height) { m_interItemHeight = height; }
    const TNQXListInsets& contentInsets() const { return m_contentInsets; }
    const std::optional<std::string>& dropContext() const { return m_dropContext; }
    bool recyclesRowViews() const { return m_recyclesRowViews; }
    void setRecyclesRowViews(bool recycles) { m_recyclesRowViews = recycles; }
    bool animatesItemChanges() const { return m_animatesItemChanges; }
    void setAnimatesItemChanges(bool animates) { m_animatesItemChanges = animates; }
    // Seconds per display frame for building rows; 0 or less is unlimited.
    double rowBuildBudget() const { return m_rowBuildBudget; }
    void setRowBuildBudget(double seconds) { m_rowBuildBudget = seconds; }
    int prewarmRowCount() const { return m_prewarmRowCount; }
    void setPrewarmRowCount(int count) { m_prewarmRowCount = count; }
    PrewarmState prewarmState() const { return m_prewarmState; }
    // Set while rows must be built whatever the budget says.
    bool buildsRowsNow() const { return m_buildsRowsNow; }
    void setBuildsRowsNow(bool now) { m_buildsRowsNow = now; }
    // Told when row frames change outside a pass (once after a pass when they changed during it).
    void setOnRowFrameChange(std::function<void()> handler) { m_onRowFrameChange = std::move(handler); }
    // What rows and motions call when their frames changed on their own.
    void noteRowFrameChanged();

    // --- Geometry (the list is flipped: tops grow downwards).

    CGFloat contentHeight() const { return m_totalHeight; }
    const std::vector<CGFloat>& heights() const { return m_heights; }
    const std::vector<CGFloat>& tops() const { return m_tops; }
    std::optional<size_t> indexForKey(const Key& key) const;
    CGFloat rowWidth() const;
    CGRect rowFrame(CGFloat top, CGFloat height) const;
    // The half-open range of rows meeting [minY, maxY), by two binary searches.
    std::pair<size_t, size_t> rowRange(CGFloat minY, CGFloat maxY) const;
    std::vector<size_t> pinnedIndices(const Items& items) const;
    // The displayed top of a pinned row: stuck to the visible top, pushed up by the next pinned row.
    CGFloat stickyTop(size_t row, CGFloat height, CGFloat visibleTop) const;
    // Room a scroll to `row` leaves for the pinned row above it.
    CGFloat revealMargin(size_t row) const;

    // --- Reveals: the spring every motion of a list takes, and the glide of the clip view to a row.

    // Response 0.25 s (1 s while Shift alone is held), damping 0.9; made anew at each use.
    static QXSpring listSpring();
    // A reveal glide, present exactly while one runs; its link identifies it.
    struct RevealGlide {
        std::shared_ptr<platform::quartz::DisplayLink> link;
        std::weak_ptr<platform::appkit::ScrollView> scrollView;
        CGFloat target = 0;
        CGFloat position = 0;
        CGFloat velocity = 0;
        double lastTime = 0;
    };
    const std::optional<RevealGlide>& revealGlide() const { return m_revealGlide; }
    void startRevealGlide(const std::shared_ptr<platform::appkit::ScrollView>& scroll, CGFloat y);
    void stopRevealGlide();
    // One display frame of the glide that `link` drives; a link of no running glide is invalidated.
    void revealGlideFired(platform::quartz::DisplayLink& link);
    void performKeyboardScroll();
    // An instant scroll by `delta` (list points) while rows glide keeps every movable row where it is on
    // screen and lets it glide on to its place: before the scroll (the rows it shifted; none when none
    // moves), and after it for the rows built meanwhile.
    using RowViewSet = std::set<const platform::appkit::View*>;
    std::optional<RowViewSet> shiftRowsBeforeScroll(CGFloat delta);
    void shiftRowsAfterScroll(const RowViewSet& shifted, CGFloat delta);
    // The realised rows that are shown and not pinned.
    std::vector<std::shared_ptr<platform::appkit::View>> movableRowViews() const;
    virtual bool isPinnedItem(const Item& item) const
    {
        (void)item;
        return false;
    }
    virtual void recomputeGeometry();
    // The visible rectangle the scroll view reported, else the whole list.
    virtual CGRect placementRect() const;

    // --- Placement.

    // Every placement goes through here; during a pass a request waits for the pass to end.
    virtual void placeRows(bool animated);
    bool isPlacingRows() const { return m_isPlacingRows; }
    // The realised rows by key.
    const std::map<Key, std::shared_ptr<platform::appkit::View>>& viewMap() const { return m_viewMap; }
    std::shared_ptr<platform::appkit::View> rowViewForKey(const Key& key) const;
    // The row built for `key` while it stands, not hidden, among the list's own subviews; none otherwise.
    std::shared_ptr<platform::appkit::View> shownRowViewForKey(const Key& key) const;
    bool isShownRow(const platform::appkit::View& row) const { return row.superview().get() == this && !row.isHidden(); }
    // A placement pass, not animated, that builds every row it places whatever the frame's build budget has left: for
    // a row that a key press or VoiceOver needs now.
    void placeRowsBuildingNow();
    // The row showing `key` in any list of `window`, not hidden and still in its list.
    static std::shared_ptr<QXListAccessibilityRowView> rowView(const Key& key, const platform::appkit::Window& window);
    // How many passes have run, and the keys each built from the template (the latest 64 passes).
    struct PassRecord {
        uint64_t pass = 0;
        std::vector<Key> built;
        std::vector<Key> deferred;
    };
    const std::vector<PassRecord>& passRecords() const { return m_passRecords; }
    const std::optional<Key>& pendingRevealKey() const { return m_pendingRevealKey; }
    const std::optional<Key>& pendingKeyboardScrollKey() const { return m_pendingKeyboardScrollKey; }
    const Keys& deferredRowKeys() const { return m_deferredRowKeys; }
    const Keys& pendingEnteringKeys() const { return m_pendingEnteringKeys; }
    const std::optional<Keys>& enteringUIDs() const { return m_enteringUIDs; }
    const std::optional<Keys>& exitingUIDs() const { return m_exitingUIDs; }
    const Keys& landingUIDs() const { return m_landingUIDs; }
    bool displayedOnScreen() const { return m_displayedOnScreen; }

    // --- Item-change motion.

    // The companion that uncovers entering rows and covers leaving ones, made on first use.
    RowRevealClipper& revealClipper();
    // None until a row entered or left with motion.
    const RowRevealClipper* revealClipperIfMade() const { return m_revealClipper.get(); }
    // The shown row, not `row` and not among `excluded`, of the nearest item after `row`'s; none without one.
    std::shared_ptr<platform::appkit::View> nextRowBelowByIndex(
        platform::appkit::View& row, const std::set<const platform::appkit::View*>& excluded) const;
    // Ghosts of the rows leaving with this change, not among `kept`, that play their removal transition.
    std::vector<std::shared_ptr<QXMarkupTransitionGhost>> makeExitGhosts(const Keys& kept);
    // Behind every row: the ghosts still playing that left the subviews, then the new ones, started.
    void installExitGhosts(const std::vector<std::shared_ptr<QXMarkupTransitionGhost>>& made,
        const std::vector<std::shared_ptr<QXMarkupTransitionGhost>>& running);

    // --- Budget, deferred passes, visible rectangle, layout.

    virtual bool mayBuildRowNow();
    // What the build frame of the process stands at: how many rows it built, and whether one runs.
    static int rowsBuiltInFrame();
    static bool buildFrameRunning();
    // Ends the build frame now (its display link's tick).
    static void endBuildFrame();
    virtual void scheduleDeferredRowPass();
    bool deferredRowPassScheduled() const { return m_deferredRowPassScheduled; }
    // `rect` in the list's coordinates.
    void vlVisibleRectChanged(CGRect rect) override;
    // Follows the superview's width, recomputes heights for a new row width, places the rows, lays rows out.
    virtual void layout();
    bool needsLayout() const { return m_needsLayout; }
    void setNeedsLayout(bool needs) { m_needsLayout = needs; }
    // The rows whose content waits for a layout lay it out where they stand.
    void layOutRowContent();
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
    virtual void parkRowsOutsideVisibleRect();
    virtual void unparkRows();
    const std::vector<std::shared_ptr<platform::appkit::View>>& parkedRows() const { return m_parkedRows; }
    virtual bool hasMovingRows() const;
    // The content height as shown while rows still move.
    virtual CGFloat displayedContentHeight() const;
    double lastScrollTime() const { return m_lastScrollTime; }

    // --- The pool.

    const std::vector<std::shared_ptr<platform::appkit::View>>& recyclePool() const { return m_recyclePool; }
    std::shared_ptr<platform::appkit::View> makeRowView(const Item& item);
    std::shared_ptr<platform::appkit::View> dequeueRowView(const Item& item);
    void recycleRowView(const std::shared_ptr<platform::appkit::View>& view);
    void moveFocusOutOfRow(platform::appkit::View& row);
    size_t prewarmTargetCount() const;
    void schedulePrewarm();
    void prebuildRows(const Items& items);
    // Whether a row must survive the pass though it is off screen; a subclass may add reasons and call this.
    virtual bool shouldPreserveRowView(platform::appkit::View& row, const Item& item);
    Keys preservedRowKeys();
    // Rebinds the realised rows whose helper lost its model.
    void rebindRowsWithoutModel();
    static void rebindNestedLists(platform::appkit::View& view);
    Items itemsWithPositiveHeight() const;

    // --- Selection: the models' selection object holds it; the list takes part in it and keeps none of its own.

    // How long the keys of rows no longer selected are remembered, for a removal to select the row that followed.
    static constexpr double kSelectionGrace = 0.3;

    // The selectable models of the shown rows in row order, or the list model's own order (QXListSelectionOrderProviding)
    // unless the drop context is "devices", "applications" or "excluded".
    Items selectionOrder() const;
    // The row template's "qxSelectable" is 2.
    bool allowsMultipleSelection() const;
    // The first model of the selection order is selected.
    bool selectionStartsAtTop() const;
    // Down (forward) or Up: the next row alone, wrapping at both ends; Shift extends in a multiple selection.
    // False (the key goes elsewhere) when nothing can be selected.
    bool moveSelection(bool forward);
    // What rows and draggers call, on the main thread, with models of this list's rows.
    void selectAsOnly(const Item& model) override;
    void extendSelection(const Item& model);
    void extendSelectionTo(const Item& model) override { extendSelection(model); }
    // The selectable models of the rows `rect` meets vertically, in row order; none while heights are pending.
    Items models(CGRect rect) const;
    Items selectedModels() const;
    void deselectAll();
    // A press the enclosing scroll view reports clears the selection.
    void mouseDownInScrollView(const platform::appkit::Event& event)
    {
        (void)event;
        deselectAll();
    }
    void selectAll();
    // Sets the bound "deleteBtn" to YES: the model removes what it removes.
    void deleteAction();
    // "selectAll:" and "delete:".
    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;
    // End of every pass.
    void rememberSelectedKeys(const Items& items);
    // After new items replaced `oldItems` that held the selected rows: selects the row that followed them.
    void reselectAfterRemoval(const Items& oldItems);
    const Keys& lastSelectedKeys() const { return m_lastSelectedKeys; }
    // 0 while rows are selected, else when the remembered keys are forgotten (media time).
    double lastSelectedKeysDeadline() const { return m_lastSelectedKeysDeadline; }

    // --- Moving the selected rows one place up or down, from the keyboard or a VoiceOver action (TNQXListKeyboardMove.cpp).

    // Of Shift, Control, Option and Command the current event holds exactly Option, and the rows may be reordered.
    bool reorderModifierHeld() const;
    // Moves the selected rows (or, for a VoiceOver action, `model`'s block) past their neighbour through the drop
    // session, as a drag would; true when rows moved.
    bool moveSelectedRows(bool forward, const Item& model = nullptr);

    // --- Keyboard: the list holds keyboard focus, and typing selects the row whose label begins with the text
    // (TNQXListViewKeyboard.cpp).

    bool acceptsFirstResponder() const override { return true; }
    bool canBecomeKeyView() const override { return true; }
    // Type-select, else the base view's key handling.
    void keyDown(const platform::appkit::Event& event) override;
    // The label type-select compares for a model of the list: its own, else its row view's accessibility label.
    std::optional<std::string> typeSelectLabel(const Item& model) const;
    // Selects, alone, the row of the selection order that `text` finds, and reveals it; false when none.
    // A subclass may answer from its own model (the icon grid asks its browser).
    virtual bool typeSelect(const std::string& text);
    // Right (expand) and Left: the row holding VoiceOver's cursor or the keyboard focus, when its model cannot be
    // selected (a section header), else the selected anchor row, asked to disclose; false when neither did.
    bool discloseFocusedRow(bool expand);
    bool discloseAnchorRow(bool expand);
    // "moveLeft:" and "moveRight:": a key neither row takes goes on to the next responder with the same sender.
    void disclose(bool expand, const platform::appkit::MenuItem& sender);
    // "moveUp:" and "moveDown:": Option alone moves the selected rows of a reorderable list; else the selection steps
    // (Shift extends), Up on the first row first handing the keyboard to the window's search field when the list's
    // model asks for it (QXListTopEdgeHandling).
    void moveUp();
    void moveDown();
    // True when the search field took the keyboard.
    bool handOffAtTopEdge();

    // --- Tab through the stops inside rows: the controls of the built rows in screen order; the row Tab is about
    // to need scrolled in just far enough and built, since rows exist only near the visible part (TNQXListTabStops.cpp).

    // A control Tab stops at, with the row it lies in.
    struct RowTabStop {
        std::shared_ptr<platform::appkit::View> row;
        std::shared_ptr<platform::appkit::View> stop;
        friend bool operator==(const RowTabStop&, const RowTabStop&) = default;
    };
    using RowTabStops = std::vector<RowTabStop>;
    // By the minimum y of their frames; views level with each other keep the order they came in.
    static std::vector<std::shared_ptr<platform::appkit::View>> sortedByFrameMinY(
        std::vector<std::shared_ptr<platform::appkit::View>> views);
    // A view with a disabled markup helper is none; else a Bool "qxTabStop" in its helper's info decides; else
    // whether it can become the key view.
    static bool isTabStop(platform::appkit::View& view);
    // Appends the stops at and below `in` as stops of `row`, depth first in subview order: a hidden view adds
    // nothing, nor do its subviews; the subviews of a stop are not visited; `row` itself is never a stop.
    static void collectTabStops(
        const std::shared_ptr<platform::appkit::View>& in, const std::shared_ptr<platform::appkit::View>& row, RowTabStops& into);
    // The stops of the built, shown rows, the top row's first.
    RowTabStops rowTabStops() const;
    // The list's shown subview that is `view` or holds it; none for the list itself and for views outside it.
    std::shared_ptr<platform::appkit::View> rowViewContaining(const platform::appkit::View& view) const;
    // The minimum y of the frame of that row.
    std::optional<CGFloat> rowMinY(const platform::appkit::View& of) const;
    // Where keyboard focus starts from in the list: the VoiceOver row, else the row of the selection's anchor.
    std::shared_ptr<platform::appkit::View> keyboardAnchorRow() const;
    // The index of `key`'s item when its row has room.
    std::optional<size_t> shownIndex(const Key& key) const;
    // Scrolls the clip view just far enough to show the row after (before) `row` that has room, and builds it;
    // true when that row is built now. False when `from` (optional) still has a key view along the loop inside
    // `row`, when the next row is built already, without such a row, and outside a scroll view.
    bool revealNeighbourRow(const platform::appkit::View& row, const platform::appkit::View* from, bool backward);
    // The stop after (before) the one that is `of`, or that holds it; none at either end or when `of` is no stop.
    static std::optional<RowTabStop> neighbourTabStop(const platform::appkit::View& of, const RowTabStops& in, bool backward);
    // "moveFirstResponderToAnchor": the first stop of the topmost built row takes the keyboard.
    void moveFirstResponderToAnchor();
    // The visible rectangle a reveal kept serves only inside a scroll view; rows are placed for the new superview.
    void viewDidMoveToSuperview() override;

    // --- Context menus.

    // Makes `row` the row whose context menu `menu` is.
    virtual void registerContextMenu(const std::shared_ptr<platform::appkit::Menu>& menu,
        const std::shared_ptr<QXListAccessibilityRowView>& row);
    virtual void tearDownContextMenuTracking();
    // The row under `windowPoint`, or none.
    virtual std::shared_ptr<QXListAccessibilityRowView> contextMenuRow(CGPoint windowPoint);
    std::shared_ptr<QXListAccessibilityRowView> activeContextMenuRow() const { return m_activeContextMenuRow.lock(); }
    std::shared_ptr<QXListAccessibilityRowView> pendingContextMenuRow() const { return m_pendingContextMenuRow.lock(); }

    // --- Two fingers dragged over the rows select them (direct touches, from system 27 on).

    static constexpr std::string_view kTouchExtendRecognizerName = "TNQXListView.extendSelectionGestureRecognizer";
    // The band inside either edge of the visible region where the fingers scroll the list, the speed at the edge
    // (points a second), and the longest time one scroll step integrates.
    static constexpr CGFloat kTouchExtendEdgeZone = 24;
    static constexpr CGFloat kTouchExtendFullSpeed = 800;
    static constexpr double kTouchExtendMaximumStep = 0.1;
    // Each time the list moves into a window; the recogniser is made once and stays for the list's life.
    void installTouchExtendSelection();
    const std::shared_ptr<TouchExtendSelectionDelegate>& touchExtendDelegate() const { return m_touchExtendDelegate; }
    // The recogniser's action.
    void touchExtendSelectionRecognized(platform::appkit::GestureRecognizer& recognizer);
    // y in the list's coordinates, here and below.
    bool touchExtendCanBegin(CGFloat y) const;
    // The selectable model of the row under y, else of the nearest row (the first of equally near ones).
    Item selectableModel(CGFloat nearY) const;
    void touchExtendSelection(CGFloat toY);
    // The row the fingers extended to last; none between gestures.
    const std::optional<std::string>& touchExtendLastUID() const { return m_touchExtendLastUID; }
    struct TouchExtendScroll {
        std::shared_ptr<platform::quartz::DisplayLink> link;
        double lastTime = 0;
    };
    const std::optional<TouchExtendScroll>& touchExtendScroll() const { return m_touchExtendScroll; }
    void startTouchExtendScroll();
    // One step of the scroll that `link` drives; a link of no running scroll is invalidated.
    void touchExtendScrollFired(platform::quartz::DisplayLink& link);
    void stopTouchExtendScroll();

    // --- Accessibility: one list element whose children are its shown rows, each a built row view or, for a row
    // not built, a proxy kept while its key belongs to the items (TNQXListAccessibility.cpp).

    std::string accessibilityRole() const override;
    // The visible part of the list on screen; a zero-height strip along its top edge when none is visible.
    CGRect accessibilityFrame() const override;
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override;
    std::optional<platform::appkit::AccessibilityElements> accessibilitySelectedChildren() const override;
    platform::appkit::AccessibilityElements accessibilityRowChildren() const;
    // The subviews neither hidden nor transition ghosts, in screen order.
    std::vector<std::shared_ptr<platform::appkit::View>> orderedRowSubviews() const;
    // Those whose frame meets the visible rectangle.
    std::vector<std::shared_ptr<platform::appkit::View>> visibleRowSubviews() const;
    // The selected shown rows as the children present them, in row order.
    platform::appkit::AccessibilityElements accessibilitySelectedElements() const;
    // Selects the rows of `elements` (proxies, row views or views inside rows); an empty list clears the selection.
    void setAccessibilitySelectedElements(const platform::appkit::AccessibilityElements& elements);
    // The built, shown rows whose key is selected, top to bottom.
    std::vector<std::shared_ptr<platform::appkit::View>> selectedRowViews() const;
    // While VoiceOver runs, speaks the values of those rows, each after its title or label, as one announcement on
    // the list's window; nothing when none has a value. For keys that changed them (a volume step, say).
    void announceSelectedRowValues();
    // Keeps the selection's change count as accessibility focus lands on the list; true when none was kept.
    bool noteVoiceOverLandingSelectionCount();
    void noteVoiceOverLanding() override { (void)noteVoiceOverLandingSelectionCount(); }
    QXAccessibilityListRow* rowForUID(const std::string& uid) override;
    const std::optional<uint64_t>& voiceOverLandingSelectionCount() const { return m_voiceOverLandingSelectionCount; }
    // The number of shown rows before the key's; 0 for a key not shown.
    long accessibilityIndexOfKey(const Key& key) const;
    std::optional<long> accessibilityIndexOfRow(const platform::appkit::View& row) const;
    // The row's rectangle on screen (a pinned row's stuck to the visible top); the zero rect when it has none.
    CGRect rowScreenRect(const Key& key) const;
    std::optional<std::string> proxyLabel(const Key& key) const;
    std::optional<std::string> proxyValue(const Key& key) const;
    bool proxyIsSelected(const Key& key) const;
    const std::map<Key, std::shared_ptr<TNQXListRowAccessibilityElement>>& accessibilityRowProxies() const
    {
        return m_accessibilityRowProxies;
    }
    // Scrolls the row in at once (below the pinned row above it), places the rows, and moves VoiceOver to its row
    // view on the next turn.
    void revealRowForAccessibility(const Key& key);
    // The list itself while VoiceOver stays where it landed on it, else the VoiceOver row or the anchor row; none
    // where the list names none.
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityFocusedUIElement() const;
    // Each height pass: proxies of keys that left the items go.
    void dropStaleAccessibilityProxies();
    // After every pass while VoiceOver runs: the selected-rows notices and the spoken change of a multiple selection.
    void noteAccessibilitySelectionChange(const Items& items);
    // A built row's own label or title, else the proxy label.
    std::optional<std::string> accessibilityLabelForKey(const Key& key) const;

    // While VoiceOver runs, each height pass keeps the keys of the shown rows in item order; when the row under
    // VoiceOver changes its place among them it is marked for a remount, so that VoiceOver drops the element it
    // tracked and takes up the row rebuilt where it now stands.
    void updateAccessibilityRowOrder(const Items& items);
    // Consumes the mark when it names `row`; with `rebuild`, the row is torn down and built again at once (the
    // destroyed notice, then the created one on the new row) and the new row is the answer; none otherwise.
    std::shared_ptr<platform::appkit::View> remountAccessibilityRow(
        const std::shared_ptr<platform::appkit::View>& row, bool rebuild);
    const std::optional<std::vector<Key>>& accessibilityRowOrder() const { return m_accessibilityRowOrder; }
    const std::optional<Key>& accessibilityRemountKey() const { return m_accessibilityRemountKey; }

protected:
    // What other parts of the list machinery fill in; the base does the plain thing.
    // The list's own height follows its content after a geometry change: at once when it grows, by a glide on the
    // list spring when it shrinks.
    virtual void applyListFrame();
    // Brings `row` into view in the enclosing QXScrollView: gliding, or at once.
    virtual void scrollToRow(size_t row, bool glide, bool shiftMovingRows);
    // A keyboard reveal, on the next turn: several in one turn scroll once, to the last.
    virtual void scheduleKeyboardScroll(const Key& key);
    // After every item change, with the old items.
    virtual void reconcileSelection(const Items& oldItems) { reselectAfterRemoval(oldItems); }
    // After every pass, with the items shown.
    virtual void rememberSelection(const Items& items) { rememberSelectedKeys(items); }
    virtual void updateAccessibility(const Items& items);
    // The row still leaving under `key`, bound to `item` (rebound when it showed another model), for the key to
    // enter again in; none when no such row leaves.
    virtual std::shared_ptr<platform::appkit::View> reclaimExitingRow(const Item& item, const Key& key);

private:
    struct PassState;
    using Slots = std::map<Key, CGRect>;
    using ViewPointer = std::shared_ptr<platform::appkit::View>;

    Slots slotSnapshot() const;
    void computeItemChanges(const std::optional<Slots>& previous);
    void placementPass(bool animated);
    void placeEmpty(bool animated);
    bool geometryIsValid() const;
    void collectRevealRequests(PassState& pass, const std::vector<size_t>& candidates);
    void realiseRow(PassState& pass, size_t index);
    void collectExitingRows(PassState& pass);
    void orderSubviews(PassState& pass, bool animated);
    bool subviewOrderAccepted(const std::vector<ViewPointer>& order, const PassState& pass) const;
    void refreshBuiltRows(const std::vector<ViewPointer>& built);
    void finishEnteringRows(bool animated);
    void deferredRowPassFired();
    void schedulePoolUnbinding();
    void unbindPooledRow();
    void prewarmStep();
    void installContextMenuTracking();
    void contextMenuRightMouseDown(const platform::appkit::Event& event);
    void menuDidBeginTracking(const std::shared_ptr<platform::appkit::Menu>& menu);
    void menuDidEndTracking(const platform::appkit::Menu& menu);
    void setRowContextMenuShowing(const std::shared_ptr<QXListAccessibilityRowView>& row, bool showing);
    void recordPass(PassRecord record);
    static void noteRowBuiltInFrame();

    std::optional<Items> m_storedItems;
    std::map<Key, ViewPointer> m_viewMap;
    std::vector<ViewPointer> m_recyclePool;
    std::shared_ptr<platform::appkit::EventMonitor> m_contextMenuEventMonitor;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_contextMenuBeginObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_contextMenuEndObserver;
    std::weak_ptr<QXListAccessibilityRowView> m_pendingContextMenuRow;
    std::weak_ptr<QXListAccessibilityRowView> m_activeContextMenuRow;
    std::set<const platform::appkit::Menu*> m_activeContextMenuMenus;
    std::vector<CGFloat> m_heights;
    std::vector<CGFloat> m_tops;
    std::map<Key, size_t> m_indexByKey;
    std::vector<size_t> m_pinnedIndexCache;
    CGFloat m_totalHeight = 0;
    CGFloat m_glideFromHeight = 0;
    CGFloat m_heightsWidth = -1;
    std::optional<Keys> m_enteringUIDs;
    std::optional<Keys> m_exitingUIDs;
    std::optional<Slots> m_previousSlots;
    Keys m_landingUIDs;
    // Held with the keys: no item made later can take their addresses meanwhile.
    Items m_landingItems;
    double m_landingDeadline = 0;
    CGRect m_scrollVisibleRect = CGRectZero;
    bool m_hasScrollVisibleRect = false;
    bool m_displayedOnScreen = false;
    std::optional<Key> m_pendingKeyboardScrollKey;
    std::optional<RevealGlide> m_revealGlide;
    std::optional<Key> m_pendingRevealKey;
    bool m_isPlacingRows = false;
    std::optional<bool> m_pendingDisplayPass;
    std::shared_ptr<QXInfo> m_listItemViewInfo;
    std::optional<std::string> m_dropContext;
    CGFloat m_defaultItemHeight = 22;
    CGFloat m_topHeight = 0;
    CGFloat m_bottomHeight = 0;
    CGFloat m_interItemHeight = 0;
    TNQXListInsets m_contentInsets;
    bool m_recyclesRowViews = false;
    bool m_animatesItemChanges = true;
    double m_rowBuildBudget = 0;
    Keys m_deferredRowKeys;
    Keys m_pendingEnteringKeys;
    bool m_deferredRowPassScheduled = false;
    std::shared_ptr<platform::quartz::DisplayLink> m_deferredRowPassLink;
    std::function<void()> m_onRowFrameChange;
    bool m_rowFrameChangedWhilePlacing = false;
    std::vector<ViewPointer> m_parkedRows;
    CGRect m_parkedClip = CGRectZero;
    int m_prewarmRowCount = 0;
    PrewarmState m_prewarmState = PrewarmState::Pending;
    double m_lastScrollTime = 0;
    // Not computed (none), computed as nothing (a null pointer), or an element.
    std::optional<std::shared_ptr<platform::appkit::AccessibilityObject>> m_passFocusedElement;
    std::vector<std::weak_ptr<platform::appkit::View>> m_rowsAwaitingWindowRefresh;
    bool m_poolUnbindingScheduled = false;
    bool m_buildsRowsNow = false;
    bool m_needsLayout = true;
    bool m_inLayout = false;
    bool m_adjustingFrame = false;
    uint64_t m_passCount = 0;
    std::vector<PassRecord> m_passRecords;
    std::shared_ptr<RowRevealClipper> m_revealClipper;
    Keys m_lastSelectedKeys;
    double m_lastSelectedKeysDeadline = 0;
    std::shared_ptr<TouchExtendSelectionDelegate> m_touchExtendDelegate;
    std::optional<std::string> m_touchExtendLastUID;
    std::optional<TouchExtendScroll> m_touchExtendScroll;
    // Accessibility: made on demand by the children requests, hence mutable.
    mutable std::map<Key, std::shared_ptr<TNQXListRowAccessibilityElement>> m_accessibilityRowProxies;
    std::optional<uint64_t> m_voiceOverLandingSelectionCount;
    // The selection change count and this list's selected uids at the last check; no count while VoiceOver is off.
    std::optional<uint64_t> m_accessibilitySelectionChangeCount;
    std::set<std::string> m_accessibilitySelectedKeys;
    // The shown rows' keys as the last height pass found them, only while VoiceOver runs; the row to rebuild.
    std::optional<std::vector<Key>> m_accessibilityRowOrder;
    std::optional<Key> m_accessibilityRemountKey;
};
