// The main popover controller's sizing of its three section lists: the stored and first-run heights, the handles'
// drags, the window's live resize, the refit to the content and the pass after the content settled.
#include "TNQXMainPopoverController.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "QXFlexHostView.h"
#include "QXFlexLayout.h"
#include "QXModelBase.h"
#include "QXView.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverSections.h"
#include "TNQXSectionHeights.h"
#include "TNScrollView.h"
#include "WindowMode.h"

using platform::appkit::View;
namespace heights = TNQXSectionHeights;

namespace {

// Two heights or edges no further apart than this count as equal, so a refit or a settle pass does
// not chase rounding. An edge at 300.4 against 300 leaves the window alone.
constexpr CGFloat kSizingTolerance = 0.5;
// The popover's content is this much wider than the rows' width: its margins.
constexpr CGFloat kSizingRootWidthExtra = 20;
// The vertical slot in the per-axis arrays of a flex style, such as its size and minimum.
constexpr int kSizingVertical = int(QXFlexAxis::Vertical);

// Two kinds of view carry a flex layout, and any other view answers null, so callers check before
// use. The pointer is borrowed from the view, not owned by the caller.
QXFlexLayout* sizingFlexLayoutOf(View& view)
{
    if (auto* markup = dynamic_cast<QXView*>(&view))
        return markup->vlFlexLayout().get();
    if (auto* placed = dynamic_cast<QXFlexPlacedView*>(&view))
        return placed->vlFlexLayout().get();
    return nullptr;
}

// What the user last asked of the list: a list scroll view's viewport, else its layout's fixed height, else its
// frame's.
CGFloat sizingListHeight(View& list)
{
    // A scroll view with no preferred viewport yet falls through to the two other sources below.
    if (auto* scroll = dynamic_cast<TNQXScrollView*>(&list)) {
        if (const std::optional<CGFloat> viewport = scroll->preferredViewportHeight())
            return *viewport;
    }
    if (QXFlexLayout* layout = sizingFlexLayoutOf(list)) {
        const QXFlexLength& length = layout->style().size[kSizingVertical];
        if (length.kind == QXFlexLength::Kind::Fixed && length.points >= 0)
            return length.points;
    }
    return std::max<CGFloat>(list.frame().size.height, 0);
}

// A list scroll view shows at most that much of its rows, fewer rows taking less; any other view is given the height.
void sizingSetListHeight(View& list, CGFloat height)
{
    // When the scroll view turns the height down, the flex layout's fixed height is set instead.
    // Either way a negative height becomes 0.
    if (auto* scroll = dynamic_cast<TNQXScrollView*>(&list); scroll && scroll->setPreferredViewportHeight(std::max<CGFloat>(height, 0)))
        return;
    QXFlexLayout* layout = sizingFlexLayoutOf(list);
    if (!layout)
        return;
    // The style is copied, changed in one slot and set back whole, so the minimum and the other
    // axis keep their values.
    QXFlexStyle style = layout->style();
    style.size[kSizingVertical] = {QXFlexLength::Kind::Fixed, std::max<CGFloat>(height, 0)};
    layout->setStyle(std::move(style));
    layout->publishSpecifiedSize();
}

void sizingSetListMinimum(View& list, CGFloat minimum)
{
    QXFlexLayout* layout = sizingFlexLayoutOf(list);
    // A minimum already in place returns here, so the repeated calls from applyListMinimums do not
    // set the style again.
    if (!layout || layout->style().minimum[kSizingVertical] == minimum)
        return;
    QXFlexStyle style = layout->style();
    style.minimum[kSizingVertical] = minimum;
    layout->setStyle(std::move(style));
}

// A window that is on no screen is measured against the main screen. The result can still be null
// when there is no main screen either, so callers check it.
std::shared_ptr<platform::appkit::Screen> sizingScreenOf(const platform::appkit::Window& window)
{
    auto screen = window.screen();
    return screen ? screen : platform::appkit::Screen::mainScreen();
}

// Called before list frames are read into a snapshot or compared, so that the heights read are
// those of the present layout.
void sizingLayOutContent(platform::appkit::Window& window)
{
    if (const auto& content = window.contentView())
        content->layoutSubtreeIfNeeded();
}

} // namespace

TNQXPopoverSections* TNQXMainPopoverController::sections() const
{
    // A null model also gives null here, so callers need the one check.
    return dynamic_cast<TNQXPopoverSections*>(m_model.get());
}

