// TNModelSourceEffectNodes: the rules graph control applies to a source's effect nodes: keep-alive, audio
// changes, lead-out, ducking, instance identities.
#pragma once

// Nothing is stored; every call reads the source, its effects and the
// devices. Called from graph control's queue and from the main thread;
// effects still deferred are loaded first only on the main thread.

#include <memory>
#include <string>
#include <string_view>

class HDXDevice;
class TNEffectModel;
class TNModelSource;

// The uid of the effect's node in the source's graph on `device`: its name
// piece, "-" and its uid as the local name, told apart by its graph node's uid.
std::string effectIDWithEffect(
    const TNModelSource& source, const TNEffectModel& effect, const HDXDevice& device);
std::string effectNodeIDWithEffect(
    const TNModelSource& source, const TNEffectModel& effect, const HDXDevice& device);
// Its uid in the source's shared graph on the host device: a unit that
// carries its own instance UUID keeps its graph node's uid, so that it stays
// the instance its editor shows.
std::string sharedEffectNodeIDWithEffect(
    const TNModelSource& source, const TNEffectModel& effect, const HDXDevice& hostDevice);

// Whether the graph of the source on `device` (or its shared graph) must keep
// its units running: an effect that processes and is an Audio Unit whose
// editor is open, or that must stay alive. A device graph that does not host
// the effects never does. A graph that need not is described as on demand.
bool hostsKeepAliveAudioUnitsWithDevice(
    TNModelSource& source, const std::shared_ptr<HDXDevice>& device, bool isSharedGraph);

// Whether the source changes the sound on the device: muted, a volume other
// than unity, a target device at a software volume other than unity, boost,
// or a selection away from its default; otherwise `hasProcessingEffects`.
bool modifiesAudioOn(
    const TNModelSource& source, const std::shared_ptr<HDXDevice>& device, bool hasProcessingEffects);
// Makes the sources' own question about their audio (asked when deciding
// captures) answered by modifiesAudioOn. Once, when graph control starts.
void installGraphControlSourceHooks();

// Whether the source node needs a lead-out for the tails of Audio Units: the
// source has one, or an application plays to the system output whose chain
// has one that processes.
bool needsAudioUnitLeadout(TNModelSource& source, const std::shared_ptr<HDXDevice>& device);

// Application sources follow VoiceOver's ducking, except VoiceOver and Siri themselves.
bool isVoiceOverDuckable(const TNModelSource& source);

// A repeatable UUID for a text: the first 16 bytes of its SHA-256 with the
// version digit 5 and the variant bits 10, in upper-case hyphenated form.
std::string nameBasedUUID(std::string_view text);
