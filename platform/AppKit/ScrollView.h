// platform::appkit::ScrollView: a clip view onto a document view, with vertical and horizontal scrollers.
#pragma once

// tile() lays the clip view out in the frame, beside legacy scrollers and
// under overlay ones, and the scrollers follow the clip view's position
// (reflectScrolledClipView). A scroll event moves the document by its deltas:
// points when precise, else ten points per line. Main thread.
//
//     auto scroll = ScrollView::create(CGRectMake(0, 0, 200, 100));
//     scroll->setHasVerticalScroller(true);
//     scroll->setDocumentView(View::create(CGRectMake(0, 0, 200, 1000)));

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Scroller.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include <optional>

namespace platform::appkit {

class ScrollView : public View {
public:
    static constexpr CGFloat kLineScroll = 10;

    explicit ScrollView(CGRect frame);
    static std::shared_ptr<ScrollView> create(CGRect frame = CGRectZero);
    std::string className() const override { return "NSScrollView"; }

    const std::shared_ptr<ClipView>& contentView() const { return m_clip; }
    // Puts `clip` (a subclass, say) in place of the clip view, the document view moving over to it.
    void setContentView(std::shared_ptr<ClipView> clip);
    std::shared_ptr<View> documentView() const { return m_clip->documentView(); }
    void setDocumentView(const std::shared_ptr<View>& view);

    bool hasVerticalScroller() const { return m_vertical != nullptr; }
    void setHasVerticalScroller(bool has);
    virtual bool hasHorizontalScroller() const { return m_horizontal != nullptr; }
    virtual void setHasHorizontalScroller(bool has);
    const std::shared_ptr<Scroller>& verticalScroller() const { return m_vertical; }
    const std::shared_ptr<Scroller>& horizontalScroller() const { return m_horizontal; }
    // Puts `scroller` (a subclass, say) in place of the bar along that axis;
    // null takes the bar away.
    void setVerticalScroller(std::shared_ptr<Scroller> scroller);
    void setHorizontalScroller(std::shared_ptr<Scroller> scroller);
    bool autohidesScrollers() const { return m_autohidesScrollers; }
    void setAutohidesScrollers(bool autohides) { m_autohidesScrollers = autohides; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    bool usesPredominantAxisScrolling() const { return m_predominantAxis; }
    void setUsesPredominantAxisScrolling(bool uses) { m_predominantAxis = uses; }
    // Whether scrolling past an end bounces back (the platform's automatic choice, none or always).
    enum class Elasticity { Automatic = 0, None = 1, Allowed = 2 };
    virtual Elasticity horizontalScrollElasticity() const { return m_elasticity[0]; }
    virtual void setHorizontalScrollElasticity(Elasticity elasticity) { m_elasticity[0] = elasticity; }
    Elasticity verticalScrollElasticity() const { return m_elasticity[1]; }
    void setVerticalScrollElasticity(Elasticity elasticity) { m_elasticity[1] = elasticity; }
    // The style its scrollers take: its own when set, else the system's preferred one.
    virtual ScrollerStyle scrollerStyle() const { return m_style.value_or(Scroller::preferredScrollerStyle()); }
    // Goes through setScrollerStyleHook(), whose original stores the style and tiles.
    void setScrollerStyle(std::optional<ScrollerStyle> style) { setScrollerStyleHook()(*this, style); }
    static runtime::HookSlot<void(ScrollView&, std::optional<ScrollerStyle>)>& setScrollerStyleHook();
    // Shows overlay scrollers for a moment, as after a scroll; through
    // flashScrollersHook(), whose original counts the flashes (flashCount).
    void flashScrollers() { flashScrollersHook()(*this); }
    static runtime::HookSlot<void(ScrollView&)>& flashScrollersHook();
    int flashCount() const { return m_flashCount; }
    // Room kept free around the document, and whether the platform sets it
    // itself (for a full-size window's title bar, say); on until set.
    const EdgeInsets& contentInsets() const { return m_contentInsets; }
    void setContentInsets(EdgeInsets insets) { m_contentInsets = insets; }
    bool automaticallyAdjustsContentInsets() const { return m_adjustsContentInsets; }
    void setAutomaticallyAdjustsContentInsets(bool adjusts) { m_adjustsContentInsets = adjusts; }

    // Subclasses lay the scrollers out further after calling this one.
    virtual void tile();
    // Subclasses follow the clip view further after calling this one.
    virtual void reflectScrolledClipView();
    // Goes through scrollWheelHook(), whose original is platformScrollWheel().
    void scrollWheel(const Event& event) override { scrollWheelHook()(*this, event); }
    static runtime::HookSlot<void(ScrollView&, const Event&)>& scrollWheelHook();
    // The platform's own scrolling by the event's deltas, past any replacement.
    void platformScrollWheel(const Event& event);

protected:
    // For a subclass's own create(): puts the clip view in place, as create() does.
    void installContentView();

private:
    std::shared_ptr<ClipView> m_clip;
    std::shared_ptr<Scroller> m_vertical;
    std::shared_ptr<Scroller> m_horizontal;
    std::optional<ScrollerStyle> m_style;
    bool m_autohidesScrollers = false;
    bool m_drawsBackground = true;
    bool m_predominantAxis = true;
    Elasticity m_elasticity[2] = {Elasticity::Automatic, Elasticity::Automatic};
    EdgeInsets m_contentInsets;
    bool m_adjustsContentInsets = true;
    int m_flashCount = 0;
};

} // namespace platform::appkit
