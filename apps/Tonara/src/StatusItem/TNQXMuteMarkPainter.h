// TNQXMuteMarkPainter: the cross over a muted gauge, grown in with a spring, with the gauge cut away around it.
#pragma once

// The value is the glide's progress, 0…1 (anything else counts as 0; 0
// draws nothing). The symbol (its name and configuration from the info, as
// the configured symbol painter reads them) is rendered in the status colour
// into a square bitmap of an even number of device pixels, 15 points a side,
// centred on a whole device pixel; grown by growth(t), it first erases a copy
// widened by kGap points from what lies beneath, at opacity t, then draws
// itself. No current context or a symbol the system lacks draws nothing.
// Main thread.
//
//     "qxForePainter": {"qxClass": "TNQXMuteMarkPainter", "qxSymbolName": "xmark", "qxFontSize": 12,
//                       "qxFontWeight": "bold", "qxGlideTime": 0.3}

#include "TNQXConfiguredSymbolPainter.h"
#include "platform/CoreGraphics/AffineTransform.h"

class TNQXMuteMarkPainter : public TNQXConfiguredSymbolPainter {
public:
    static constexpr double kMarkSide = 15;
    static constexpr double kGap = 1.5;

    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawInRect(CGRect rect, const std::optional<Value>& value) override;
    // Whether the mark is drawn over the gap it cuts; the knock-out painter only cuts.
    virtual bool drawsMark() const { return true; }

    // Device pixels a point along x under `transform`, to the nearest half, at least 1.
    static double deviceScale(const CGAffineTransform& transform);
    // The mark's bitmap side in pixels at `scale`: even, so that its centre falls on a pixel corner.
    static int bitmapSide(double scale);
    // 0 at 0, 1 at 1, a little above 1 on the way: the spring of the mark's growth.
    static double growth(double progress);
};

class TNQXMuteKnockoutPainter : public TNQXMuteMarkPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    bool drawsMark() const override { return false; }
};
