// TNQXSourceRowExpansionSheet: an expanded application row with three effects and its options popover's content, in
// one window for a person to look at.
#pragma once

// Both pieces are the row's own markup (the row with its expansion, and the
// popover's content) built through the builder renderer over one model that
// answers the row keys as the main popover's model answers them for an
// expanded application with a significant delay, three shortcut rows and its
// advanced options shown (the chevron turns as the stored "optionsAdvancedExpanded"
// says; nothing is stored). The markup's classes must be installed first (the
// application's start-up step). Main thread.
//
//     tools::installApplicationDrawing();
//     auto sheet = TNQXSourceRowExpansionSheet::make();
//     auto picture = sheet.value().picture();   // or show sheet.value().window on a display

#include <memory>
#include <vector>

#include "TNQXCaptionedSheet.h"
#include "TNQXSourceRowPictures.h"

class TNEffectModel;
class TNQXRowsFace;
class TNQXSourceRowFace;

// An expanded application row's keys, fixed, over three effects of its own.
class TNQXSourceRowExpansionSheetModel : public TNQXSourceRowPicturesModel {
public:
    TNQXSourceRowExpansionSheetModel();
    std::string className() const override { return "TNQXSourceRowExpansionSheetModel"; }

    std::vector<std::shared_ptr<TNEffectModel>> effects;

private:
    std::shared_ptr<TNQXSourceRowFace> m_face;
    std::shared_ptr<TNQXRowsFace> m_hotkeys;
};

class TNQXSourceRowExpansionSheet : public TNQXCaptionedSheet {
public:
    static constexpr double kRowHeight = 250;
    static constexpr double kPopoverWidth = 340;
    static constexpr double kPopoverHeight = 330;

    // The window (not yet shown), both pieces built, bound and laid out; an error when one fails to build.
    [[nodiscard]] static platform::Result<TNQXSourceRowExpansionSheet> make();

    std::shared_ptr<TNQXSourceRowExpansionSheetModel> model;
};
