// TNGraphController: the pass over every controller, and the pass run at once for a process that starts playing where it has no controller.
#include "TNGraphController.h"

#include <chrono>
#include <map>
#include <unordered_set>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice.h"
#include "HDXDeviceReference.h"
#include "TNAppModelSource.h"
#include "TNCaptureIdentity.h"
#include "TNGraphControlDebug.h"
#include "TNModelSource.h"
#include "TNModelSourceSharedGraphs.h"
#include "TNWorkgroups.h"
#include "WLGraph.h"
#include "platform/Dispatch/Clock.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;

// A duplicate node identifier is not mended by a pass; asking again at every
// pass would run one every 0.2 s for as long as it lasts.
constexpr platform::dispatch::Duration kDuplicateRetryInterval = 1s;

// Update queue only.
struct DuplicateWatch {
    std::set<std::string> reported;  // the identifiers logged while they last
    // True from the moment a retry is queued until it fires; it keeps later passes from stacking
    // up further timers.
    bool retryQueued = false;
};

// The watch is allocated once and never deleted, so blocks still on the queue while the process
// exits do not find it destroyed.
DuplicateWatch& duplicateWatch()
{
    static auto* watch = new DuplicateWatch();
    return *watch;
}

std::string captureUIDText(const TNCaptureUID& uid)
{
    if (const auto* text = std::get_if<std::string>(&uid.value))
        return *text;
    // std::get throws when the variant holds another type, so this line counts on text and process
    // list being the two forms an identity can take.
    return graphControlSetText(std::get<std::vector<HDXProcessReference>>(uid.value),
        [](const HDXProcessReference& reference) { return reference.string(); });
}

// An application that is not playing is left as it is while the system output has just switched.
bool heldDuringOutputSwitch(const TNModelSource& source, double now, double holdUntil)
{
    // Both times are in seconds. With a hold until 100.5, a pass at 100.2 goes on to the checks
    // below, and one at 100.5 no longer holds anything.
    if (holdUntil <= now)
        return false;
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application || application->isActive())
        return false;
    // One active process is enough to lift the hold, even when the application itself reports
    // inactive. An application without processes stays held.
    for (const auto& process : application->processes()) {
        if (process->isActive())
            return false;
    }
    return true;
}

// The device and the shared flag count only when a controller is made. One found under the key
// comes back with the device it already has, which is why the pass retires shared controllers on a
// wrong host before calling this.
std::shared_ptr<TNGraphController> takeOrMake(const ControllerKey& key, const std::shared_ptr<HDXDevice>& device, bool isShared)
{
    auto& table = TNGraphController::controllers();
    if (auto found = table.find(key); found != table.end())
        return found->second;
    auto made = TNGraphController::make(key.model, device, isShared);
    table.emplace(key, made);
    TNGraphController::logActiveControllers();
    return made;
}

// One pass a second at most while a duplicate lasts.
void requestPassForDuplicate()
{
    DuplicateWatch& watch = duplicateWatch();
    if (watch.retryQueued)
        return;
    watch.retryQueued = true;
    TNGraphController::updateQueue()->after(kDuplicateRetryInterval, [] {
        // Cleared before the request, so that the pass it leads to can queue the next retry if the
        // duplicate is still there.
        duplicateWatch().retryQueued = false;
        TNGraphController::updateWithImmediately(false);
    });
}

// Maps each node identifier to the first controller found holding it. A second controller with the
// same identifier makes it a duplicate; a repeat inside one graph does not count.
void checkDuplicateNodes()
{
    std::unordered_map<std::string, std::shared_ptr<TNGraphController>> owners;
    std::set<std::string> duplicates;
    for (const auto& [key, controller] : TNGraphController::controllers()) {
        const auto& graph = controller->graph();
        if (!graph)
            continue;
        for (const auto& node : graph->nodes()) {
            auto [entry, added] = owners.try_emplace(node->uid(), controller);
            if (added || entry->second == controller)
                continue;
            // The insert limits the log to one line per identifier in a pass, and the reported set
            // silences it in later passes. Three controllers sharing one node still give a single
            // line, naming the first two met.
            if (duplicates.insert(node->uid()).second && !duplicateWatch().reported.contains(node->uid())) {
                graphControlDebugLog([&, &entry = entry, &controller = controller] {
                    return "TNGraphController duplicate node " + node->uid() + " in " + entry->second->description() + " and " +
                        controller->description() + " - requesting update";
                });
            }
        }
    }
    // An identifier that goes and comes back is logged again.
    duplicateWatch().reported = duplicates;
    if (!duplicates.empty())
        requestPassForDuplicate();
}

} // namespace

