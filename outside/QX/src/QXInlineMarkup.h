// QXInlineMarkup: a label text's inline style spans, "<name:{json}>text</name>", taken apart into runs of
// text, each with the font attributes its span gives.
#pragma once

// A span opens with "<", a name of letters, digits and "_", ":", a JSON
// object of markup attributes and ">", and closes with "</", the same name
// and ">"; spans do not nest. Of the attributes, "qxFontWeight" (a weight's
// name or a number) and "qxFontSize" (points above 0) are read; others are
// ignored. Anything that is not a whole span, an unclosed one or one whose
// object does not read, stays literal text, so a text never loses
// characters. Any thread.
//
//     auto runs = QXParseInlineMarkup(R"(<boldWeight:{"qxFontWeight":"bold"}>Ton</boldWeight>ara)");
//     // {"Ton", bold}, {"ara"}

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QXInlineRun {
    std::string text;
    std::optional<double> fontWeight;
    std::optional<double> fontSize;

    bool operator==(const QXInlineRun&) const = default;
};

// The runs in order; adjacent literal text is one run, and an empty text none.
std::vector<QXInlineRun> QXParseInlineMarkup(std::string_view text);
