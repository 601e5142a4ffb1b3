// TNQXMainPopoverController: the main popover's controller: it builds the window from markup once, installs it with
// the model, turns the meters on while it shows, brings it forward on request, reopens a popover pinned and shown at
// the last quit, pins and unpins for the model, offers start at login once, and finds a source's row for a genie.
#pragma once

// The application controller makes one, lazily, with the popover's content
// and the main model, and installs it at once; the pieces it needs of the
// application above this layer come through applicationHooks(), and until
// they are filled nothing is asked of them. The section lists' heights are
// not governed yet: the resize callbacks and the section resizes are
// recorded and answered from a stand-in of the upper list of each pair (its
// height, smallest and largest height, the directions it may move), and the
// settled content sizes it hears are counted. Main thread.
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
#include "TNGenieTarget.h"
#include "TNQXMainModelPresenter.h"
#include "TNQXSectionResizing.h"

class QXModelBase;
class QXView;
class TNQXMainPopoverWindow;
class TNQXWidthTransition;

class TNQXMainPopoverController : public std::enable_shared_from_this<TNQXMainPopoverController>,
                                  public TNQXMainModelPresenter {
    struct PassKey { };

public:
    static constexpr const char* kSystemSourceListName = "systemSourceList";
    static constexpr const char* kApplicationsSourceListName = "applicationsSourceList";
    static constexpr const char* kExcludedSourceListName = "excludedSourceList";
    static constexpr const char* kLaunchAtLoginSuppressionKey = "launchAtLoginSupressed";
    static constexpr const char* kLaunchAtLoginTitle = "Start Tonara at Login?";
    static constexpr const char* kLaunchAtLoginMessage = "Tonara can open automatically, so your audio adjustments are always "
                                                         "running. You can adjust this anytime in Tonara\u2019s \u201cSettings\u201d window.";
    static constexpr const char* kUnpinAnnouncement = "Unpinned, closing Tonara";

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
        std::function<std::vector<std::shared_ptr<void>>(QXView& content)> makeHiddenSourceTrackers;
    };
    static ApplicationHooks& applicationHooks();

    // The window built around `content`, its body `bodySize` until the sections size it; a content the markup cannot
    // build stops the process, as the popover is the application's face.
    static std::shared_ptr<TNQXMainPopoverController> make(MarkupDictionary content, std::shared_ptr<QXModelBase> model, CGSize bodySize);
    TNQXMainPopoverController(PassKey, std::shared_ptr<TNQXMainPopoverWindow> popover, std::shared_ptr<QXModelBase> model);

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
    // The visible screen rectangle of the row showing `source` in one of the lists; none while hidden or when no
    // list shows it.
    std::optional<TNGenieTarget> genieTarget(const QXModelBase* source) const;

    struct ResizeCall {
        enum class Kind { Begin, Resize, End };
        Kind kind;
        CGFloat delta = 0;
        bool apply = false;
        friend bool operator==(const ResizeCall&, const ResizeCall&) = default;
    };
    const std::vector<ResizeCall>& resizeCalls() const { return m_resizeCalls; }
    void clearResizeCalls() { m_resizeCalls.clear(); }
    // The part of a height change (from the resize's start) the sections take.
    void setResizeAnswer(std::function<CGFloat(CGFloat delta)> answer) { m_resizeAnswer = std::move(answer); }

    enum class PresenterCall { Pin, Unpin, WillRefreshWidth, DidRefreshWidth, PlaceRowsNow };
    void mainModelSetPinned(TNQXMainModel& model, bool pinned) override;
    void mainModelWillRefreshRowsForWindowWidth(TNQXMainModel& model) override;
    void mainModelDidRefreshRowsForWindowWidth(TNQXMainModel& model) override;
    void placeSectionRowsNow() override;
    const std::vector<PresenterCall>& presenterCalls() const { return m_presenterCalls; }

    // The popover's content size settled.
    void popoverContentSizeDidSettle() { ++m_settles; }
    int contentSizeSettles() const { return m_settles; }

    // The ways the handle of `pair` may move now.
    SectionResizeDirections allowedResizeDirections(TNQXSectionResizePair pair) const;
    // Starts a resize of `pair` when it may begin: false, nothing changed, otherwise.
    bool beginSectionResize(TNQXSectionResizePair pair);
    // Moves the boundary by `delta` points from the start (positive downwards), rounded halves away from zero,
    // within the upper list's heights; whether the asked height ran more than 10 points past one of them.
    SectionResizeLimit updateSectionResize(TNQXSectionResizePair pair, CGFloat delta);
    // Ends a resize of `pair` under way; nothing otherwise.
    void endSectionResize(TNQXSectionResizePair pair);

    // What the sections answer until they come: the upper list of a pair.
    struct SectionListStandIn {
        CGFloat height = 100;
        CGFloat minimum = 40;
        CGFloat largest = 200;
        SectionResizeDirections allowed = kSectionResizeUp | kSectionResizeDown;
        bool canBegin = true;
    };
    SectionListStandIn& sectionList(TNQXSectionResizePair pair) { return m_sectionLists[int(pair)]; }
    struct SectionResizeCall {
        enum class Kind { Directions, Begin, Update, End };
        Kind kind;
        TNQXSectionResizePair pair;
        CGFloat delta = 0;
        friend bool operator==(const SectionResizeCall&, const SectionResizeCall&) = default;
    };
    const std::vector<SectionResizeCall>& sectionResizeCalls() const { return m_sectionResizeCalls; }
    void clearSectionResizeCalls() { m_sectionResizeCalls.clear(); }
    // The pair whose resize is under way, if any.
    std::optional<TNQXSectionResizePair> sectionResizeUnderWay() const { return m_sectionResize; }

private:
    void followVisibility(bool visible);

    std::shared_ptr<TNQXMainPopoverWindow> m_popover;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_visibilityObservers;
    std::unordered_set<platform::combine::AnyCancellable> m_cancellables;
    bool m_shownLaunchAtLoginAlert = false;
    std::vector<std::shared_ptr<void>> m_hiddenSourceTrackers;
    // Each visibility change counts: a show's deferred step is void once the popover hid again.
    uint64_t m_visibilityChanges = 0;
    std::shared_ptr<QXModelBase> m_model;
    bool m_installed = false;
    std::vector<ResizeCall> m_resizeCalls;
    std::function<CGFloat(CGFloat)> m_resizeAnswer;
    int m_settles = 0;
    std::vector<PresenterCall> m_presenterCalls;
    // Captured before the rows change for the width, run once they have.
    std::shared_ptr<TNQXWidthTransition> m_pendingWidthTransition;
    SectionListStandIn m_sectionLists[2];
    mutable std::vector<SectionResizeCall> m_sectionResizeCalls;
    std::optional<TNQXSectionResizePair> m_sectionResize;
    CGFloat m_sectionResizeStartHeight = 0;
};