// Seconds on the monotonic clock, so a change of the wall clock neither shortens nor stretches an
// output switch hold.
double TNGraphController::mediaTime()
{
    return std::chrono::duration<double>(MonotonicClock::now().time_since_epoch()).count();
}

// Runs on the update queue. The order matters: misplaced shared controllers go, device controllers
// are updated, unclaimed ones are retired, and only then are shared graphs brought up. Workgroup
// policies and the duplicate check come last because they look at the finished table.
void TNGraphController::updateControllers()
{
    graphControlDebugLog([] { return std::string("TNGraphController updating controllers"); });

    const TargetDevices targets = graphTargetDevices();
    const std::vector<std::shared_ptr<TNModelSource>> sources = modelSources();
    updateSampleRateMatchingFlags(targets.unmatched, sources);

    for (const auto& source : sources) {
        if (source->hostsFX)
            syncEffectAudioUnitFormatsUsing(*source, refreshSharedEffectHostDevice(*source));
    }

    // A copy of the table from which each claimed key is struck; what remains at the end is
    // retired. The copy also holds the controllers, so one dropped from the table during the pass
    // can live on until the copy lets go of it.
    ControllerTable leftovers = controllers();
    const double now = mediaTime();
    const double holdUntil = classState().systemOutputSwitchHoldUntil.load();
    // When capture is not allowed, the device loop claims no key, so the device controllers stay
    // among the leftovers and are retired unless an output switch holds them.
    const bool allowed = captureAllowed();
    const std::set<std::string> remoteSessions = allowed ? currentRemoteSessions() : std::set<std::string>();

    // Shared controllers no longer wanted, or wanted on another host, go first: a new one may take their place below.
    for (const auto& source : sources) {
        const ControllerKey key = ControllerKey::shared(source);
        auto found = controllers().find(key);
        if (found == controllers().end())
            continue;
        // Struck off in either case: the controller is kept for the shared update further down, or
        // it is retired right here.
        leftovers.erase(key);
        const bool stays = allowed && needsSharedGraph(*source) && found->second->device() == sharedGraphHostDevice(*source);
        if (stays)
            continue;
        // This hold keeps the controller alive past its removal from the table, to the end of the
        // iteration.
        const std::shared_ptr<TNGraphController> retired = found->second;
        retired->stopAndDeleteGraph();
        controllers().erase(key);
        logActiveControllers();
    }

    if (allowed) {
        for (const auto& device : inDeviceOrder(std::vector(targets.devices.begin(), targets.devices.end()))) {
            std::vector<std::shared_ptr<TNModelSource>> candidates;
            for (const auto& source : sources) {
                if (source->shouldEnableCaptureWithDevice(device))
                    candidates.push_back(source);
            }
            // Starts empty for each device: an identity may be captured on several devices, but
            // only once on each.
            std::unordered_set<TNCaptureUID> captured;
            std::vector<std::shared_ptr<TNModelSource>> capturing;
            for (auto& source : inCaptureOrder(std::move(candidates), remoteSessions)) {
                TNCaptureUID identity = captureUID(*source);
                // The first source in capture order wins the identity. If two sources resolve to
                // the same one, the second is skipped, and its existing controller on this device
                // stays in the leftovers to be retired.
                if (!captured.insert(identity).second) {
                    graphControlDebugLog([&] {
                        return "Avoiding double capture for " + source->description() + " on " + device->description() +
                            " with UID: " + captureUIDText(identity);
                    });
                    continue;
                }
                capturing.push_back(std::move(source));
            }
            for (const auto& source : inPassOrder(std::move(capturing))) {
                const ControllerKey key = ControllerKey::forDevice(source, device);
                // Claimed before the hold is tested. A held source thus keeps the controller it
                // has, neither updated nor retired, and gets no new one if it has none.
                leftovers.erase(key);
                if (heldDuringOutputSwitch(*source, now, holdUntil))
                    continue;
                takeOrMake(key, device, false)->update();
            }
        }
    }

    for (auto& [key, controller] : leftovers) {
        // Leftovers are held only for a device that is still connected; shared controllers and
        // those of a vanished device go at once.
        const bool held = key.kind == ControllerKey::Kind::device && key.device && key.device->isConnected() &&
            heldDuringOutputSwitch(*key.model, now, holdUntil);
        if (held)
            continue;
        // Looked up again in the live table, because an update above may already have retired this
        // controller over a matching graph uid.
        if (auto found = controllers().find(key); found != controllers().end()) {
            found->second->stopAndDeleteGraph();
            controllers().erase(found);
        }
        logActiveControllers();
    }
    // The last holds of the retired controllers: each deletes what is left of its graph as it goes.
    leftovers.clear();

    // Called even when capture is not allowed; the flag is handed on.
    runHolderGraphPass(sources, allowed);

    if (allowed) {
        for (const auto& source : sources) {
            if (!needsSharedGraph(*source))
                continue;
            // Asked again after the first loop. A shared controller that survived there was on the
            // host of that moment; without a host there is nothing to build on.
            const std::shared_ptr<HDXDevice> host = sharedGraphHostDevice(*source);
            if (!host)
                continue;
            takeOrMake(ControllerKey::shared(source), host, true)->update();
        }
    }

    // A helper that cannot be brought in line is tried again by the next pass.
    (void)syncProxyPlayers(proxyPlayerRequests(), [] { updateWithImmediately(false); });

    // Iterating over a separate list of holds means a change to the table while policies are
    // applied can neither break the loop nor end a controller midway.
    std::vector<std::shared_ptr<TNGraphController>> all;
    for (const auto& [key, controller] : controllers())
        all.push_back(controller);
    for (const auto& controller : all)
        applyWorkgroupPolicies(*controller);

    checkDuplicateNodes();
    requestStateUpdate(StateUpdateRequest::all);
}

