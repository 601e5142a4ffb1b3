// TNQXPresetEffectRowMarkup: rows of effects with presets: the preset row, the headphone-EQ row and the frame they
// share (the shell with a trailing stack and the preset manager's sheet); the preset pop-up and its accessibility.
#pragma once

// Markup values built on the main thread with the effect as the
// environment's model. The pop-ups' menus are built when they open
// (MainPopover/Actions' preset and profile buttons and their menus).

#include <string>
#include <vector>

#include "QXMarkupNode.h"

class TNEffectModel;

struct TNQXPresetEffectRowMarkup {
    std::vector<QXMarkupNode> markup() const;
};

struct TNQXHeadphoneEQEffectRowMarkup {
    std::vector<QXMarkupNode> markup() const;
};

// The shell with `content` in a trailing stack `gap` apart, the preset manager's sheet and `moreAttached` attached to it.
std::vector<QXMarkupNode> presetStyleRowMarkup(const QXMarkupNode& content, double gap, std::vector<QXMarkupNode> moreAttached = {});
// "profile" for the headphone EQ's profiles, "preset" for every other effect's presets.
std::string presetTypeName(const TNEffectModel& effect);
// "Select a preset to apply", or "... profile ...".
std::string presetHelp(const TNEffectModel& effect);
// Title "Preset", value the preset summary, help by the preset type.
QXMarkupNode presetAccessibility(const QXMarkupNode& node);
// The pop-up of the effect's presets (or, for the headphone EQ, of its profiles) titled by the summary.
QXMarkupNode effectPresetPopupMarkup(bool profiles);
