// platform::graphics::Path: the path calls and shapes (rectangles, rounded rectangles, ellipses), and a path recorded as a value.
#pragma once

// A PathBuilder takes moveTo, lineTo, curveTo and closePath, and builds the
// shapes from them; a drawing context is one, building its current path, and
// a Path is one that records the calls, to be appended to a context's path
// later (DrawingContext::addPath), moved or added to. A Path is a value: any
// thread.
//
//     Path ring;
//     ring.addRect(CGRectMake(0, 0, 40, 40));
//     ring.addRoundedRect(CGRectMake(8, 8, 24, 24), CornerRadii{4, 4, 0, 0});
//     context.addPath(ring.translated(100, 0));
//     context.fillPath(FillRule::EvenOdd);

#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::graphics {

// Continuous corners start earlier along each edge and bend gradually, so
// that an edge flows into its corner without a visible change of curvature.
enum class CornerStyle { Circular, Continuous };

// Top left, top right, bottom right, bottom left; each limited to half the shorter side.
struct CornerRadii {
    CGFloat topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

class PathBuilder {
public:
    virtual ~PathBuilder() = default;

    virtual void moveTo(CGPoint point) = 0;
    virtual void lineTo(CGPoint point) = 0;
    virtual void curveTo(CGPoint control1, CGPoint control2, CGPoint end) = 0;
    virtual void closePath() = 0;
    // Each of these ends what the path held before in a closed figure of its own.
    void addRect(CGRect rect);
    // The radius is limited to half the shorter side.
    void addRoundedRect(CGRect rect, CGFloat radius, CornerStyle style = CornerStyle::Circular);
    // Each corner with its own radius; all zero, a plain rectangle.
    void addRoundedRect(CGRect rect, CornerRadii radii, CornerStyle style = CornerStyle::Circular);
    void addEllipse(CGRect rect);
    // A rounded rectangle whose radius is half its shorter side.
    void addCapsule(CGRect rect, CornerStyle style = CornerStyle::Circular);
};

class Path final : public PathBuilder {
public:
    enum class Kind { Move, Line, Curve, Close };
    struct Element {
        Kind kind;
        CGPoint points[3];   // Move and line use the first; a curve its two controls, then its end.
    };

    void moveTo(CGPoint point) override { m_elements.push_back({Kind::Move, {point, {}, {}}}); }
    void lineTo(CGPoint point) override { m_elements.push_back({Kind::Line, {point, {}, {}}}); }
    void curveTo(CGPoint control1, CGPoint control2, CGPoint end) override
    {
        m_elements.push_back({Kind::Curve, {control1, control2, end}});
    }
    void closePath() override { m_elements.push_back({Kind::Close, {}}); }
    // Its figures after this one's.
    void append(const Path& other) { m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end()); }
    Path translated(CGFloat dx, CGFloat dy) const;
    // Replays the calls into another builder.
    void addTo(PathBuilder& builder) const;

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    // The same calls with the same points.
    bool operator==(const Path& other) const;

private:
    std::vector<Element> m_elements;
};

} // namespace platform::graphics
