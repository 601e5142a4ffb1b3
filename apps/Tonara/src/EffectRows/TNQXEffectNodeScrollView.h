// TNQXEffectNodeScrollView: the scroll view an effect's editor host wraps around an editor that the screen clips,
// with overlay scrollers that stay above an editor drawn by another process, and the flipped view it scrolls.
#pragma once

// Main thread. Made only in code (create()); the host puts the editor into
// its document view.
//
//     auto scroll = TNQXEffectNodeScrollView::create(host->bounds());
//     scroll->documentView()->addSubview(editor);

#include <memory>

#include "platform/AppKit/ScrollView.h"

#include "VLAURemoteView.h"

#include "TNScrollView.h"

class TNQXEffectNodeScroller : public TNOverlayScroller, public VLAURemoteViewOverlap {
public:
    static std::shared_ptr<TNQXEffectNodeScroller> create();
    std::string className() const override { return "TNQXEffectNodeScroller"; }
    bool vlauStaysAboveRemoteView() const override { return true; }
};

class TNQXEffectNodeDocumentView : public platform::appkit::View {
public:
    explicit TNQXEffectNodeDocumentView(CGRect frame) : View(frame) { setFlipped(true); }
    std::string className() const override { return "TNQXEffectNodeDocumentView"; }
};

// Overlay bars on both axes that hide by themselves, no background, no bounce, no predominant-axis scrolling, as the
// editor container's own scroll views have.
class TNQXEffectNodeScrollView : public platform::appkit::ScrollView {
public:
    explicit TNQXEffectNodeScrollView(CGRect frame) : ScrollView(frame) { }
    // The overlay settings with the editor's own scrollers, and an empty document of the frame's size.
    static std::shared_ptr<TNQXEffectNodeScrollView> create(CGRect frame);
    std::string className() const override { return "TNQXEffectNodeScrollView"; }
    // The clip view and the bars follow the frame the host gives: a clip left at an older, taller size would show
    // the editor's far end, the part in view standing above the host's top.
    void viewFrameDidChange(CGRect oldFrame) override
    {
        ScrollView::viewFrameDidChange(oldFrame);
        tile();
    }
};
