// QXMarkupFont: the font markup describes by size and weight, the nine weight names painters carry, the presets, and fonts written into painters.
#pragma once

// A node carries its font under "qxFont" as an object value (infoValue()),
// which descendants inherit; painters that draw text or symbols carry
// "qxFontSize" and "qxFontWeight", the weight as one of weightNames(). A
// value; any thread. The names and presets are built once, safely under
// concurrent first use.
//
//     auto painter = MarkupDictionary {{"qxFontSize", markupCGFloat(13)}};
//     QXMarkupFont::applyToPainter(painter, std::nullopt, std::nullopt, 15, kFontWeightBold);

#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/FontWeights.h"

#include "MarkupInfoValues.h"

struct QXMarkupFont {
    double size = 13;   // Points.
    double weight = platform::graphics::kFontWeightRegular;

    bool operator==(const QXMarkupFont&) const = default;

    // The index 0…8 of the named weight nearest to `weight`. Ties go to
    // regular when it is one of the two, else to the lighter; a NaN is regular.
    static int nearestWeight(double weight);
    // "ultralight" … "black", lightest first: the only weights painters carry.
    static const std::vector<std::string>& weightNames();

    // 13 points at the regular weight: what text is set in unless told.
    static const QXMarkupFont& standard();
    static const QXMarkupFont& regular17();
    static const QXMarkupFont& regular15();
    static const QXMarkupFont& bold13();
    static const QXMarkupFont& regular13();
    static const QXMarkupFont& regular12();
    static const QXMarkupFont& regular11();
    static const QXMarkupFont& regular10();

    // The font as an attribute value ("qxFont"), and back; none for any other value.
    MarkupValue infoValue() const;
    static std::optional<QXMarkupFont> fromInfoValue(const MarkupValue& value);

    // Writes an inherited font into `painter`: a size only where it has one,
    // a weight where it has one (or, with no weight, where it has a size and
    // the caller gave no old weight), and the same into its state variants
    // where theirs equal the level around them. The old values are what the
    // caller last wrote (none: take whatever is there). True when anything changed.
    static bool applyToPainter(MarkupDictionary& painter, std::optional<double> oldSize,
        const std::optional<std::string>& oldWeight, double size, double weight);
};