TNQXMainPopoverController::SectionHeights TNQXMainPopoverController::storedSectionHeights() const
{
    TNQXPopoverSections* model = sections();
    // Without sections all three heights are empty, the same as a model that has stored none.
    if (!model)
        return {};
    return {model->storedSectionHeight(heights::kSystemSection), model->storedSectionHeight(heights::kApplicationsSection),
        model->storedSectionHeight(heights::kExcludedSection)};
}

// With no sections to ask, every section counts as expanded, so its list is still sized by its
// frame.
bool TNQXMainPopoverController::sectionExpanded(int section) const
{
    TNQXPopoverSections* model = sections();
    return !model || model->popoverSectionExpanded(section);
}

// Gathers what the sizing arithmetic needs about one list. The height shown and the height asked
// for are kept apart, because a list can show less than it was asked to.
heights::ListFacts TNQXMainPopoverController::listFacts(View& list, int section) const
{
    heights::ListFacts facts;
    facts.expanded = sectionExpanded(section);
    const CGFloat minimum = heights::minimumListHeight(section);
    // A collapsed section counts as its minimum whatever its frame says, and an expanded one never
    // counts as less. With a minimum of 60, a frame of 40 reads as 60 and a frame of 90 as 90.
    facts.currentHeight = facts.expanded ? std::max(list.frame().size.height, minimum) : minimum;
    facts.listHeight = sizingListHeight(list);
    TNQXPopoverSections* model = sections();
    // Without sections the frame stands in for the height of the rows.
    facts.contentHeight = model ? model->sectionListContentHeight(list) : list.frame().size.height;
    return facts;
}

// A list's place in the vector is also its section number, so the order of sourceLists() must
// match the section constants.
void TNQXMainPopoverController::applyListMinimums(const std::vector<std::shared_ptr<View>>& lists) const
{
    for (size_t index = 0; index < lists.size(); ++index)
        sizingSetListMinimum(*lists[index], heights::minimumListHeight(int(index)));
}

void TNQXMainPopoverController::installSizing()
{
    m_popover->setStyleMask(m_popover->styleMask() | platform::appkit::kWindowStyleMaskResizable);
    // Stored heights go first and the defaults then fill the sections that have none. The two
    // calls share no list, since a stored height keeps the default away.
    applyStoredSectionHeights();
    applyDefaultSectionHeights(sizingScreenOf(*m_popover));
    followScreen();
    // The content's rows come in over the first turn: the heights once more when they have.
    platform::dispatch::Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->applyStoredSectionHeights();
            self->applyDefaultSectionHeights(sizingScreenOf(*self->m_popover));
        }
    });
    // The popover is owned by this controller and holds these callbacks, so a strong pointer in
    // them would keep both alive for good.
    std::weak_ptr<TNQXMainPopoverController> weak = weak_from_this();
    m_popover->setBeginResizeCallback([weak] {
        if (auto self = weak.lock())
            self->beginPopoverResize();
    });
    m_popover->setResizeCallback([weak](CGFloat change, bool apply) -> CGFloat {
        auto self = weak.lock();
        // With the controller gone the window is told to take no change.
        return self ? self->resizePopover(change, apply) : 0;
    });
    m_popover->setEndResizeCallback([weak] {
        if (auto self = weak.lock())
            self->endPopoverResize();
    });
}

void TNQXMainPopoverController::followScreen()
{
    // Noted before the observers are added, so a first move within the same screen does nothing.
    m_followedScreen = sizingScreenOf(*m_popover);
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    std::weak_ptr<TNQXMainPopoverController> weak = weak_from_this();
    auto follow = [weak](const platform::observation::Notification&) {
        auto self = weak.lock();
        if (!self)
            return;
        auto screen = sizingScreenOf(*self->m_popover);
        // A window move is posted far more often than the screen changes, so the default heights
        // are worked out again only for a different screen.
        if (screen == self->m_followedScreen.lock())
            return;
        self->m_followedScreen = screen;
        self->applyDefaultSectionHeights(screen);
    };
    // The move notice is taken from this popover alone, the screen change from any sender. Both
    // run the same check.
    m_screenObservers.push_back(center.addObserver(platform::appkit::kWindowDidMoveNotification, m_popover.get(), nullptr, follow));
    m_screenObservers.push_back(center.addObserver(platform::appkit::ApplicationDidChangeScreenParametersNotification, nullptr, nullptr, follow));
}

