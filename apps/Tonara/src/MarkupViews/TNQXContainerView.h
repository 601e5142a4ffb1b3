// TNQXContainerView: the layer-backed view of a markup container, painted cheaply: a plain background as the
// layer's own style, other painters one bitmap per change, and redisplays dropped while only the visible
// rectangle moves.
#pragma once

// Main queue only. Its painters come from its helper's cached painters
// ("qxBackPainter", "qxForePainter", "qxExtraPainter"). The layer update
// (TNQXLayerPainting.h) reduces a plain back painter to the layer's
// background, corner radius and border, else draws the view into a bitmap
// at the backing scale. Its backing layer is given a run-time class
// (TNQXContainerLayerClass.h) that drops redisplay requests which would
// draw identical contents while a visible-rectangle change runs; the fields
// below are what that filter compares.
//
//     auto container = vlObjectFromInfo<TNQXContainerView>(info, "TNQXContainerView").value();
//     container->adoptBackingLayer();   // a "TNQXContainerLayer_NSViewBackingLayer"

#include <memory>

#include "QXDrawView.h"

class QXPainter;

class TNQXContainerView : public QXDrawView {
public:
    explicit TNQXContainerView(CGRect frame = CGRectZero);
    std::string className() const override { return "TNQXContainerView"; }

    // A container that paints nothing of its own is only a layout box: a
    // press on its empty part reaches what lies behind it (the click or
    // window-drag area a background puts there), as a press on its children
    // reaches them. One with a painter takes the press on its painted area.
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    bool wantsUpdateLayer() const override { return true; }
    // Nothing while a width transition holds the drawing; else the layer update.
    void updateLayer() override;
    void vlSetNeedsDisplay(bool needs = true) override;
    // Marks the view pending and for display, then answers as its base.
    bool vlUpdateContentSize() override;
    // Adds "contextMenu" while the row's context menu is open.
    std::vector<std::string> vlUpdateCustomStyles() const override;
    // The inherited layer, its class changed to the container's run-time class when one can be made.
    std::shared_ptr<platform::quartz::Layer> makeBackingLayer() override;

    // Set by the list row that holds this view while its context menu is open.
    bool contextMenuShowing() const { return m_contextMenuShowing; }
    void setContextMenuShowing(bool showing) { m_contextMenuShowing = showing; }
    // Set while a width transition holds the layer's current contents.
    bool holdsDrawing() const { return m_holdsDrawing; }
    void setHoldsDrawing(bool holds) { m_holdsDrawing = holds; }
    // The view itself asked for a redisplay since its layer last displayed.
    bool pendingDisplay() const { return m_pendingDisplay; }
    void setPendingDisplay(bool pending) { m_pendingDisplay = pending; }

    // What the layer last displayed, for the redisplay filter.
    CGSize displayedSize() const { return m_displayedSize; }
    std::shared_ptr<QXPainter> displayedBack() const { return m_displayedBack.lock(); }
    std::shared_ptr<QXPainter> displayedFore() const { return m_displayedFore.lock(); }
    // Notes a display: clears pendingDisplay and keeps the size and the back and
    // fore painters (weakly). True when either painter exists.
    bool noteDisplayed();
    // Whether a redisplay would draw anything new: pending; a back or fore
    // painter other than the one displayed (by identity); no painter at all:
    // no; else a size other than the one displayed.
    bool needsRedisplay();

private:
    std::shared_ptr<QXPainter> cachedPainter(const char* key);

    bool m_contextMenuShowing = false;
    bool m_holdsDrawing = false;
    bool m_pendingDisplay = true;
    CGSize m_displayedSize = CGSizeZero;
    std::weak_ptr<QXPainter> m_displayedBack;
    std::weak_ptr<QXPainter> m_displayedFore;
};

// Binds the container class to its declared descriptor, and states its own layer members in its member table, once.
void TNQXRegisterContainerView();
