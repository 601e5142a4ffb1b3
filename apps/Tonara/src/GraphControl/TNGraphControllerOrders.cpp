// TNGraphController: whether capture is allowed, the sources' rate-matching flags, the pass's orders, state requests and the deferred effect-host refresh.
#include "TNGraphController.h"

#include <algorithm>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNCaptureIdentity.h"
#include "TNDeviceModelSource.h"
#include "TNModelSource.h"
#include "TNModelSourceSharedGraphs.h"
#include "WLAudioUnitNode.h"
#include "platform/Foundation/Strings.h"

bool TNGraphController::captureAllowed()
{
    const auto& engine = TNAudio::shared();
    if (!engine->tapsEnabled())
        return false;
    if (!engine->isActiveSession())
        return false;
    // The process manager is asked about screen captures only when double capture is off; with it
    // on, a running capture does not matter.
    return engine->allowDoubleCapture() || !TNAudioProcessManager::shared()->hasActiveScreenCapture();
}

// Each source gets a block on every call, even when capture is not allowed, so a flag set by an
// earlier call is taken back once its reason is gone.
void TNGraphController::updateSampleRateMatchingFlags(
    const std::set<std::shared_ptr<HDXDevice>>& unmatchedDevices, const std::vector<std::shared_ptr<TNModelSource>>& sources)
{
    const bool allowed = captureAllowed();
    for (const auto& source : sources) {
        TNTahoeCompatibilityModeFlags flags;
        if (allowed) {
            const bool capturesOnOne = std::any_of(unmatchedDevices.begin(), unmatchedDevices.end(),
                [&](const std::shared_ptr<HDXDevice>& device) { return source->shouldEnableCaptureWithDevice(device); });
            if (capturesOnOne)
                flags = TNTahoeCompatibilityModeFlags::sampleRateMatching;
        }
        // The decision is made on the calling queue, but the field is read and written on the main
        // queue. A source released meanwhile is skipped, and an equal value is not written again.
        platform::dispatch::Queue::main()->async([weak = std::weak_ptr(source), flags] {
            auto held = weak.lock();
            if (held && held->tahoeCompatibilityModeFlags != flags)
                held->tahoeCompatibilityModeFlags = flags;
        });
    }
}

std::vector<std::shared_ptr<HDXDevice>> TNGraphController::inDeviceOrder(std::vector<std::shared_ptr<HDXDevice>> devices)
{
    std::vector<std::pair<bool, std::shared_ptr<HDXDevice>>> keyed;
    for (auto& device : devices)
        keyed.emplace_back(isDefaultTN(device), std::move(device));
    // Only a system device ahead of another kind counts as less, so the rest tie and the stable
    // sort keeps their order: A, system, B becomes system, A, B.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first && !b.first; });
    devices.clear();
    for (auto& [system, device] : keyed)
        devices.push_back(std::move(device));
    return devices;
}

std::vector<std::shared_ptr<TNModelSource>> TNGraphController::inCaptureOrder(
    std::vector<std::shared_ptr<TNModelSource>> sources, const std::set<std::string>& remoteSessions)
{
    // The keys are read once, before the sort, so the comparisons stay consistent even if a source
    // changes meanwhile. The source comes last because braces evaluate left to right: the
    // precedence and uid must be read before the pointer is moved away.
    struct Keyed {
        int precedence;
        std::string uid;
        std::shared_ptr<TNModelSource> source;
    };
    std::vector<Keyed> keyed;
    for (auto& source : sources)
        keyed.push_back({capturePrecedenceWithRemoteSessions(*source, remoteSessions), source->uid(), std::move(source)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.precedence != b.precedence)
            return a.precedence < b.precedence;
        // Precedence 1 with uid "b", 0 with "Z" and 1 with "A" come out as Z, A, b. Uids that
        // differ only in case tie and keep their input order.
        return platform::foundation::compareStrings(a.uid, b.uid, platform::foundation::StringCompareOptions::CaseInsensitive) < 0;
    });
    sources.clear();
    for (auto& entry : keyed)
        sources.push_back(std::move(entry.source));
    return sources;
}

std::vector<std::shared_ptr<TNModelSource>> TNGraphController::inPassOrder(std::vector<std::shared_ptr<TNModelSource>> sources)
{
    std::vector<std::pair<int, std::shared_ptr<TNModelSource>>> ranked;
    // The system output source ranks 0 even when it is not active. An input of idle, active one,
    // output, active two becomes output, active one, active two, idle.
    for (auto& source : sources) {
        // The system output source is the one of its class; asking by class makes none on this queue.
        const int rank = dynamic_cast<TNOutputDeviceModelSource*>(source.get()) ? 0 : source->isActive() ? 1 : 2;
        ranked.emplace_back(rank, std::move(source));
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    sources.clear();
    for (auto& [rank, source] : ranked)
        sources.push_back(std::move(source));
    return sources;
}

void TNGraphController::requestStateUpdate(StateUpdateRequest request)
{
    // A caller on the update queue has the pass finished on return; any other caller returns
    // before it is known to have run.
    if (updateQueue()->isCurrent()) {
        runStatePasses(request);
        return;
    }
    updateQueue()->async([request] { runStatePasses(request); });
}

void TNGraphController::refreshSharedEffectHosts(int64_t generation)
{
    if (classState().asleep.load())
        return;
    {
        // Guards only the comparison and is released before the sources are visited. A block
        // queued with generation 7 stops here once the counter reads 8, but a request arriving
        // after this check does not stop the loop.
        std::lock_guard lock(*updateLock());
        if (classState().effectHostRefreshGeneration != generation)
            return;
    }
    for (const auto& source : modelSources()) {
        if (!source->hostsFX)
            continue;
        // The inner call runs first: the host device is refreshed, and its result is what the
        // effects' formats are then matched to.
        syncEffectAudioUnitFormatsUsing(*source, refreshSharedEffectHostDevice(*source));
    }
}

std::vector<std::shared_ptr<WLAudioUnitNode>> TNGraphController::audioUnitNodes(const std::vector<std::shared_ptr<WLNode>>& nodes)
{
    std::vector<std::shared_ptr<WLAudioUnitNode>> units;
    for (const auto& node : nodes) {
        // The cast yields null for a null node as well as for one of another kind, so both are
        // left out.
        if (auto unit = std::dynamic_pointer_cast<WLAudioUnitNode>(node))
            units.push_back(std::move(unit));
    }
    return units;
}
