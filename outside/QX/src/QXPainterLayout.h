// QXPainterLayout: what a painter knows of the layout of the view it paints: the view's frame and insets.
#pragma once

// The flex layout of the painted view implements it; a painter holds it
// weakly, since the view owns both. Main thread.

#include <algorithm>

#include "platform/Foundation/Geometry.h"

#include "QXInfo.h"

class QXPainterLayout {
public:
    virtual ~QXPainterLayout() = default;
    // In the painter's drawing space.
    virtual CGRect frame() const = 0;
    virtual QXEdgeInsets insets() const = 0;
    // The view's bounds inside the insets, from the top left; empty where the insets take it all.
    CGRect contentRect() const
    {
        const QXEdgeInsets in = insets();
        const CGSize size = frame().size;
        return CGRectMake(in.left, in.top, std::max(0.0, size.width - in.left - in.right),
            std::max(0.0, size.height - in.top - in.bottom));
    }
};
