// QXFocusGlowClippingHost: a view that no focus glow of a ring inside it may spill beyond.
#pragma once

// A view class adopts it by inheriting; it asks for nothing. The glow of
// every ring whose source lies inside such a view is cut at the view's
// bounds, even where the source sits wholly inside a scroll view's edge.
class QXFocusGlowClippingHost {
public:
    virtual ~QXFocusGlowClippingHost() = default;
};
