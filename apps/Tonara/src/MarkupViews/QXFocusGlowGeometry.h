// QXFocusGlowGeometry: where a focus ring's glow may show, and the spring its glow appears with.
#pragma once

// Pure functions over the view tree and time, shared by the focus ring view
// and its tests. Main thread (they read views).
//
//     CGRect visible = QXFocusGlowGeometry::visibleGlowRect(source.get(), ring.get(), host.get());
//     CGFloat radius = QXFocusGlowGeometry::blurRadius(QXFocusGlowGeometry::appearProgress(elapsed));

#include "platform/Foundation/Geometry.h"

#include <memory>
#include <vector>

namespace platform::appkit {
class View;
}

class QXFocusGlowGeometry {
public:
    QXFocusGlowGeometry() = delete;

    // The part of `container`'s bounds, in its coordinates, in which the glow of
    // `source` may show: cut to the nearest clipping host, and at each enclosing
    // clip view's edge only where that edge cuts the source by more than half a
    // point, so a source wholly inside a scroll view lets its glow spill over.
    // The zero rectangle when the source lies outside a clipping host or a clip
    // view. `ring` stands in for the source where the source has no superview.
    static CGRect visibleGlowRect(const platform::appkit::View* source, const platform::appkit::View* ring,
                                  const platform::appkit::View& container);

    // The nearest view adopting QXFocusGlowClippingHost, starting at the source's
    // superview, else at the ring's; null when there is none.
    static std::shared_ptr<platform::appkit::View> clippingHostAncestor(const platform::appkit::View* source,
                                                                       const platform::appkit::View* ring);
    // Every clip view among the superviews of the source (of the ring when the
    // source has no superview), innermost first.
    static std::vector<std::shared_ptr<platform::appkit::View>> enclosingClipViews(
        const platform::appkit::View* source, const platform::appkit::View* ring);

    // A glow image of `size` centred on `sourceRect`: clipping never moves it.
    static CGRect centredGlowFrame(CGRect sourceRect, CGSize size);

    // The appear progress `elapsed` seconds in: the step response of a spring
    // of stiffness 380, damping 32 and mass 1, kept within 0...1.
    static CGFloat appearProgress(double elapsed);
    // The glow's blur in points at an appear progress: 10 at the start, 3 at rest.
    static CGFloat blurRadius(CGFloat progress) { return 10 - 7 * progress; }

    // The glow image's stretchable centre: one pixel of an image of the given
    // pixel size (each taken as at least 1), so stretching keeps the halo's edges.
    static CGRect centreSlice(size_t pixelWidth, size_t pixelHeight);
};
