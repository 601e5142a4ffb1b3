// TNSourceRowKeys: the one list of row keys, each bound to the operation of the same name.
#include "TNSourceRowKeys.h"

#include "SourceRowGates.h"
#include "SourceRowAnswers.h"
#include "SourceRowKeys.h"
#include "TNModelSource+Alerts.h"
#include "TNModelSource+RowLayout.h"
#include "TNModelSource+RowMeter.h"
#include "TNModelSource+RowTexts.h"
#include "TNModelSource+RowVisibility.h"
#include "TNModelSource+RowVolume.h"
#include "TNModelSource.h"
#include "QXKeyValue.h"
#include "SourceRowFaces.h"
#include "TNQXMuteGlyphModels.h"
#include "TNSourceOptionTexts.h"

namespace {

using platform::observation::AnyValue;

// An operation of the source, its result held as it is.
template<typename Operation>
void add(const char* key, Operation operation)
{
    // The operation is captured by value, so the stored closure does not depend on this call's
    // arguments. AnyValue holds the type the operation returns, so a reader has to ask for that
    // same type.
    SourceRowKeys::add(key, [operation](TNModelSource& source) { return AnyValue(operation(source)); });
}

// An optional result is present or absent.
template<typename Operation>
void addOptional(const char* key, Operation operation)
{
    // Registered through add, such a key would hold the optional itself and never look absent.
    // Unwrapping it here gives the reader either the plain value or an empty AnyValue.
    SourceRowKeys::add(key, [operation](TNModelSource& source) {
        auto result = operation(source);
        return result ? AnyValue(*result) : AnyValue();
    });
}

// The string is what the markup binds to and the function is only what answers it. A function can
// be renamed freely, but a changed string breaks each binding that uses it.
void addTexts()
{
    add("volumeHelp", volumeHelp);
    add("muteHelp", muteHelp);
    add("faveHelp", faveHelp);
    add("boostHelp", boostHelp);
    add("disclosureHelp", disclosureHelp);
    add("stopExcludingHelp", stopExcludingHelp);
    add("addEffectHelp", addEffectHelp);
    add("axDesc", axDesc);
    add("bypassEffectsKeyEquivalent", bypassEffectsKeyEquivalent);
}

void addVolume()
{
    add("volume", volume);
    add("volumeRangeMax", volumeRangeMax);
    add("volumeLimit", volumeLimit);
    add("muted", muted);
    add("muteVisualMuted", muteVisualMuted);
    add("volumeReadout", volumeReadout);
    add("volumeStyles", volumeStyles);
    // The identity and the fade may have no value for a source, so they go through addOptional and
    // read as empty then.
    addOptional("volumeIdentity", volumeIdentity);
    addOptional("volumeFade", volumeFade);
    add("muteSpeaker", muteSpeaker);
    add("muteMic", muteMic);
    add("muteTimerActive", muteTimerActive);
    add("muteTimerProgress", muteTimerProgress);
    // The enabled and disabled keys, here and for mute, are bound to separate functions; nothing
    // in this list derives one from the other.
    add("volumeEnabled", volumeEnabled);
    add("muteEnabled", muteEnabled);
    add("volumeDisabled", volumeDisabled);
    add("muteDisabled", muteDisabled);
    add("volumeReadoutDimmed", volumeReadoutDimmed);
    add("muteDimmed", muteDimmed);
    add("muteUsesMicrophone", muteUsesMicrophone);
    // Writing either is a command of the row; reading gives the fixed value.
    add("doubleClick", [](const TNModelSource&) { return true; });
    add("volumeReadoutReset", [](const TNModelSource&) { return false; });
}

void addVisibility()
{
    // isExpanded is a member of the source, so a lambda turns it into the one-argument call that
    // add expects. The free functions around it fit as they are.
    add("expanded", [](const TNModelSource& source) { return source.isExpanded(); });
    add("volumeVisible", volumeVisible);
    add("deviceMenuVisible", deviceMenuVisible);
    add("showDisclosure", showDisclosure);
    add("excluded", excluded);
    // A second key for the same operation, so both names give the same answer.
    add("excludedSource", excluded);
    add("faveVisible", faveVisible);
    add("faveSlotEmpty", faveSlotEmpty);
    add("removeExclusionVisible", removeExclusionVisible);
    add("showBoost", showBoost);
    add("contentExpandedVisible", contentExpandedVisible);
    add("hostsEffects", hostsEffects);
    add("effectsBypassed", effectsBypassed);
    add("showEffectsList", showEffectsList);
    add("effectsOptionVisible", effectsOptionVisible);
    add("expansionEffectsVisible", expansionEffectsVisible);
    add("expansionSimpleFooterVisible", expansionSimpleFooterVisible);
    add("expansionOptionsVisible", expansionOptionsVisible);
    add("expansionSampleRateDevice", expansionSampleRateDevice);
    add("expansionSampleRateVisible", expansionSampleRateVisible);
    // Negated from expansionSampleRateVisible on each read, so the two keys stay opposite without
    // a second rule to maintain.
    add("expansionSampleRateHidden", [](const TNModelSource& source) { return !expansionSampleRateVisible(source); });
    add("effectsFooterVisible", effectsFooterVisible);
    add("hotkeyFooterVisible", hotkeyFooterVisible);
    add("hotkeysExpandedVisible", hotkeysExpandedVisible);
    add("optionsAdvancedVisible", optionsAdvancedVisible);
    add("supportsFallbackCapture", supportsFallbackCapture);
    add("resetOptionsDisabled", resetOptionsDisabled);
    add("deviceConnecting", deviceConnecting);
}

void addLayoutAndMeter()
{
    add("qxListItemHeight", qxListItemHeight);
    add("rowBackgroundStyles", rowBackgroundStyles);
    add("iconImage", [](TNModelSource& source) { return source.iconImage(); });
    // A source may have no device icon; the key then reads as an empty value rather than as an
    // empty image.
    addOptional("deviceIconImage", deviceIconImage);
    add("deviceName", deviceName);
    add("meterStrategy", meterStrategy);
    add("meterStrategySummary", meterStrategySummary);
    add("meterDrawDisabled", meterDrawDisabled);
    add("latencyWarningVisible", latencyWarningVisible);
}

// A Boolean the options popover writes: anything else is refused.
void addWritableFlag(const char* key, bool (*read)(const TNModelSource&), void (*write)(TNModelSource&, bool))
{
    // The read side is registered like a read-only key, and the setter is added beside it under
    // the same key. Both functions are plain pointers, so lambdas passed here must capture
    // nothing.
    add(key, read);
    SourceRowKeys::addSetter(key, [write](TNModelSource& source, const AnyValue& value) {
        // The result tells the caller whether the value was accepted, not whether it changed
        // anything. Writing false over false still calls write and returns true, while a text
        // value leaves the source untouched and returns false.
        const bool* flag = value.get<bool>();
        if (flag)
            write(source, *flag);
        return flag != nullptr;
    });
}

void addOptions()
{
    // The comma expression registers both face classes as key-path owners while the static is
    // initialised, so this happens once. The closing true only gives the variable a value.
    static const bool owners = (QXRegisterKeyPathOwner<TNQXSourceRowFace>(), QXRegisterKeyPathOwner<TNQXRowsFace>(), true);
    (void)owners;
    add("name", [](const TNModelSource& source) { return source.name(); });
    // Asking for the face may make it, which toggleAdvancedOptions relies on, so this lambda takes
    // the source as non-const.
    add("rowFace", [](TNModelSource& source) { return source.rowFace(); });
    add("hotkeys", [](TNModelSource& source) { return source.hotkeys(); });
    // This one is a data member, read directly at each request rather than through a call.
    add("canShowInMenuBar", [](const TNModelSource& source) { return source.canShowInMenuBar; });
    add("tooltipBase", tooltipBase);
    add("optionsPopoverTitle", optionsPopoverTitle);
    add("sourceOptionsMenuBarTitle", sourceOptionsMenuBarTitle);
    add("sourceOptionsMenuBarLabel", sourceOptionsMenuBarLabel);
    add("meterUsesToggle", meterUsesToggle);
    addWritableFlag("menuBar", [](const TNModelSource& source) { return source.menuBar(); },
        [](TNModelSource& source, bool shown) { source.setMenuBar(shown); });
    // This pair already exists as free functions with the signatures addWritableFlag wants; the
    // other flags wrap a getter and a setter of the source.
    addWritableFlag("meteringEnabledForOptions", meteringEnabledForOptions, setMeteringEnabledForOptions);
    // The value passes through unchanged: writing true disables the effects. The read-only key
    // effectsBypassed is bound to a different operation.
    addWritableFlag("disableEffects", [](const TNModelSource& source) { return source.disableEffects(); },
        [](TNModelSource& source, bool bypassed) { source.setDisableEffects(bypassed); });
    addWritableFlag("forceStereoMixdownMode", [](const TNModelSource& source) { return source.forceStereoMixdownMode(); },
        [](TNModelSource& source, bool fallback) { source.setForceStereoMixdownMode(fallback); });
    addWritableFlag("hotkeysExpanded", [](const TNModelSource& source) { return source.hotkeysExpanded(); },
        [](TNModelSource& source, bool expanded) { source.setHotkeysExpanded(expanded); });
}

void addAlerts()
{
    // The lambda fixes the call to the source alone. A bare function name passed to a template can
    // neither use default arguments nor choose between overloads.
    add("showMuteWarning", [](const TNModelSource& source) { return showMuteWarning(source); });
    add("showScreenCaptureAlert", showScreenCaptureAlert);
    add("showUnsupportedDeviceAlert", showUnsupportedDeviceAlert);
    add("showExclusiveAlert", [](const TNModelSource& source) { return showExclusiveAlert(source); });
    add("isShowingAlert", [](const TNModelSource& source) { return isShowingAlert(source); });
    add("alertVisible", alertVisible);
    add("alertTitle", alertTitle);
    // The key comes from the alert button's own constant, so the button and this table cannot
    // drift apart. A source without an alert state reads as empty.
    addOptional(SourceViewAlertButton::kStateKey, rowAlertState);
}

} // namespace

void TNInstallSourceRowKeys()
{
    // The initialiser of a function-local static runs on the first call only, which is what makes
    // later calls do nothing. A new group of keys has to be called inside this lambda to be
    // installed at all.
    static const bool installed = [] {
        addTexts();
        addVolume();
        addVisibility();
        addLayoutAndMeter();
        addAlerts();
        addOptions();
        return true;
    }();
    (void)installed;
}
