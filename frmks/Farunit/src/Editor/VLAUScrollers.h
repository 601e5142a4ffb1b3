// VLAUScrollers: scroll views around editors: overlay scrollers that stay above remote views, the scroll view built
// on them (effect editors subclass it), and the scroll view that holds the generic editor.
#pragma once

// Main thread.

#include "VLAURemoteView.h"

#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Scroller.h"

class VLAUOverlayScroller : public platform::appkit::Scroller, public VLAURemoteViewOverlap {
public:
    VLAUOverlayScroller() : Scroller(CGRectZero) { }
    std::string className() const override { return "VLAUOverlayScroller"; }
    bool vlauStaysAboveRemoteView() const override { return true; }
};

// Overlay bars on both axes that hide by themselves, no background, no
// bounce and no predominant-axis scrolling; each bar is kept a quarter of its
// length (at most 44 points) away from both ends, clear of corner controls.
class VLAUOverlayScrollView : public platform::appkit::ScrollView {
public:
    static constexpr CGFloat kMaximumEndInset = 44;

    explicit VLAUOverlayScrollView(CGRect frame);
    static std::shared_ptr<VLAUOverlayScrollView> create(CGRect frame = CGRectZero);
    std::string className() const override { return "VLAUOverlayScrollView"; }
    static bool isCompatibleWithResponsiveScrolling() { return false; }
    void tile() override;

protected:
    // For subclasses' own create(): the scrollers and settings above.
    void setUpOverlayScrolling();
};

// Holds the generic editor as its document. A scroll over a document that
// fits vertically is dropped here, so it does not scroll an enclosing view.
class VLAUGenericScroller : public platform::appkit::ScrollView {
public:
    explicit VLAUGenericScroller(CGRect frame) : ScrollView(frame) { }
    static std::shared_ptr<VLAUGenericScroller> create(CGRect frame = CGRectZero);
    std::string className() const override { return "VLAUGenericScroller"; }
    // A document taller than the shown part by more than half a point.
    bool hasScrollableContent() const;
    void scrollWheel(const platform::appkit::Event& event) override;
};
