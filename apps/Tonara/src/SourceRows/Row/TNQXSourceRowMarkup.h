// TNQXSourceRowMarkup: one row of the main popover's source sections: one accessibility element around an effect
// drop target, the row background, the 40-point header with its nine cells, the excluded stripes, and the
// disclosure whose content (the row's expansion) is built the first time it opens.
#pragma once

// The same markup for every kind of source: what a row shows comes from
// Boolean keys of its source (the row keys the main popover's model fills).
// Building is pure, on the main thread; the drop action and the buttons'
// presses find their source from the view they run for.
//
// Header cells, in the order the header layout addresses them: favourite
// star, level meter, icon, name, volume controls, boost, alert button,
// device menu, disclosure (with the stop-excluding button over it).
//
//     QXMarkupNode row = TNQXSourceRowMarkup::body();      // the section list's item template

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "QXMarkupNode.h"
#include "TNEffectHost.h"
#include "TNQXSourceDropDestination.h"

class TNModelSource;

struct TNQXSourceRowMarkup {
    static constexpr double kHeaderHeight = 40;

    static QXMarkupNode body();

    // The layers of the row, outside in.
    static QXMarkupNode header();
    static QXMarkupNode expansion();
    static QXMarkupNode levelMeter();
    static QXMarkupNode disclosureCell();
    static QXMarkupNode deviceMenuCell();

    // What the rows' expansion holds (sample rate, effects list, effects
    // footer, simple footer, options footer); none until those sections are
    // installed. Main thread; read when body() builds the row, whose disclosure makes its views the first
    // time it opens.
    using ExpansionSections = std::function<std::vector<QXMarkupNode>()>;
    static ExpansionSections& expansionSections();
    // The device pop-up of a row (icon, name, chevron; 190 × 24, disabled by its key); a plain face until the
    // device menu's own markup is installed.
    using DevicePopup = std::function<QXMarkupNode(const std::string& disableKey, const std::string& iconKey,
        const std::string& titleKey)>;
    static DevicePopup& devicePopup();

    // The row's drop of dragged items onto `source`: the effects of the
    // application's own list drag, else the items decoded as effects
    // (failing ones skipped); none refuses without asking the source. Copying
    // as the drop target says (`copying`).
    static bool acceptDrop(TNModelSource& source, const TNQXSourceDropDestinationAction::Providers& providers, bool copying);
    // The effects `providers` carry, each decoded afresh; items that are no effect are skipped.
    static TNEffectList effectsFromProviders(const TNQXSourceDropDestinationAction::Providers& providers);
};