void TNGraphController::updateForNewlyActive(const TNAudioProcessSet& processes)
{
    if (classState().runningForPreviews.load())
        return;
    updateQueue()->async([processes] {
        // Tested when the block runs, since sleep may begin after the request was queued.
        if (classState().asleep.load())
            return;
        const HDXDeviceSet targets = graphTargetDevices().devices;
        const std::vector<std::shared_ptr<TNModelSource>> sources = modelSources();
        for (const auto& process : processes) {
            std::shared_ptr<TNModelSource> owner;
            for (const auto& source : sources) {
                const auto* application = dynamic_cast<const TNAppModelSource*>(source.get());
                if (!application)
                    continue;
                const auto list = application->processes();
                if (std::find(list.begin(), list.end(), process) != list.end()) {
                    owner = source;
                    break;
                }
            }
            if (!owner)
                continue;
            for (const auto& device : process->activeDevices()) {
                if (!targets.contains(device) || device->deviceUID() == std::string(HDXStereoMixdownDeviceUID))
                    continue;
                // A process whose application already has a controller on the device gives no
                // reason to hurry.
                if (controllers().contains(ControllerKey::forDevice(owner, device)))
                    continue;
                graphControlDebugLog([&] {
                    return "TNGraphController updating now for newly active " +
                        graphControlSetText(processes, [](const TNAudioProcessPtr& each) { return each->description(); });
                });
                updateControllers();
                // One pass covers all sources and devices, so the first missing controller settles
                // the matter for the remaining processes too.
                return;
            }
        }
    });
}
