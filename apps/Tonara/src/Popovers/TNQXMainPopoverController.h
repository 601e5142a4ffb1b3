// TNQXMainPopoverController: the main popover's controller as the window sees it, recording what it is asked.
#pragma once

// The popover's sections, their heights and the main model are not in this
// system yet. This controller builds the window from markup (the pointerless
// chrome, the main popover window class, a flex host payload, resizable in
// height), holds it, installs it once with the model, and installs the three
// resize callbacks: each call is recorded, the motion inside the popover is
// suppressed from the begin to the end, and a height change is answered by
// resizeAnswer (all of it unless set). The settled content sizes it hears
// are counted. As the main model's presenter it records what the model
// asks (pinning, the two halves of a width change, placing the section
// rows) and sets the shared state's pinned flag. The section resizes are answered from a stand-in of the
// upper list of each pair (its height, smallest and largest height, the
// directions it may move) and recorded. Main thread.
//
//     auto controller = TNQXMainPopoverController::make(content, model);
//     controller->install();
//     controller->popover()->attachToRect(button, edge);

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Foundation/Geometry.h"

#include "MarkupInfoValues.h"
#include "TNQXMainModelPresenter.h"
#include "TNQXSectionResizing.h"

class QXModelBase;
class TNQXMainPopoverWindow;

class TNQXMainPopoverController : public std::enable_shared_from_this<TNQXMainPopoverController>,
                                  public TNQXMainModelPresenter {
    struct PassKey { };

public:
    // The window built around `content`, its body `bodySize` until the sections size it; a content the markup cannot
    // build stops the process, as the popover is the application's face.
    static std::shared_ptr<TNQXMainPopoverController> make(MarkupDictionary content, std::shared_ptr<QXModelBase> model, CGSize bodySize);
    TNQXMainPopoverController(PassKey, std::shared_ptr<TNQXMainPopoverWindow> popover, std::shared_ptr<QXModelBase> model);

    const std::shared_ptr<TNQXMainPopoverWindow>& popover() const { return m_popover; }
    const std::shared_ptr<QXModelBase>& model() const { return m_model; }
    // Once: the window installed with the model, then the callbacks.
    void install();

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
    std::shared_ptr<TNQXMainPopoverWindow> m_popover;
    std::shared_ptr<QXModelBase> m_model;
    bool m_installed = false;
    std::vector<ResizeCall> m_resizeCalls;
    std::function<CGFloat(CGFloat)> m_resizeAnswer;
    int m_settles = 0;
    std::vector<PresenterCall> m_presenterCalls;
    SectionListStandIn m_sectionLists[2];
    mutable std::vector<SectionResizeCall> m_sectionResizeCalls;
    std::optional<TNQXSectionResizePair> m_sectionResize;
    CGFloat m_sectionResizeStartHeight = 0;
};
