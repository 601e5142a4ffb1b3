// QXPainterLayout: what a painter knows of the layout of the view it paints: the view's frame and insets.
#pragma once

// The flex layout of the painted view implements it; a painter holds it
// weakly, since the view owns both. Main thread.

#include "platform/Foundation/Geometry.h"

#include "QXInfo.h"

class QXPainterLayout {
public:
    virtual ~QXPainterLayout() = default;
    // In the painter's drawing space.
    virtual CGRect frame() const = 0;
    virtual QXEdgeInsets insets() const = 0;
};
