// TNQXVerticalFlipSymbolPainter: a system symbol drawn upside down about the centre of its ink, so that the mirrored
// symbol covers the place the upright one did.
#pragma once

// Main thread. A symbol's art rarely sits in the middle of its rectangle;
// mirroring about the rectangle's middle would move it. The painter
// measures where the ink is (symbolInkDrop) once per rectangle size and
// mirrors about the ink's centre; a new info forgets the measurement. The
// painter's own shape and child painters are drawn upright.

#include <optional>

#include "QXSystemSymbolPainter.h"

class TNQXVerticalFlipSymbolPainter : public QXSystemSymbolPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawContentWithValue(const std::optional<Value>& value) override;

    // How far the ink's centre lies below the centre of a `width` × `height`
    // rectangle the upright symbol is drawn in, in points, measured at four
    // samples a point (a row holds ink where any alpha reaches 128); 0
    // without ink, for a size that is not positive, or when no bitmap can be made.
    double symbolInkDrop(const std::optional<Value>& value, double width, double height);

    // Points below the rectangle's centre, for the size measured.
    double inkDrop = 0;
    std::optional<CGSize> inkDropSize;
    // Measurements made so far: the cost the cache saves.
    int inkMeasurements = 0;

private:
    // Set while the upright symbol is drawn for a measurement.
    bool m_measuring = false;
};
