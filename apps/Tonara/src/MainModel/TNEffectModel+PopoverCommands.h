// TNEffectModel+PopoverCommands: what the main popover asks of an effect: its preset manager, the source brought
// into view, and its node back at its defaults. Opening and closing its editor are the effect's own
// (openEditor, closeEditor).
#pragma once

// The flags live on the effect's row face, whose setters carry what shows.
// The preset manager goes idle, pending, presented, idle again: a request
// while pending or presented does nothing. Main thread.
//
//     presentPresetManager(effect, "Equalizer Presets", true);   // shown inside the editor once the group lets it
//     focusSource(*effect);                                      // its section and row open, selected, popover up

#include <memory>
#include <string>

class TNEffectModel;

void presentPresetManager(const std::shared_ptr<TNEffectModel>& effect, const std::string& title, bool inPopover);
// Its section of the main popover and its row expanded, the source and the effect made anchors of their
// selections, the popover bounced into view and shown with the application brought forward. Nothing for an
// effect outside a source.
void focusSource(TNEffectModel& effect);
// A fresh node's defaults, keeping the graph node's uid so the running graph stays attached.
void resetToDefaults(TNEffectModel& effect);
