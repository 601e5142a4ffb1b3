// TNQXSourceRowSheet: the pieces a source row is drawn with, in one window for a person to look at: a film strip of
// a row's header line from the compact to the expanded width, the mute glyph at each speaker level and as a live
// and a muted microphone, the timed-mute ring at three points of its countdown, the excluded stripes, the
// disabled meter's hatch, the volume slider in a boost range with its limit mark, the boost chevrons (which
// surge when the chevrons' model turns boost on) and the alert button.
#pragma once

// Each piece is built from markup through the builder renderer and bound to
// a model of its own. The markup's classes must be installed first (the
// application's start-up step). Main thread.
//
//     TNInstallApplicationMarkup();
//     auto sheet = TNQXSourceRowSheet::make();
//     auto picture = sheet.value().picture();   // or show sheet.value().window on a display

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

#include "QXMarkupNode.h"
#include "QXModelBase.h"
#include "TNQXCaptionedSheet.h"

// A row's keys as the pieces read them, set by the sheet.
class TNQXSourceRowSheetModel : public QXModelBase {
public:
    TNQXSourceRowSheetModel();
    std::string className() const override { return "TNQXSourceRowSheetModel"; }

    double volume = 0.6;
    bool muted = false;
    bool input = false;
    bool excluded = false;
    bool expanded = false;
    double progress = 0;
    // The boosted slider's range top and limit, and the chevrons' boost state.
    double volumeRangeMax = 1;
    std::optional<double> volumeLimit;
    bool boost = false;
    // The alert button's title; none hides the button.
    std::optional<std::string> alertTitle;
};

class TNQXSourceRowSheet : public TNQXCaptionedSheet {
public:
    // The film strip's content widths, compact to expanded.
    static std::vector<double> headerWidths(int steps);
    // A row's header line: its nine cells in the header layout, `width` wide.
    static QXMarkupNode headerMarkup(double width);

    struct Piece {
        std::string caption;
        QXMarkupNode markup;
        std::shared_ptr<TNQXSourceRowSheetModel> model;
        CGSize size;
    };
    static std::vector<Piece> pieces(int headerSteps);
    // The window (not yet shown), every piece built, bound and laid out; an error when one fails to build.
    [[nodiscard]] static platform::Result<TNQXSourceRowSheet> make(int headerSteps = 4);

    std::vector<Piece> shown;
};
