// TNQXCellSheet: the popover's cells laid out in one window for a person to look at: the volume slider, the
// chevron with its badge, the readout at 90 and at 150 percent, the star on and off, a section band expanded
// and collapsed, and the title.
#pragma once

// Each cell is built from its markup through the builder renderer and bound
// to a model of its own, so that the same cell shows two states side by side.
// The markup's classes must be installed first (the application's start-up
// step). Main thread.
//
//     TNInstallApplicationMarkup();
//     auto sheet = TNQXCellSheet::make();
//     auto picture = sheet.picture();   // or show sheet.window on a display

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

#include "QXMarkupNode.h"
#include "QXModelBase.h"
#include "TNQXCaptionedSheet.h"
#include "TNQXSectionTexts.h"

// The keys the sheet's cells bind, writable by the sheet, with the rows a collapsed band names.
class TNQXCellSheetModel : public QXModelBase, public TNQXSectionRowsProviding {
public:
    TNQXCellSheetModel();
    std::string className() const override { return "TNQXCellSheetModel"; }
    std::vector<std::string> sectionRowDescriptions(
        std::string_view projectionKeyPath, size_t limit) const override;

    double volume = 0.6;
    double volumeReadout = 60;
    bool faved = false;
    bool expanded = false;
    bool showFXBadge = true;
    bool systemExpanded = true;
};

class TNQXCellSheet : public TNQXCaptionedSheet {
public:
    struct Cell {
        std::string caption;
        QXMarkupNode markup;
        std::shared_ptr<TNQXCellSheetModel> model;
        CGSize size;
    };
    // The cells, each with the model state it shows.
    static std::vector<Cell> cells();
    // The sheet's window (not yet shown), every cell built, bound and laid out; an error when one fails to
    // build.
    [[nodiscard]] static platform::Result<TNQXCellSheet> make();

    std::vector<Cell> shown;
};
