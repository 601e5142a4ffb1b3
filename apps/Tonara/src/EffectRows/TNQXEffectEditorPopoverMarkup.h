// TNQXEffectEditorPopoverMarkup: the content of an effect's editor popover: a header with the pin, the favourite
// star, the editable name, the button back to the effect's source and the processing switch; the effect's own editor
// (TNQXEffectNodeHostView); the preset bar; the effect's context menu and its preset manager as a sheet.
#pragma once

// Markup values, built on the main thread with the effect as the
// environment's model; the row face ("rowFace") is the content's face
// model. Texts that follow the effect are computed bindings.
//
//     QXMarkupPopoverController::make(effect, ..., [] { return effectEditorPopoverMarkup(); });

#include <string>
#include <vector>

#include "QXMarkupNode.h"

class TNEffectModel;

std::vector<QXMarkupNode> effectEditorPopoverMarkup();

// "Pin “Gain”" while unpinned, "Unpin “Gain”" while pinned.
std::string effectEditorPinToolTip(TNEffectModel& effect);
// "Favorite “Gain”", or "Unfavorite “Gain”" for a favourite.
std::string effectEditorFavoriteToolTip(TNEffectModel& effect);
// "VO—Space Bar to favorite", or "... unfavorite".
std::string effectEditorFavoriteHelp(TNEffectModel& effect);
// "Highlight “Gain” in “Music” in Tonara’s main window"; the source's name empty without one.
std::string effectEditorSourceToolTip(TNEffectModel& effect);
// "Show “Music” in Tonara".
std::string effectEditorSourceTitle(TNEffectModel& effect);
