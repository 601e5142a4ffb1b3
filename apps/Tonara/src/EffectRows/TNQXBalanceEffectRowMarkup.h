// TNQXBalanceEffectRowMarkup: the balance-or-pan effect's row: a mode pop-up in place of the name and the balance
// control at the trailing end; the control itself, and the mode texts both read.
#pragma once

// Markup values built on the main thread with the balance-or-pan effect as
// the environment's model. The readout and the slider's accessibility value
// are computed bindings, so they follow the value and the mode as they change.

#include <string>
#include <vector>

#include "QXMarkupNode.h"

class TNBalanceOrTNPanEffectModel;

struct TNQXBalanceEffectRowMarkup {
    std::vector<QXMarkupNode> markup() const;
};

// The readout, then the slider between "L" and "R".
struct TNQXBalanceControlMarkup {
    std::vector<QXMarkupNode> markup() const;
};

// The mode pop-up's help and tool tip.
std::string effectModeHelp(const TNBalanceOrTNPanEffectModel& effect);
// The readout's text: the number being typed into the slider (a percentage) while there is one, else the value.
std::string balanceReadoutText(const TNBalanceOrTNPanEffectModel& effect);
// The mode pop-up and its menu.
QXMarkupNode effectModePopupMarkup();
