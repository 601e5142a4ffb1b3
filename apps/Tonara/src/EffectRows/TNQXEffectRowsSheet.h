// TNQXEffectRowsSheet: a source's expanded effects, one row of each kind (one still loading, one with a failed
// node), in one window for a person to look at.
#pragma once

// Each row is the effect row host of a source row, bound to an effect of its
// own. The markup's classes must be installed first (the application's
// start-up step). Main thread.
//
//     TNInstallApplicationMarkup();
//     auto sheet = TNQXEffectRowsSheet::make();
//     auto picture = sheet.value().picture();   // or show sheet.value().window on a display

#include <memory>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"

#include "TNQXCaptionedSheet.h"

class TNEffectModel;

class TNQXEffectRowsSheet : public TNQXCaptionedSheet {
public:
    static constexpr double kRowWidth = 560;
    static constexpr double kRowHeight = 44;

    struct Piece {
        std::string caption;
        std::shared_ptr<TNEffectModel> effect;
    };
    // Basic (loading), with an error, preset, headphone EQ, balance, volume overdrive.
    static std::vector<Piece> pieces();
    // The window (not yet shown), every row built, bound and laid out; an error when one fails to build.
    [[nodiscard]] static platform::Result<TNQXEffectRowsSheet> make();

    std::vector<Piece> shown;
};
