// TNQXMainPopoverController: the main popover's controller: it builds the window from markup once, installs it with
// the model, turns the meters on while it shows, brings it forward on request, reopens a popover pinned and shown at
// the last quit, pins and unpins for the model, offers start at login once, and finds a source's row for a genie.
#pragma once

// The application controller makes one, lazily, with the popover's content
// and the main model, and installs it at once; the pieces it needs of the
// application above this layer come through applicationHooks(), and until
// they are filled nothing is asked of them. It sizes the three section
// lists (TNQXMainPopoverSectionSizing.cpp): stored or default heights, the
// handles' drags and the window's resize, the refit to the content and the
// pass after the content size settled; the sections' facts come from the
// model as TNQXPopoverSections, the arithmetic from TNQXSectionHeights. A
// model that is no TNQXPopoverSections leaves the lists as the markup made
// them. Main thread.
//
//     auto controller = TNQXMainPopoverController::make(content, model, bodySize);
//     controller->install();
//     controller->popover()->attachToRect(button, edge);

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <unordered_set>

#include "platform/AppKit/View.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Observation/NotificationCenter.h"

#include "MarkupInfoValues.h"
#include "QXModelObserver.h"
#include "TNGenieTarget.h"
#include "TNQXMainModelPresenter.h"
#include "TNQXSectionHeights.h"
#include "TNQXSectionResizing.h"
#include "TNQXSourceListTracking.h"

class QXFlexLayout;
class QXModelBase;
class QXView;
class TNQXMainPopoverWindow;
class TNQXPopoverSections;
namespace platform::appkit {
class Screen;
}
class TNQXWidthTransition;

