// TNQXSourceRowPictures: whole source rows, collapsed, in one window for a person to look at: an application, an
// excluded application, the system output, the system input and the system sound effects, each at the popover's
// compact and expanded widths.
#pragma once

// Each row is the row's own markup (TNQXSourceRowMarkup::body) built through
// the builder renderer and bound to a model that answers the row keys as
// the main popover's model answers them for that kind of source. The
// markup's classes must be installed first (the application's start-up
// step). Main thread.
//
//     tools::installApplicationDrawing();
//     auto rows = TNQXSourceRowPictures::make();
//     auto picture = rows.value().picture();   // or show rows.value().window on a display

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

#include "QXModelBase.h"
#include "TNQXCaptionedSheet.h"

// The row keys of one kind of source, fixed.
class TNQXSourceRowPicturesModel : public QXModelBase {
public:
    enum class Kind { application, excludedApplication, output, input, soundEffects };
    explicit TNQXSourceRowPicturesModel(Kind kind);
    std::string className() const override { return "TNQXSourceRowPicturesModel"; }

    const Kind kind;
    double volume = 0.6;
};

class TNQXSourceRowPictures : public TNQXCaptionedSheet {
public:
    struct Row {
        std::string caption;
        TNQXSourceRowPicturesModel::Kind kind;
        double width;
    };
    // Every kind at the compact width, then every kind at the expanded one.
    static std::vector<Row> rows();
    // The window (not yet shown), every row built, bound and laid out; an error when one fails to build.
    [[nodiscard]] static platform::Result<TNQXSourceRowPictures> make();

    std::vector<Row> shown;
};