void TNQXMainPopoverController::applyStoredSectionHeights()
{
    const auto lists = sourceLists();
    // The system and applications lists are required and the excluded one is optional, so two
    // lists are enough to go on.
    if (lists.size() < 2 || !sections())
        return;
    applyListMinimums(lists);
    const SectionHeights stored = storedSectionHeights();
    // Noted before any list changes, so that modelDidChange finds these heights already applied
    // and does not start over.
    m_appliedSectionHeights = stored;
    const std::optional<CGFloat> byList[] = {stored.device, stored.application, stored.exclusion};
    // A collapsed section or one without a stored height is passed over and its list keeps the
    // height it has.
    for (int section : {heights::kSystemSection, heights::kApplicationsSection}) {
        if (sectionExpanded(section) && byList[section])
            sizingSetListHeight(*lists[section], heights::listHeightForStoredHeight(section, *byList[section]));
    }
    // An empty excluded section keeps its height for the rows to come.
    if (lists.size() == 3 && sections()->popoverExcludedSectionFlag() && stored.exclusion)
        sizingSetListHeight(*lists[heights::kExcludedSection], heights::listHeightForStoredHeight(heights::kExcludedSection, *stored.exclusion));
    // One refit after all the lists are set, so the window moves at most once for them.
    refitPopover();
}

void TNQXMainPopoverController::applyDefaultSectionHeights(const std::shared_ptr<platform::appkit::Screen>& screen)
{
    const auto lists = sourceLists();
    if (lists.size() < 2 || !sections())
        return;
    auto measured = screen ? screen : platform::appkit::Screen::mainScreen();
    // Taken from the screen's full frame, not its visible part. With no screen at all the
    // arithmetic gets an empty value and picks the height itself.
    const CGFloat height = heights::defaultListHeight(measured ? std::optional(measured->frame().size.height) : std::nullopt);
    const SectionHeights stored = storedSectionHeights();
    if (sectionExpanded(heights::kSystemSection) && !stored.device)
        sizingSetListHeight(*lists[heights::kSystemSection], height);
    // The applications list is held to its own minimum: a default of 80 against a minimum of 100
    // gives 100. The excluded list gets no default here.
    if (sectionExpanded(heights::kApplicationsSection) && !stored.application)
        sizingSetListHeight(*lists[heights::kApplicationsSection],
            std::max(height, heights::minimumListHeight(heights::kApplicationsSection)));
    refitPopover();
}

void TNQXMainPopoverController::storeSectionHeight(CGFloat listHeight, int section)
{
    TNQXPopoverSections* model = sections();
    if (!model)
        return;
    // Recorded first: the model's change notice must not bring the old heights back.
    SectionHeights expected = storedSectionHeights();
    // The model keeps a different measure from the list's own height, and
    // listHeightForStoredHeight turns it back when the heights are applied.
    const CGFloat stored = heights::storedHeightForListHeight(section, listHeight);
    (section == heights::kSystemSection ? expected.device : section == heights::kApplicationsSection ? expected.application : expected.exclusion) = stored;
    // The other two heights stay as the model has them, so a change notice sent from within the
    // next call compares equal and returns before the lists are touched.
    m_appliedSectionHeights = expected;
    model->setStoredSectionHeight(section, stored);
    // Read back in case the model keeps another value than it was given. Were 212.5 kept as 212,
    // the record must say 212, or the next change notice would apply the heights again.
    m_appliedSectionHeights = storedSectionHeights();
}

