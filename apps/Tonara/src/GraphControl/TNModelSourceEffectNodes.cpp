// TNModelSourceEffectNodes: keep-alive, the audio-change answer, lead-out, ducking and name-based instance
// UUIDs.
#include "TNModelSourceEffectNodes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "CPKAudioSourceMenu.h"
#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice.h"
#include "HDXDigest.h"
#include "TNAppModelSource.h"
#include "TNGraphControl.h"
#include "TNGraphEffectRules.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceDevices.h"
#include "TNModelSourceSharedGraphs.h"
#include "TNModelSourceTopology.h"
#include "WLAudioUnitNode.h"

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

bool isAudioUnitEffect(const std::shared_ptr<TNEffectModel>& effect)
{
    // A null effect gives false, because dynamic_cast passes null through.
    return dynamic_cast<const TNAudioUnitEffectModel*>(effect.get()) != nullptr;
}

bool keepsUnitAlive(TNEffectModel& effect)
{
    // An open editor or a keep-alive unit is only the first half; the effect must also process and
    // have an Audio Unit as its graph node.
    if (!showsEditor(effect) && !isKeepAliveUnit(effect))
        return false;
    return effectProcesses(effect)
        && std::dynamic_pointer_cast<WLAudioUnitNode>(effect.node()->graphNode()) != nullptr;
}

std::string effectLocalID(const TNEffectModel& effect)
{
    return graphIdentifierNamePiece(effect.name()) + "-" + effect.uid();
}

std::string graphNodeUID(const TNEffectModel& effect)
{
    // An effect without a graph node yields the empty text, so an ID can still be formed from its
    // name and uid.
    return effect.node() && effect.node()->graphNode() ? effect.node()->graphNode()->uid() : std::string();
}

// An entry that names no instance (the empty text) is no instance UUID.
bool carriesInstanceUUID(const TNEffectModel& effect)
{
    if (!effect.node() || !effect.node()->graphNode())
        return false;
    // The value stays in a local because `entries` and `uuid` point into it.
    const platform::foundation::Value config = effect.node()->graphNode()->config();
    const platform::foundation::Dictionary* entries = config.dictionary();
    const platform::foundation::Value* uuid
        = entries ? entries->find(WLAudioUnitNodeAudioUnitUUIDKey) : nullptr;
    return uuid && uuid->string() && !uuid->string()->empty();
}

} // namespace

std::string effectIDWithEffect(
    const TNModelSource& source, const TNEffectModel& effect, const HDXDevice& device)
{
    return nodeIDWithDevice(source, device, effectLocalID(effect), graphNodeUID(effect));
}

std::string effectNodeIDWithEffect(
    const TNModelSource& source, const TNEffectModel& effect, const HDXDevice& device)
{
    return effectIDWithEffect(source, effect, device);
}

std::string sharedEffectNodeIDWithEffect(
    const TNModelSource& source, const TNEffectModel& effect, const HDXDevice& hostDevice)
{
    if (carriesInstanceUUID(effect))
        return graphNodeUID(effect);
    // The "shared|" prefix keeps this uid apart from the one effectIDWithEffect forms for the same
    // effect on the same device, which has the same local name and graph node uid.
    return nodeIDWithDevice(source, hostDevice, effectLocalID(effect), "shared|" + graphNodeUID(effect));
}

bool hostsKeepAliveAudioUnitsWithDevice(TNModelSource& source, const DevicePtr& device, bool isSharedGraph)
{
    if (!isSharedGraph) {
        // A shared graph skips these tests, since it hosts the effects by definition. The null
        // test has to come first because the later ones dereference the device.
        if (!device || source.isExcluded() || isExludedFromTap(*device) || device->isInput()
            || sharedGraphPlaysOutput(source))
            return false;
        // The same two cases make a graph the host in effectNode: the mix-down device of a
        // mix-down capture, or the shared effect host device when no shared graph is needed. A
        // change to one belongs in both, or units would be kept running in a graph that only
        // stands in for the host.
        const bool mixDownHost = hasMixDownCapture(source) && isStereoMixDownDevice(*device);
        if (!mixDownHost && (needsSharedGraph(source) || source.sharedEffectHostDevice() != device))
            return false;
    }
    const TNEffectList chain = source.effects();
    return std::any_of(
        chain.begin(), chain.end(), [](const auto& effect) { return keepsUnitAlive(*effect); });
}

bool modifiesAudioOn(const TNModelSource& source, const DevicePtr& device, bool hasProcessingEffects)
{
    if (const auto& volume = source.volumeController()) {
        if (volume->getMute())
            return true;
        // Compared as float, like the gain in the graph's level stage, so a volume that differs
        // from 1 by less than float can hold counts as unity.
        if (static_cast<float>(volume->tapVolume()) != 1.0f)
            return true;
    }
    for (const DevicePtr& target : targetDevices(source, device)) {
        if (virtualVolume(*target) != 1.0)
            return true;
    }
    if (source.boost())
        return true;
    const auto& selection = source.deviceSelection();
    // Device pointers are compared, so a selection with neither a choice nor a default is equal on
    // both sides and changes nothing.
    if (selection && selection->selectedDevice() != selection->defaultDevice())
        return true;
    return hasProcessingEffects;
}

void installGraphControlSourceHooks()
{
    setGraphModifiesAudioOnHook(&modifiesAudioOn);
}

bool needsAudioUnitLeadout(TNModelSource& source, const DevicePtr& device)
{
    const TNEffectList chain = source.effects();
    // In the source's own chain an Audio Unit counts even while it does not process; in the
    // output's chain below it must process.
    if (std::any_of(chain.begin(), chain.end(), isAudioUnitEffect))
        return true;
    if (!dynamic_cast<const TNAppModelSource*>(&source))
        return false;
    const std::vector<DevicePtr> targets = targetDevices(source, device);
    // An empty target list ends here too, since none_of is true for it.
    if (std::none_of(
            targets.begin(), targets.end(), [](const DevicePtr& target) { return isDefaultTN(target); }))
        return false;
    const std::shared_ptr<TNModelSource>& output = TNModelSource::output();
    if (!output)
        return false;
    const TNEffectList outputChain = output->effects();
    return std::any_of(outputChain.begin(), outputChain.end(),
        [](const auto& effect) { return isAudioUnitEffect(effect) && effectProcesses(*effect); });
}

bool isVoiceOverDuckable(const TNModelSource& source)
{
    // Sources that are no applications never follow the ducking, so only applications need the
    // name tests.
    if (!dynamic_cast<const TNAppModelSource*>(&source))
        return false;
    return !applicationCustomNameIs(source, CPKSpecialAppVoiceOver)
        && !applicationCustomNameIs(source, CPKSpecialAppSiri);
}

std::string nameBasedUUID(std::string_view text)
{
    HDXDigest digest(HDXDigest::Algorithm::SHA256);
    digest.update(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    std::vector<uint8_t> bytes = digest.finish();
    bytes.resize(16);
    // Only the top four bits of byte 6 and the top two of byte 8 are replaced: 0xAB becomes 0x5B,
    // and 0xFF becomes 0xBF.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uuid;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uuid.push_back('-');
        uuid.push_back(kDigits[bytes[i] >> 4]);
        uuid.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return uuid;
}
