// platform::appkit::DeclarativeView: a view of the declarative kind: it follows its own state and draws itself.
#pragma once

// The content of a hosting view: it is told when it goes on and off screen
// (so it can start and stop following its model), answers the size it fits
// in, and draws itself through a drawing context in its own top-left
// coordinates, as presented at the moment of drawing. Main thread.

#include "platform/Foundation/Geometry.h"

namespace platform::graphics {
class DrawingContext;
}

namespace platform::appkit {

class DeclarativeView {
public:
    virtual ~DeclarativeView() = default;
    virtual void appear() { }
    virtual void disappear() { }
    // The size the content wants; zero when it has no opinion.
    virtual CGSize fittingSize() const { return CGSizeZero; }
    virtual void draw(graphics::DrawingContext& context) const = 0;
};

} // namespace platform::appkit
