// TNQXEffectRowShellMarkup: the card every effect row is built from: the processing switch, the error badge, the
// name (or a control in its place), a trailing control and the remove button; a click on the card opens the editor.
#pragma once

// Markup values, built on the main thread with the effect as the
// environment's model (enclosingModelOfType<TNEffectModel>). An effect with
// an editor gets the card toggle (TNQXEffectCardToggleView) in a popover
// anchor and a press action; one without has neither, but keeps its
// accessibility title, value and help. Texts that follow the effect
// (tool tips, the switch's hint, the badge's help) are computed bindings.
//
//     TNQXEffectRowShellMarkup shell {.trailing = balanceControl, .titleAccessory = modePopup};
//     QXMarkupNode row = QXMarkup::markupNode(shell);

#include <optional>
#include <string>
#include <vector>

#include "QXMarkupNode.h"

class TNEffectModel;

struct TNQXEffectRowShellMarkup {
    // Shown after the name, before the remove button.
    std::optional<QXMarkupNode> trailing;
    // Shown instead of the name.
    std::optional<QXMarkupNode> titleAccessory;
    // Presenters (a sheet) attached to the row, out of its flow. They sit on the outer row rather than beside the
    // control that asks for them: what they present is compiled into the row, and the row must stay within the
    // nesting the runtime takes.
    std::vector<QXMarkupNode> attached;

    std::vector<QXMarkupNode> markup() const;
};

// The shell with neither slot.
struct TNQXBasicEffectRowMarkup {
    std::vector<QXMarkupNode> markup() const { return TNQXEffectRowShellMarkup {}.markup(); }
};

// "Turn the processing for “Name” off" while the effect processes, "... on" while it does not.
std::string effectProcessingTooltip(const TNEffectModel& effect);
// The switch's VoiceOver hint, by the same rule.
std::string effectProcessingHint(const TNEffectModel& effect);
// The error badge's help: the token's error named, the generic text once the token has gone.
std::string effectErrorBadgeHelp(const TNEffectModel& effect);
// "Position 2 of 3. To move, press Option-Up Arrow or Option-Down Arrow.", empty outside a source.
std::string effectReorderHelp(const TNEffectModel& effect);

// Markup modifiers the rows share.
// "tnKeepsAttachedEditor": clicking the view keeps an attached editor open.
QXMarkupNode keepsAttachedEditor(const QXMarkupNode& node, std::optional<bool> keeps = true);
// "tnReorderDragSurface": the list may start a reorder drag from the view.
QXMarkupNode reorderDragSurface(const QXMarkupNode& node, std::optional<bool> surface = true);
// The processing switch's tool tip, title and hint.
QXMarkupNode processingSwitchAttributes(const QXMarkupNode& node);
// `node` in a compact-expanding slot that it fills, whatever width it had: a control that hugged its content would be
// measured by the slot as wide as any content could be.
QXMarkupNode filledCompactExpandingSlot(const QXMarkupNode& node, double compactWidth, double expandedWidth);
