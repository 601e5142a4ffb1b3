// QXListModelProtocols: what a model may answer a list: its row's height, and whether its item changes animate.
#pragma once

// Models adopt these beside QXModelBase; a list finds them with dynamic_cast.
// Main queue only.

#include "platform/Foundation/Geometry.h"

class QXListItemHeightProviding {
public:
    virtual ~QXListItemHeightProviding() = default;
    // A negative answer leaves the list's default; 0 hides the row.
    virtual CGFloat qxListItemHeight() const = 0;
    // The height at a row width; a model that does not depend on it answers qxListItemHeight().
    virtual CGFloat qxListItemHeightForWidth(CGFloat width) const
    {
        (void)width;
        return qxListItemHeight();
    }
};

class QXListItemChangeAnimating {
public:
    virtual ~QXListItemChangeAnimating() = default;
    // False: the list's items change at once, without motion and without reconciling the selection.
    virtual bool qxAnimatesItemChange() const = 0;
};