// Measures the content with its height left open, lays it out at that size and moves the window
// only when an edge differs. Whoever changes a list's height calls this afterwards, since the
// setters leave the window as it is.
void TNQXMainPopoverController::refitPopover()
{
    const auto& payload = m_popover->payloadView();
    QXFlexLayout* layout = payload ? payload->vlFlexLayout().get() : nullptr;
    if (!layout)
        return;
    // During a live resize the window's frame belongs to the drag, so the content is only marked
    // for layout and no frame is set.
    if (m_popover->inLiveResize()) {
        // The resize places the content itself.
        if (auto* host = dynamic_cast<QXFlexHostView*>(payload.get()))
            host->setNeedsLayout(true);
        if (const auto& content = m_popover->contentView())
            content->updateConstraints();
        return;
    }
    payload->layoutSubtreeIfNeeded();
    // The wider of the present content and the rows' width with its margins: rows of 400 ask for
    // at least 420.
    const CGFloat width = std::max(payload->frame().size.width, WindowMode::shared().currentWidth() + kSizingRootWidthExtra);
    // An empty content still gives a height of 1, so the window is never fitted to nothing.
    const CGFloat height = std::max<CGFloat>(layout->measure(CGSizeMake(width, QXFlexLayout::kOpen)).height, 1);
    layout->layoutInBounds(CGRectMake(0, 0, width, height));
    // Asked again after the layout, so no frame is set against a live resize that began in the
    // meantime.
    if (m_popover->inLiveResize())
        return;
    const CGRect frame = m_popover->frameForContentSizeWithSize(CGSizeMake(width, height));
    const CGRect present = m_popover->frame();
    // All four edges are compared, so a window that keeps its size but has to move is set as well.
    const bool differs = std::abs(frame.origin.x - present.origin.x) > kSizingTolerance
        || std::abs(frame.origin.y - present.origin.y) > kSizingTolerance
        || std::abs(CGRectGetMaxX(frame) - CGRectGetMaxX(present)) > kSizingTolerance
        || std::abs(CGRectGetMaxY(frame) - CGRectGetMaxY(present)) > kSizingTolerance;
    if (differs)
        m_popover->setFrame(frame, false);
}

void TNQXMainPopoverController::modelDidChange(QXModelBase&)
{
    // Change notices that come before install() are ignored.
    if (!m_installed)
        return;
    // No trackers at all counts as stale too, so trackers that could not be made earlier are tried
    // again at the next change. One list that is gone or out of its window is enough to make them
    // all anew.
    const bool stale = m_hiddenSourceTrackers.empty()
        || std::any_of(m_hiddenSourceTrackers.begin(), m_hiddenSourceTrackers.end(), [](const auto& tracker) {
               const auto list = tracker->scrollView();
               return !list || !list->window();
           });
    if (stale)
        rebuildHiddenSourceTrackers();
    for (const auto& tracker : m_hiddenSourceTrackers)
        tracker->scheduleUpdate(false, kHiddenSourceUpdateDelay);
    // Most notices concern rows, not heights, and end here without a refit. Before the first apply
    // there is no record, so the heights are applied.
    if (m_appliedSectionHeights && *m_appliedSectionHeights == storedSectionHeights())
        return;
    applyStoredSectionHeights();
}

// Handle drags.

namespace {

// The lower list of a pair is the section after this one, which is why the drag methods use upper
// + 1 throughout.
int sizingUpperSection(TNQXSectionResizePair pair)
{
    return pair == TNQXSectionResizePair::BelowSystem ? heights::kSystemSection : heights::kApplicationsSection;
}

// Until an answer function is set no handle counts as active, so no drag can begin.
bool sizingHandleActive(TNQXSectionResizePair pair)
{
    const auto& answer = TNQXSectionResizeActivityAnswer();
    return answer && answer(pair);
}

} // namespace

SectionResizeDirections TNQXMainPopoverController::allowedResizeDirections(TNQXSectionResizePair pair) const
{
    const int upper = sizingUpperSection(pair);
    const auto lists = sourceLists();
    // Both lists of the pair must exist: the handle below the system list needs two lists, the
    // other handle three. A result of 0 means the handle may move neither way.
    if (!sizingHandleActive(pair) || int(lists.size()) <= upper + 1)
        return 0;
    return heights::allowedDirections(pair, listFacts(*lists[upper], upper), listFacts(*lists[upper + 1], upper + 1));
}

bool TNQXMainPopoverController::beginSectionResize(TNQXSectionResizePair pair)
{
    const int upper = sizingUpperSection(pair);
    const auto lists = sourceLists();
    // A handle drag does not begin during the window's live resize, as both would write the same
    // lists.
    if (!sizingHandleActive(pair) || m_popover->inLiveResize() || int(lists.size()) <= upper + 1)
        return false;
    // The present setting is read before it is changed, so that endSectionResize can put back
    // whatever was there.
    const bool suppressed = m_popover->qxMotionSuppressed();
    m_popover->setQxMotionSuppressed(true);
    // The lists are laid out before their facts are read, or the snapshot could hold heights from
    // before the last change.
    sizingLayOutContent(*m_popover);
    const heights::ListFacts a = listFacts(*lists[upper], upper);
    const heights::ListFacts b = listFacts(*lists[upper + 1], upper + 1);
    // Holds for each list the height shown and the height asked for. Every later step of the drag
    // starts from these.
    m_sectionResize = SectionResizeSnapshot {pair, a.currentHeight, b.currentHeight, a.listHeight, b.listHeight, suppressed};
    return true;
}

