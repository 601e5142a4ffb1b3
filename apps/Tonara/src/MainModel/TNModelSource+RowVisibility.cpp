// TNModelSource+RowVisibility: the flags from the source's kind, its exclusion and its expansion.
#include "TNModelSource+RowVisibility.h"

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "SourceRowFaces.h"
#include "SourceRowGates.h"
#include "TNDeviceModelSource.h"
#include "TNModelSource.h"
#include "TNPreferences.h"
#include "TNVoiceOver.h"

namespace {

// The casts also accept classes derived from these two; all other sources get false.
bool isOutputOrInputSource(const TNModelSource& source)
{
    return dynamic_cast<const TNOutputDeviceModelSource*>(&source) || dynamic_cast<const TNInputDeviceModelSource*>(&source);
}

} // namespace

bool volumeVisible(const TNModelSource& source)
{
    return !source.isExcluded();
}

bool deviceMenuVisible(const TNModelSource& source)
{
    return !source.isExcluded();
}

bool showDisclosure(const TNModelSource& source)
{
    return !source.isExcluded();
}

bool excluded(const TNModelSource& source)
{
    return source.isExcluded();
}

// Needs both a source that supports favorites and one that is not excluded. faveSlotEmpty is its
// exact opposite, so the slot is either filled or empty, never both.
bool faveVisible(const TNModelSource& source)
{
    return source.hasFave && !source.isExcluded();
}

bool faveSlotEmpty(const TNModelSource& source)
{
    return !faveVisible(source);
}

bool removeExclusionVisible(const TNModelSource& source)
{
    return source.isAppSource() && source.isExcluded();
}

bool showBoost(const TNModelSource& source)
{
    // Supporting boost is not enough: the source must also have devices at that moment.
    return source.hasBoost && !source.isExcluded() && source.hasDevices();
}

bool hostsEffects(const TNModelSource& source)
{
    return source.hostsFX;
}

bool effectsBypassed(const TNModelSource& source)
{
    return source.disableEffects();
}

bool showEffectsList(TNModelSource& source)
{
    // Deferred effects are tested first, so a source that still has some answers true without its
    // current effects being read.
    return source.hostsFX && (source.hasDeferredEffects() || !source.currentEffects().empty());
}

bool effectsOptionVisible(const TNModelSource& source)
{
    return source.hostsFX && !source.controlsDisabled();
}

bool expansionSimpleFooterVisible(const TNModelSource& source)
{
    return dynamic_cast<const TNFXDeviceModelSource*>(&source) != nullptr;
}

bool expansionOptionsVisible(const TNModelSource& source)
{
    return dynamic_cast<const TNInputDeviceModelSource*>(&source) != nullptr;
}

// Uses the selected device, while deviceConnecting uses the display device. With no device
// selected the result is null, and the sample-rate line then disappears from the row and from its
// height.
std::shared_ptr<HDXDevice> expansionSampleRateDevice(const TNModelSource& source)
{
    if (!isOutputOrInputSource(source) || !source.deviceSelection())
        return nullptr;
    return source.deviceSelection()->selectedDevice();
}

bool expansionSampleRateVisible(const TNModelSource& source)
{
    return expansionSampleRateDevice(source) != nullptr;
}

bool effectsFooterVisible(const TNModelSource& source)
{
    // Adds the expansion gate to the effects section's own. qxListItemHeight calls the inner gate
    // alone because it has already returned for a collapsed row.
    return contentExpandedVisible(source) && expansionEffectsVisible(source);
}

bool hotkeyFooterVisible(const TNModelSource& source)
{
    // hotkeysExpandedVisible builds on this flag, so collapsing the row or turning VoiceOver on
    // hides the expanded shortcuts too, without changing the stored preference.
    return contentExpandedVisible(source) && source.hasRegisteredHotkey() && !TNVoiceOverState::shared()->active.get();
}

bool hotkeysExpandedVisible(const TNModelSource& source)
{
    return hotkeyFooterVisible(source) && TNPreferences::shared()->shortcutsExpanded.get();
}

bool optionsAdvancedVisible(const TNModelSource&)
{
    // Read from one static state, not from the source, so all rows get the same answer.
    return TNQXSourceRowFace::optionsAdvancedExpanded();
}

bool supportsFallbackCapture(const TNModelSource& source)
{
    // Both conditions must hold: the preference has no effect on device sources, and applications
    // show the choice only while it is on.
    return source.isAppSource() && TNPreferences::shared()->showFallbackCaptureMode.get();
}

bool resetOptionsDisabled(TNModelSource& source)
{
    return source.settingsUnchanged();
}

bool deviceConnecting(const TNModelSource& source)
{
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    const std::shared_ptr<HDXDevice> device = selection ? selection->displayDevice() : nullptr;
    // A missing device selection or display device reads as not connecting, and the device is
    // dereferenced only after that test.
    return device && tnConnecting(*device);
}
