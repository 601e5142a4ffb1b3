#include "TNWindowResizing.h"

#include <cmath>

#include "TNWindowExchanges.h"

void tnResizeWindowToContentSize(platform::appkit::Window& window, CGSize size)
{
    const CGRect current = window.frame();
    // The window's own frame for that content, title bar included where it has one, from where it stands.
    const CGSize fittingSize = window.frameRectForContentRect(CGRectMake(0, 0, size.width, size.height)).size;
    const CGRect fitting = CGRectMake(current.origin.x, current.origin.y, fittingSize.width, fittingSize.height);
    auto withinTolerance = [](CGFloat a, CGFloat b) { return std::abs(a - b) <= TNWindowResizeTolerance; };
    if (withinTolerance(fitting.origin.x, current.origin.x) && withinTolerance(fitting.origin.y, current.origin.y)
        && withinTolerance(fitting.size.width, current.size.width) && withinTolerance(fitting.size.height, current.size.height))
        return;
    TNWindowExchanges::setFrameSwiftUISafe(window, fitting, false);
}
