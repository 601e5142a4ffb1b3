// TNModelSource+RowTexts: the help texts and the accessibility description a source row shows.
#pragma once

// Names sit between the typographic quotes “ and ”. Main thread.

#include <string>

class TNModelSource;

// "Set the system output volume" for the output source, "Set “Name” volume" for an application.
std::string volumeHelp(const TNModelSource& source);
std::string muteHelp(const TNModelSource& source);
std::string faveHelp(const TNModelSource& source);
// Names the source by its accessibility description.
std::string boostHelp(const TNModelSource& source);
std::string disclosureHelp(const TNModelSource& source);
std::string stopExcludingHelp(const TNModelSource& source);
std::string addEffectHelp(const TNModelSource& source);
// The row's accessibility description: the source's name.
std::string axDesc(const TNModelSource& source);
// The shortcut shown for bypassing the source's effects.
std::string bypassEffectsKeyEquivalent(const TNModelSource& source);