SectionResizeLimit TNQXMainPopoverController::updateSectionResize(TNQXSectionResizePair pair, CGFloat delta)
{
    const int upper = sizingUpperSection(pair);
    const auto lists = sourceLists();
    if (!m_sectionResize || m_sectionResize->pair != pair || int(lists.size()) <= upper + 1)
        return SectionResizeLimit::None;
    heights::ListFacts a = listFacts(*lists[upper], upper);
    heights::ListFacts b = listFacts(*lists[upper + 1], upper + 1);
    // Whether a section is expanded and how high its rows are come from the present, but the
    // heights come from the start of the drag, because delta counts from there. A delta of 10
    // followed by one of 15 moves the boundary 15 points in all, not 25.
    a.currentHeight = m_sectionResize->listAHeight;
    a.listHeight = m_sectionResize->listAUserMax;
    b.currentHeight = m_sectionResize->listBHeight;
    b.listHeight = m_sectionResize->listBUserMax;
    const heights::DragStep step = heights::dragStep(pair, a, b, delta);
    bool wrote = false;
    for (const auto& [list, preferred] : {std::pair {lists[upper], step.upperPreferred}, std::pair {lists[upper + 1], step.lowerPreferred}}) {
        // A list already at its preferred height is left alone, and when neither changes the refit
        // is skipped.
        if (heights::preferredHeightChanges(preferred, sizingListHeight(*list))) {
            sizingSetListHeight(*list, preferred);
            wrote = true;
        }
    }
    if (wrote)
        refitPopover();
    return step.limit;
}

void TNQXMainPopoverController::endSectionResize(TNQXSectionResizePair pair)
{
    // An end for another pair, or a second end, changes nothing.
    if (!m_sectionResize || m_sectionResize->pair != pair)
        return;
    const int upper = sizingUpperSection(pair);
    const auto lists = sourceLists();
    // Stores the height asked for, not the frame's, so a list with few rows keeps the room the
    // user gave it. The snapshot is still set while this runs, which holds off a settle pass.
    for (int section = upper; section <= upper + 1 && section < int(lists.size()); ++section)
        storeSectionHeight(sizingListHeight(*lists[section]), section);
    if (m_popover->isShown())
        m_popover->setFrame(m_popover->frame());
    // Restored from the snapshot, so this comes before the reset.
    m_popover->setQxMotionSuppressed(m_sectionResize->motionSuppressed);
    m_sectionResize.reset();
}

std::optional<TNQXSectionResizePair> TNQXMainPopoverController::sectionResizeUnderWay() const
{
    return m_sectionResize ? std::optional(m_sectionResize->pair) : std::nullopt;
}

// The window's live resize.

void TNQXMainPopoverController::beginPopoverResize()
{
    const auto lists = sourceLists();
    // With no snapshot taken, resizePopover answers 0 and endPopoverResize does nothing.
    if (lists.size() < 2)
        return;
    // The minimums are set before the layout, so the heights recorded below already respect them.
    applyListMinimums(lists);
    const bool suppressed = m_popover->qxMotionSuppressed();
    m_popover->setQxMotionSuppressed(true);
    sizingLayOutContent(*m_popover);
    // The snapshot holds the list views themselves, so the whole resize works on the same lists
    // even if the content names others meanwhile.
    PopoverResizeSnapshot snapshot {lists, {}, {}, m_popover->frame().size.height, suppressed};
    for (const auto& list : lists) {
        snapshot.heights.push_back(list->frame().size.height);
        snapshot.userMaxes.push_back(sizingListHeight(*list));
    }
    m_popoverResize = std::move(snapshot);
}

