// TNQXArtPainter: an image painter that draws vector art given as data ("qxArt"): rectangles and paths in a view
// box, stroked and filled, each attribute moving with the drawing value as the art's "animate" says.
#pragma once

// The art: "viewBox" {"w", "h"}, fitted into the content rectangle with its
// aspect kept and placed by "qxHAlign" and "qxVAlign"; "art", shapes drawn
// in order, each a "rect" {"x", "y", "w", "h", "rx"} or a "path" (M, L, C and
// Z with absolute numbers), with "fill" and "stroke" ("none" for nothing,
// any colour otherwise, drawn in the painter's tint) and "strokeWidth". The
// drawing value p (a number, clamped to 0…1; 0 without one) moves what
// "animate" names: a rectangle attribute from its own value at 0 to its
// "to" at 1; "translate" {"x", "y"} from no offset to the offset; "scale"
// {"stops", "cx", "cy"} through keyframes ({"at", "x", "y", "ease"}: "at"
// the progress of the stop, "ease" "in" or "out" into it, linear
// otherwise; a missing scale is 1) about (cx, cy). Without "qxArt" it draws
// as the image painter. Main thread.
//
//     {"nsClass": "TNQXArtPainter", "qxArt": {"viewBox": {"w": 26, "h": 22}, "art": [...]}}
//     painter->drawInRect(bounds, Value(0.5));

#include <optional>

#include "platform/Foundation/Value.h"

#include "QXImagePainter.h"

class TNQXArtPainter : public QXImagePainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawContentWithValue(const std::optional<Value>& value) override;

    const std::optional<Value>& art() const { return m_art; }

private:
    std::optional<Value> m_art;
};

// Parses the path data an art's "path" holds; none when it is malformed.
std::optional<platform::graphics::Path> TNQXArtPathFromString(const std::string& data);