class TNQXMainPopoverController : public std::enable_shared_from_this<TNQXMainPopoverController>,
                                  public TNQXMainModelPresenter,
                                  public QXModelObserver {
    struct PassKey { };

public:
    static constexpr const char* kSystemSourceListName = "systemSourceList";
    static constexpr const char* kApplicationsSourceListName = "applicationsSourceList";
    static constexpr const char* kExcludedSourceListName = "excludedSourceList";
    static constexpr const char* kSystemSourceHeaderName = "systemSourceHeader";
    static constexpr const char* kApplicationsSourceHeaderName = "applicationsSourceHeader";
    static constexpr const char* kExcludedSourceHeaderName = "excludedSourceHeader";
    static constexpr const char* kLaunchAtLoginSuppressionKey = "launchAtLoginSupressed";
    static constexpr const char* kLaunchAtLoginTitle = "Start Tonara at Login?";
    static constexpr const char* kLaunchAtLoginMessage = "Tonara can open automatically, so your audio adjustments are always "
                                                         "running. You can adjust this anytime in Tonara\u2019s \u201cSettings\u201d window.";
    static constexpr const char* kUnpinAnnouncement = "Unpinned, closing Tonara";
    // A change of the model reaches the hidden-source trackers this much later.
    static constexpr double kHiddenSourceUpdateDelay = 0.1;

    // The application's pieces above this layer, filled as they start.
    struct ApplicationHooks {
        // The level meters run only while someone can see them.
        std::function<void(bool active)> setMetersActive;
        // While the interface is locked a pinned popover does not reopen by itself.
        std::function<bool()> userInterfaceLocked;
        // One of the application's own windows other than the popover is open: no prompt over it.
        std::function<bool()> ownWindowOpenBesidesPopover;
        // The prompt's first answer: the application becomes a login item, unless it is one.
        std::function<void()> addToLoginItems;
        // The trackers of the playing sources scrolled out of sight in the popover's lists, made for its content.
        std::function<std::vector<std::shared_ptr<TNQXSourceListTracking>>(QXView& content)> makeHiddenSourceTrackers;
    };
    static ApplicationHooks& applicationHooks();

    // The window built around `content`, its body `bodySize` until the sections size it; a content the markup cannot
    // build stops the process, as the popover is the application's face.
    static std::shared_ptr<TNQXMainPopoverController> make(MarkupDictionary content, std::shared_ptr<QXModelBase> model, CGSize bodySize);
    TNQXMainPopoverController(PassKey, std::shared_ptr<TNQXMainPopoverWindow> popover, std::shared_ptr<QXModelBase> model);
    ~TNQXMainPopoverController() override;

    const std::shared_ptr<TNQXMainPopoverWindow>& popover() const { return m_popover; }
    const std::shared_ptr<QXModelBase>& model() const { return m_model; }
    // Once: the window installed with the model, its visibility and the bring-forward requests followed, the
    // resize callbacks, then a pinned popover of the last run reopened.
    void install();
    bool isInstalled() const { return m_installed; }
    bool isShown() const;
    // Shows the popover when the last run left it pinned and shown, once, unless the interface is locked.
    void restorePinnedPresentation();
    // The key window when asked, ordered front, moved onto a screen by its top-left, and drawing attention.
    void bringForward(bool makeKey);
    // Once a run, while the popover shows alone: the offer to start at login, as a sheet on it.
    void offerLaunchAtLogin();
    bool hasShownLaunchAtLoginAlert() const { return m_shownLaunchAtLoginAlert; }
    // The three section lists that the content names, in order, up to the first one missing.
    std::vector<std::shared_ptr<platform::appkit::View>> sourceLists() const;
    // The visible screen rectangle of the row showing `source` in one of the lists, else of its section's header
    // while the row is out of sight; none while hidden or when no section holds it.
    std::optional<TNGenieTarget> genieTarget(const QXModelBase* source) const;

    void mainModelSetPinned(TNQXMainModel& model, bool pinned) override;
    void mainModelWillRefreshRowsForWindowWidth(TNQXMainModel& model) override;
    void mainModelDidRefreshRowsForWindowWidth(TNQXMainModel& model) override;
    void placeSectionRowsNow() override;
    const std::vector<std::shared_ptr<TNQXSourceListTracking>>& hiddenSourceTrackers() const { return m_hiddenSourceTrackers; }

    // The popover's content size settled: a settle pass on the next turn, one at a time.
    void popoverContentSizeDidSettle();
    int contentSizeSettles() const { return m_settles; }
    // Rows, heights or expansion changed: the trackers made again once their lists have gone, each updating a moment
    // later, and the stored heights applied again when they changed.
    void modelDidChange(QXModelBase& model) override;

    // The ways the handle of `pair` may move now.
    SectionResizeDirections allowedResizeDirections(TNQXSectionResizePair pair) const;
    // Starts a drag of `pair`'s handle when it may begin: false, nothing changed, otherwise.
    bool beginSectionResize(TNQXSectionResizePair pair);
    // Moves the boundary by `delta` points from the start (positive downwards, whole points), the lists within
    // their heights; whether the pointer ran more than 10 points past where the upper list stopped.
    SectionResizeLimit updateSectionResize(TNQXSectionResizePair pair, CGFloat delta);
    // Ends a drag of `pair` under way, storing both lists' heights; nothing otherwise.
    void endSectionResize(TNQXSectionResizePair pair);
    // The pair whose drag is under way, if any.
    std::optional<TNQXSectionResizePair> sectionResizeUnderWay() const;

    // The window's live-resize callbacks: the height change since the begin, applied or only asked; the change
    // the window takes.
    void beginPopoverResize();
    CGFloat resizePopover(CGFloat heightChange, bool apply);
    void endPopoverResize();

    // The lists' preferred heights from the stored heights, then the window refitted.
    void applyStoredSectionHeights();
    // The first-run heights for `screen` (the main screen when none) of the sections with no stored height.
    void applyDefaultSectionHeights(const std::shared_ptr<platform::appkit::Screen>& screen);
    // Section `section`'s list `listHeight` high, stored with the part above it.
    void storeSectionHeight(CGFloat listHeight, int section);
    // The window fitted to its content's height at the popover's width.
    void refitPopover();
    // After the content settled: lists the layout squeezed keep what they show, and the window fits again.
    void runSettlePass();

private:
    void followVisibility(bool visible);

    std::shared_ptr<TNQXMainPopoverWindow> m_popover;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_visibilityObservers;
    std::unordered_set<platform::combine::AnyCancellable> m_cancellables;
    bool m_shownLaunchAtLoginAlert = false;
    std::vector<std::shared_ptr<TNQXSourceListTracking>> m_hiddenSourceTrackers;
    void rebuildHiddenSourceTrackers();
    // Each visibility change counts: a show's deferred step is void once the popover hid again.
    uint64_t m_visibilityChanges = 0;
    std::shared_ptr<QXModelBase> m_model;
    bool m_installed = false;
    int m_settles = 0;
    bool m_settlePassQueued = false;

    // Captured before the rows change for the width, run once they have.
    std::shared_ptr<TNQXWidthTransition> m_pendingWidthTransition;

    struct SectionHeights {
        std::optional<CGFloat> device, application, exclusion;
        friend bool operator==(const SectionHeights&, const SectionHeights&) = default;
    };
    struct SectionResizeSnapshot {
        TNQXSectionResizePair pair;
        CGFloat listAHeight, listBHeight;
        CGFloat listAUserMax, listBUserMax;
        bool motionSuppressed;
    };
    struct PopoverResizeSnapshot {
        std::vector<std::shared_ptr<platform::appkit::View>> lists;
        std::vector<CGFloat> heights;
        std::vector<CGFloat> userMaxes;
        CGFloat windowHeight;
        bool motionSuppressed;
    };
    TNQXPopoverSections* sections() const;
    SectionHeights storedSectionHeights() const;
    // A list as the sizing rules read it: expanded, shown, asked for and its rows' height.
    TNQXSectionHeights::ListFacts listFacts(platform::appkit::View& list, int section) const;
    void installSizing();
    void applyListMinimums(const std::vector<std::shared_ptr<platform::appkit::View>>& lists) const;
    bool sectionExpanded(int section) const;
    void followScreen();
    std::optional<SectionResizeSnapshot> m_sectionResize;
    std::optional<PopoverResizeSnapshot> m_popoverResize;
    std::optional<SectionHeights> m_appliedSectionHeights;
    std::weak_ptr<platform::appkit::Screen> m_followedScreen;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_screenObservers;
};
