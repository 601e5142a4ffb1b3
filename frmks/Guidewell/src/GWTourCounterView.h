// GWTourCounterView: the tour's row of circular markers, one per step, showing the current one and reporting clicks.
#pragma once

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/QuartzCore/ShapeLayer.h"

#include <cstddef>
#include <memory>
#include <vector>

class GWTourCounterDelegate {
public:
    virtual ~GWTourCounterDelegate() = default;
    virtual void blipWasClickedAtIndex(size_t index) = 0;
};

// Markers are 12-point circles 28 points apart, centred in the row; the
// current one is a third larger and filled with the active colour, visited
// ones are filled with the inactive colour, later ones only outlined. Main thread.
class GWTourCounterView : public platform::appkit::View {
public:
    static constexpr CGFloat kBlipSize = 12;
    static constexpr CGFloat kBlipSpacing = 28;

    explicit GWTourCounterView(CGRect frame) : View(frame) { }
    static std::shared_ptr<GWTourCounterView> create(CGRect frame) { return std::make_shared<GWTourCounterView>(frame); }
    std::string className() const override { return "GWTourCounterView"; }

    size_t maxTourPages() const { return m_maxTourPages; }
    // Rebuilds the markers.
    void setMaxTourPages(size_t pages);
    size_t currentTourPage() const { return m_currentTourPage; }
    // Recolours them.
    void setCurrentTourPage(size_t page);
    const platform::graphics::Color& activeColor() const { return m_activeColor; }
    void setActiveColor(platform::graphics::Color color) { m_activeColor = color; }
    const platform::graphics::Color& inactiveColor() const { return m_inactiveColor; }
    void setInactiveColor(platform::graphics::Color color) { m_inactiveColor = color; }
    std::shared_ptr<GWTourCounterDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GWTourCounterDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::vector<std::shared_ptr<platform::quartz::ShapeLayer>>& blips() const { return m_blips; }

    // A click on a marker reports its index; one beside the markers does nothing.
    void mouseDown(const platform::appkit::Event& event) override;
    // Fills and strokes each marker as its layer says.
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    void makeBlips();
    void updateBlips();

    size_t m_maxTourPages = 0;
    size_t m_currentTourPage = 0;
    platform::graphics::Color m_activeColor = platform::graphics::Color::black();
    platform::graphics::Color m_inactiveColor = platform::graphics::Color::black();
    std::weak_ptr<GWTourCounterDelegate> m_delegate;
    std::vector<std::shared_ptr<platform::quartz::ShapeLayer>> m_blips;
};
