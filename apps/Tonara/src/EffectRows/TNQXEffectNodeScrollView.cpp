// TNQXEffectNodeScrollView: its scrollers and document.
#include "TNQXEffectNodeScrollView.h"

std::shared_ptr<TNQXEffectNodeScroller> TNQXEffectNodeScroller::create()
{
    auto scroller = std::make_shared<TNQXEffectNodeScroller>();
    scroller->adoptBackingLayer();
    return scroller;
}

std::shared_ptr<TNQXEffectNodeScrollView> TNQXEffectNodeScrollView::create(CGRect frame)
{
    auto scroll = std::make_shared<TNQXEffectNodeScrollView>(frame);
    scroll->installContentView();
    scroll->setDrawsBackground(false);
    scroll->setAutohidesScrollers(true);
    scroll->setScrollerStyle(platform::appkit::ScrollerStyle::Overlay);
    scroll->setUsesPredominantAxisScrolling(false);
    scroll->setHorizontalScrollElasticity(Elasticity::None);
    scroll->setVerticalScrollElasticity(Elasticity::None);
    scroll->setVerticalScroller(TNQXEffectNodeScroller::create());
    scroll->setHorizontalScroller(TNQXEffectNodeScroller::create());
    scroll->setDocumentView(std::make_shared<TNQXEffectNodeDocumentView>(CGRectMake(0, 0, frame.size.width, frame.size.height)));
    // The clip flips with its flipped document, so that the scroll origin is the editor's top, where it starts.
    scroll->contentView()->setFlipped(true);
    scroll->reflectScrolledClipView();
    return scroll;
}
