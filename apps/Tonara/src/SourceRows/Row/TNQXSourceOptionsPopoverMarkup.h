// TNQXSourceOptionsPopoverMarkup: a source's options popover (menu-bar item, meters, global shortcuts and, behind
// "Advanced", bypass, fallback capture and reset), the "Options" toggle that presents it, and what its controls run.
#pragma once

// The popover keeps no state: every control reads and writes keys of the
// source (its row keys and row face), so it reshapes itself while open. The
// Advanced part is one stored setting for every source. Actions find their
// source from the view they run for; main thread.
//
//     QXMarkupNode options = TNQXSourceOptionsPopoverMarkup::optionsToggle();   // a footer's last item

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MenuView.h"
#include "QXMarkupNode.h"
#include "TNMeterActivationStrategy.h"

class TNModelSource;

struct TNQXSourceOptionsPopoverMarkup {
    // The whole content: one node over the source, its face the row face.
    static std::vector<QXMarkupNode> markup();
    // The footer's "Options" toggle, presenting the popover while "rowFace.optionsPresented" is true.
    static QXMarkupNode optionsToggle();

    static QXMarkupNode generalSection();
    static QXMarkupNode shortcutsSection();
    static QXMarkupNode advancedSection();

    // `row` alone without glyphs; else the row, a spacer and the glyphs side by side.
    static std::vector<QXMarkupNode> keyEquivalentGlyphs(const QXMarkupNode& row, const std::optional<std::vector<std::string>>& glyphs);

    // One item per offered strategy, in the source's order, the one in effect checked.
    static AnyMenuView meterStrategyMenu(const std::shared_ptr<TNModelSource>& source);

    // The Advanced button: every popover opens or closes its advanced part.
    static void toggleAdvancedOptions();
    // Bypass flipped and committed (⌥⌘B does the same).
    static void toggleBypassEffects(TNModelSource& source);
    // The reset (confirmed first); after it the source is the selection's anchor.
    static void resetSourceOptions(TNModelSource& source);
    static void selectSourceAsAnchor(TNModelSource& source);
};