CGFloat TNQXMainPopoverController::resizePopover(CGFloat heightChange, bool apply)
{
    if (!m_popoverResize)
        return 0;
    const PopoverResizeSnapshot& snapshot = *m_popoverResize;
    std::vector<heights::ListFacts> facts;
    for (size_t index = 0; index < snapshot.lists.size(); ++index) {
        // As in a handle drag, the starting heights replace the present ones, since heightChange
        // counts from the begin. A change of 5 and then of 8 ends 8 points from the start.
        heights::ListFacts list = listFacts(*snapshot.lists[index], int(index));
        list.currentHeight = snapshot.heights[index];
        list.listHeight = snapshot.userMaxes[index];
        facts.push_back(list);
    }
    const auto screen = sizingScreenOf(*m_popover);
    // The screen's visible height goes in as a bound for the window, or nothing when no screen is
    // known.
    const heights::WindowResizeStep step = heights::windowResizeStep(facts, heightChange, snapshot.windowHeight,
        screen ? std::optional(screen->visibleFrame().size.height) : std::nullopt);
    // A question alone ends here, with the lists and the window untouched.
    if (!apply)
        return step.taken;
    bool moved = false;
    for (size_t index = 0; index < snapshot.lists.size(); ++index) {
        View& list = *snapshot.lists[index];
        if (heights::preferredHeightChanges(step.preferred[index], sizingListHeight(list)))
            sizingSetListHeight(list, step.preferred[index]);
        // Judged by the height the list shows, not the one it was asked for: a new preferred
        // height that leaves the list as high as it should be needs no refit.
        moved = moved || heights::preferredHeightChanges(step.heights[index], list.frame().size.height);
    }
    if (moved)
        refitPopover();
    return step.taken;
}

void TNQXMainPopoverController::endPopoverResize()
{
    if (!m_popoverResize)
        return;
    // A reference into the snapshot, so the snapshot may be reset only at the very end.
    const auto& lists = m_popoverResize->lists;
    if (lists.size() >= 2) {
        for (int section : {heights::kSystemSection, heights::kApplicationsSection}) {
            // A collapsed section is not stored, so it keeps the height it had when it was last
            // open.
            if (sectionExpanded(section))
                storeSectionHeight(sizingListHeight(*lists[section]), section);
        }
        if (lists.size() == 3 && sectionExpanded(heights::kExcludedSection))
            storeSectionHeight(sizingListHeight(*lists[heights::kExcludedSection]), heights::kExcludedSection);
    }
    if (m_popover->isShown())
        m_popover->setFrame(m_popover->frame());
    m_popover->setQxMotionSuppressed(m_popoverResize->motionSuppressed);
    m_popoverResize.reset();
}

// After the content settled.

void TNQXMainPopoverController::popoverContentSizeDidSettle()
{
    // Counts every settle, including those that share a pass already queued.
    ++m_settles;
    // Settles of one turn share one pass.
    if (m_settlePassQueued)
        return;
    m_settlePassQueued = true;
    platform::dispatch::Queue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            // Cleared before the pass runs, so a settle that the pass itself causes can queue
            // another one.
            self->m_settlePassQueued = false;
            self->runSettlePass();
        }
    });
}

void TNQXMainPopoverController::runSettlePass()
{
    const auto& payload = m_popover->payloadView();
    // While the popover is hidden, dragged or resized the pass is dropped, not put off. A later
    // settle queues a new one.
    if (!TNQXMainPopoverState::shared().isShown() || m_sectionResize || m_popoverResize || m_popover->inLiveResize() || !payload)
        return;
    const auto lists = sourceLists();
    TNQXPopoverSections* model = sections();
    // A list in motion has a passing height that must not be stored, so a single one ends the
    // pass.
    for (const auto& list : lists) {
        if (model && model->sectionListAnimating(*list))
            return;
    }
    const CGSize body = m_popover->contentBodySize();
    // The content's own height at the body's width, as its layout measures it.
    auto fittingHeight = [&payload, &body] { return payload->vlFlexLayout()->measure(CGSizeMake(body.width, QXFlexLayout::kOpen)).height; };
    // The content already fits its body, so no list was squeezed and nothing is written.
    if (std::abs(fittingHeight() - body.height) <= kSizingTolerance)
        return;
    sizingLayOutContent(*m_popover);
    for (size_t index = 0; index < lists.size(); ++index) {
        View& list = *lists[index];
        QXFlexLayout* layout = sizingFlexLayoutOf(list);
        // The height shown is compared with the one the layout measured. A list showing 120 of a
        // measured 200 is set to 120 and stored so, while 199.7 of 200 is within the tolerance and
        // stays as it is.
        const CGFloat shown = list.frame().size.height;
        // A list the window squeezed keeps what it shows.
        if (sectionExpanded(int(index)) && layout && shown < layout->measuredSize().height - kSizingTolerance) {
            sizingSetListHeight(list, shown);
            storeSectionHeight(shown, int(index));
        }
    }
    refitPopover();
    // Measured again because the lists may have changed above, and rounded to whole points: 512.4
    // becomes 512. The width is the one the body had when the pass began.
    m_popover->restoreContentSize(CGSizeMake(body.width, std::round(fittingHeight())));
}
