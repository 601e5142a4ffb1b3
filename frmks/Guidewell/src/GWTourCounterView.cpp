/*
 * Builds a row of circular shape layers, one per tour step, and paints them by hand. Setting the
 * page count rebuilds the layers; setting the current page only restyles them. The layers hold the
 * state in between: updateBlips writes size and colours into them, drawRect reads these back, and
 * mouseDown tests clicks against their frames. The colour setters only store a colour, so it shows
 * after the next restyling.
 */
#include "GWTourCounterView.h"

#include "platform/AppKit/Event.h"
#include "platform/QuartzCore/Transform3D.h"

using platform::graphics::Color;
using platform::quartz::ShapeLayer;

namespace {

CATransform3D scaleTransform(CGFloat scale)
{
    CATransform3D transform = CATransform3DIdentity;
    transform.m11 = scale;
    transform.m22 = scale;
    transform.m33 = 1;
    return transform;
}

} // namespace

void GWTourCounterView::setMaxTourPages(size_t pages)
{
    m_maxTourPages = pages;
    makeBlips();
}

void GWTourCounterView::setCurrentTourPage(size_t page)
{
    m_currentTourPage = page;
    updateBlips();
}

void GWTourCounterView::makeBlips()
{
    // The markers are sublayers, so the view needs a layer of its own before the first one is
    // added.
    if (!layer())
        setLayer(platform::quartz::Layer::create());
    setWantsLayer(true);
    // Clearing the vector alone would leave the old markers attached to the view's layer.
    for (const auto& blip : m_blips)
        blip->removeFromSuperlayer();
    m_blips.clear();
    const size_t count = m_maxTourPages;
    if (count > 0) {
        const CGFloat width = bounds().size.width, height = bounds().size.height;
        const CGFloat rowWidth = kBlipSpacing * CGFloat(count) - kBlipSize;
        for (size_t i = 0; i < count; ++i) {
            auto blip = ShapeLayer::create();
            blip->setFrame(CGRectMake(0, 0, kBlipSize, kBlipSize));
            platform::graphics::Path circle;
            // The path is in the marker's own coordinates, so it starts at 0, 0 wherever the
            // marker stands.
            circle.addEllipse(CGRectMake(0, 0, kBlipSize, kBlipSize));
            blip->setPath(circle);
            blip->setPosition(CGPointMake(kBlipSpacing * CGFloat(i) + (width - rowWidth) / 2, height / 2));
            layer()->addSublayer(blip);
            m_blips.push_back(blip);
        }
    }
    updateBlips();
}

void GWTourCounterView::updateBlips()
{
    for (size_t i = 0; i < m_blips.size(); ++i) {
        ShapeLayer& blip = *m_blips[i];
        const bool active = i == m_currentTourPage;
        // With page 2 of 4 current, markers 0 and 1 get the inactive fill, marker 2 grows from 12
        // to 16 points with the active fill, and marker 3 has a clear fill and an inactive
        // outline.
        blip.setTransform(scaleTransform(active ? 4.0 / 3.0 : 1.0));
        blip.setFillColor(i < m_currentTourPage ? m_inactiveColor : active ? m_activeColor : Color::clear());
        blip.setStrokeColor(active ? m_activeColor : m_inactiveColor);
        blip.setLineWidth(2);
    }
    setNeedsDisplay(true);
}

void GWTourCounterView::mouseDown(const platform::appkit::Event& event)
{
    const CGPoint point = convertPointFromView(event.locationInWindow, nullptr);
    for (size_t i = 0; i < m_blips.size(); ++i) {
        // The test is on the marker's square box, edges included, so its corners outside the
        // circle count too.
        const CGRect frame = m_blips[i]->frame();
        if (point.x < frame.origin.x || point.x > frame.origin.x + frame.size.width || point.y < frame.origin.y
            || point.y > frame.origin.y + frame.size.height)
            continue;
        // The delegate is held weakly; once it is gone, a click on a marker is dropped.
        if (auto listener = delegate())
            listener->blipWasClickedAtIndex(i);
        return;
    }
}

void GWTourCounterView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    for (const auto& blip : m_blips) {
        const CGRect frame = blip->frame();
        // The frame is taken as unscaled and the scale applied about its centre: at 4/3 a 12-point
        // frame at x 100 gives a side of 16 starting at x 98.
        const CGFloat scale = blip->transform().m11;
        const CGFloat side = frame.size.width * scale;
        const CGRect circle = CGRectMake(frame.origin.x + (frame.size.width - side) / 2,
            frame.origin.y + (frame.size.height - side) / 2, side, side);
        platform::graphics::Path path;
        // The inset is half the line width of 2, which keeps the outline inside the circle.
        path.addEllipse(CGRectInset(circle, 1, 1));
        if (blip->fillColor()) {
            context.beginPath();
            context.addPath(path);
            context.setFillColor(*blip->fillColor());
            context.fillPath();
        }
        if (blip->strokeColor()) {
            // Filling uses up the context's path, so it is added again for the outline.
            context.beginPath();
            context.addPath(path);
            context.setStrokeColor(*blip->strokeColor());
            context.setLineWidth(blip->lineWidth());
            context.strokePath();
        }
    }
}
