// TNQXLabelledRowMarkup: the forms' labelled rows: a right-aligned label before a control, a plain one-line label,
// the switch rows built of them, a view an in-app notification can focus, and a view hidden while a key is true.
#pragma once

// Pure builders: each returns a new node; none holds state. The labels are
// 13-point regular text in "content", centred vertically and cut at the tail,
// their font locked and their colour left to the environment. Main thread,
// as markup is built.
//
//     auto rate = makeLabelMarkup({.title = "Sample Rate:", .alignment = TNQXLabelAlignment::baseline}, popup);
//     auto bypass = notificationFocusID(makeLabelledSwitchMarkup("disableEffects", orange, "Bypass Effects"), "FXBypass");

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "QXMarkupColor.h"
#include "QXMarkupNode.h"

// How a labelled row lines its label and control up across the row; any other number read as one is top.
enum class TNQXLabelAlignment { top = 0, centre = 1, bottom = 2, baseline = 3 };

struct TNQXLabelOptions {
    std::string title;
    // The model key the label's text follows; the title stands in until the model answers.
    std::optional<std::string> valueKey;
    // Fixed width (long titles cut at the tail); none: the label hugs its text.
    std::optional<double> width;
    double height = 20;
    double gap = 8;
    TNQXLabelAlignment alignment = TNQXLabelAlignment::top;
};

// The label, then `content`, in a row; `content` itself when there is neither a title nor a value key. The
// label is no tab stop and hidden from accessibility (the control carries the words).
QXMarkupNode makeLabelMarkup(const TNQXLabelOptions& options, const QXMarkupNode& content);
// `text` left-aligned, hugging it on both axes.
QXMarkupNode makePlainLabelMarkup(std::string_view text);

// A switch `width` × `height` bound to `key` and tinted `tint`, then 8 points on the label `label` builds,
// centred vertically; read out as a switch.
QXMarkupNode makeCustomLabelSwitchMarkup(std::string_view key, const QXMarkupColor& tint,
    const std::function<QXMarkupNode()>& label, double width = 45, double height = 20);
// makeCustomLabelSwitchMarkup with a plain label of `text`.
QXMarkupNode makeLabelledSwitchMarkup(
    std::string_view key, const QXMarkupColor& tint, std::string_view text, double width = 45, double height = 20);

// A focus request naming `identifier` moves the keyboard focus to the view; none takes the identifier away.
QXMarkupNode notificationFocusID(const QXMarkupNode& node, const std::optional<std::string>& identifier);
// `node` in a disclosure that collapses it, animated, while the model value at `keyPath` is true.
QXMarkupNode disclosureHideOnKey(const QXMarkupNode& node, std::string_view keyPath);
