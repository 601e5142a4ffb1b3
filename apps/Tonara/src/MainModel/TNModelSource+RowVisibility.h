// TNModelSource+RowVisibility: which controls, sections and footers of a source row show.
#pragma once

// Each flag is derived from the source on every read. Expanded content and
// the effects section are the gates of SourceRowGates.h. Main thread.

#include <memory>

class HDXDevice;
class TNModelSource;

bool volumeVisible(const TNModelSource& source);
bool deviceMenuVisible(const TNModelSource& source);
bool showDisclosure(const TNModelSource& source);
bool excluded(const TNModelSource& source);
bool faveVisible(const TNModelSource& source);
bool faveSlotEmpty(const TNModelSource& source);
// An excluded application.
bool removeExclusionVisible(const TNModelSource& source);
bool showBoost(const TNModelSource& source);
bool hostsEffects(const TNModelSource& source);
bool effectsBypassed(const TNModelSource& source);
// Effects still to be decoded count as effects.
bool showEffectsList(TNModelSource& source);
bool effectsOptionVisible(const TNModelSource& source);
bool expansionSimpleFooterVisible(const TNModelSource& source);
bool expansionOptionsVisible(const TNModelSource& source);
// The selected device of the output or input source, whose sample rate the row shows; none for the others.
std::shared_ptr<HDXDevice> expansionSampleRateDevice(const TNModelSource& source);
bool expansionSampleRateVisible(const TNModelSource& source);
bool effectsFooterVisible(const TNModelSource& source);
// Registered hot keys, expanded content, and VoiceOver off.
bool hotkeyFooterVisible(const TNModelSource& source);
bool hotkeysExpandedVisible(const TNModelSource& source);
bool optionsAdvancedVisible(const TNModelSource& source);
bool supportsFallbackCapture(const TNModelSource& source);
bool resetOptionsDisabled(TNModelSource& source);
bool deviceConnecting(const TNModelSource& source);
