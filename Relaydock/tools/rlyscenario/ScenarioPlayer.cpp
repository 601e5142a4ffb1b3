// ScenarioPlayer: the world of one run, the steps applied at their times, and the output in order.
#include "ScenarioPlayer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include "HDXDeviceManager.h"
#include "RLYDeviceList.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Network/SimulatedNetwork.h"
#include "platform/Network/TXTRecord.h"
#include "platform/System/AccessibilityTrust.h"
#include "platform/System/WorkspaceNotifications.h"

namespace relaydock_scenario {

namespace {

using namespace std::chrono_literals;
using platform::dispatch::durationFromSeconds;
using platform::network::Connection;
using platform::network::ConnectionState;

// A connection whose outcome the script chose: ready or refused 20 ms after
// it starts, or never ready (the probe's time-out decides).
class ScriptedConnection final : public Connection, public std::enable_shared_from_this<ScriptedConnection> {
public:
    explicit ScriptedConnection(ProbeOutcome outcome) : m_outcome(outcome) { }

    void setStateUpdateHandler(StateHandler handler) override
    {
        // The handler may be set and read on different threads, so m_mutex guards it.
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    void start(std::shared_ptr<platform::dispatch::Queue> queue) override
    {
        // Outcomes other than Ready and Refused report Waiting once and nothing after it, which
        // leaves the decision to the caller's time-out.
        const ConnectionState state = m_outcome == ProbeOutcome::Ready ? ConnectionState::Ready
            : m_outcome == ProbeOutcome::Refused                     ? ConnectionState::Failed
                                                                     : ConnectionState::Waiting;
        // The captured self keeps the connection alive until the report is made, even if its owner
        // lets go first. This needs an object held by a shared_ptr, as the factory below makes it.
        queue->after(20ms, [self = shared_from_this(), state] {
            // The handler is copied under the lock and called outside it, because a handler that
            // sets a new one would otherwise deadlock on m_mutex. It is read at report time, so
            // one replaced within the 20 ms is not called.
            StateHandler handler;
            {
                std::lock_guard lock(self->m_mutex);
                handler = self->m_handler;
            }
            if (handler)
                handler(state, 0);
        });
    }
    void cancel() override { }

private:
    const ProbeOutcome m_outcome;
    std::mutex m_mutex;
    StateHandler m_handler;
};

// Encodes the script's text pairs as TXT record bytes, the form the simulated network takes. A
// record that can't be encoded has no fallback here.
std::vector<uint8_t> txtBytes(const std::map<std::string, std::string>& txt)
{
    platform::network::TXTDictionary dictionary;
    for (const auto& [key, value] : txt)
        dictionary.emplace(key, platform::network::TXTValue(value.begin(), value.end()));
    return platform::network::dataFromTXTRecordDictionary(dictionary).value();
}

// Rounding to two decimals hides the tiny errors of adding 10 ms steps, so 0.12999999 prints as
// 0.13.
std::string timeText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", seconds);
    return text;
}

} // namespace

// Runs in simulated time and returns the output as one string. Shared state is reset before the
// run and again after it, so scripts played one after another in a process don't affect each
// other.
std::string playScenario(const Script& script)
{
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    platform::system::AccessibilityTrust::shared().reset();
    platform::network::setSimulatedPathStatus(platform::network::PathStatus::Satisfied);
    auto& network = platform::network::SimulatedNetwork::shared();
    network.reset();
    auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": []})");
    // The HAL must be in place before the shared device manager is first asked for on the next
    // line.
    platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
    HDXDeviceManager::sharedDeviceManager();
    world.runUntilIdle();

    ZLSetLog(script.verbose ? ZLLogLevelDebug : ZLLogLevelInfo);
    // Capture and the start time come after the set-up work has drained, so its log lines stay out
    // of the output.
    ZLLogCapture capture;
    std::string output;
    size_t printed = 0;
    const auto start = world.now();
    const auto elapsed = [&] { return std::chrono::duration<double>(world.now() - start).count(); };
    // Appends the log records that are new since the last call; printed is the index of the next
    // one. Records bring their own line ends, so none is added.
    const auto flush = [&] {
        const auto records = capture.records();
        for (; printed < records.size(); ++printed)
            output += timeText(elapsed()) + " " + records[printed].text;
    };

    // Shared with the factory, so a Probe step can change it during the run. A connection takes
    // its outcome when it is made, so a change affects later connections only.
    auto outcomes = std::make_shared<std::map<std::string, ProbeOutcome>>();
    auto list = RLYDeviceList::create();
    RLYDeviceList::install(list);
    list->setLegacyAirPlay([] { return false; });
    list->setConnectionFactory([outcomes](const std::string& host, uint16_t) -> std::shared_ptr<Connection> {
        // A host the script never mentioned counts as ready.
        const auto found = outcomes->find(host);
        return std::make_shared<ScriptedConnection>(found == outcomes->end() ? ProbeOutcome::Ready : found->second);
    });
    auto connected = std::make_shared<std::set<std::string>>();
    list->setConnectedTest([connected](const HDXDevice& device) { return connected->contains(device.deviceUID().value_or("")); });
    auto observation = list->observeAvailableDevices(nullptr, [&](const RLYDeviceSet& devices) {
        // Log lines written before this change must come out above its own line.
        flush();
        std::vector<std::string> uids;
        for (const auto& device : devices)
            uids.push_back(device->deviceUID().value_or(""));
        // Sorting makes the line independent of the set's order.
        std::sort(uids.begin(), uids.end());
        std::string line = timeText(elapsed()) + " available=[";
        for (size_t i = 0; i < uids.size(); ++i)
            line += (i ? ", " : "") + uids[i];
        output += line + "]\n";
    });
    world.runUntilIdle();

    // Time moves in steps of 10 ms, so each line is stamped within 10 ms of when it was written.
    const auto advanceTo = [&](double seconds) {
        // The tolerance stops an extra, almost empty step when the sum of steps lands just short
        // of the target. Going from 0 to 0.025 takes steps of 10, 10 and 5 ms. A target already
        // passed moves nothing.
        while (elapsed() + 1e-9 < seconds) {
            const double step = std::min(0.01, seconds - elapsed());
            world.advance(durationFromSeconds(step));
            flush();
        }
    };
    for (const Step& step : script.steps) {
        advanceTo(step.at);
        switch (step.kind) {
        case StepKind::EnableScanning:
            list->setScanningEnabled(step.value);
            break;
        case StepKind::StartBrowsing:
            list->startBrowsing();
            break;
        case StepKind::StopBrowsing:
            list->stopBrowsing();
            break;
        case StepKind::PerformScan:
            list->performScan(step.seconds);
            break;
        case StepKind::Scan:
            // The result may arrive during a later step, so the line takes the time of the
            // callback, not that of the step.
            list->scan(step.seconds, [&output, &elapsed](RLYScanOutcome outcome) {
                output += timeText(elapsed()) + " scan "
                    + (outcome == RLYScanOutcome::Succeeded ? "succeeded" : outcome == RLYScanOutcome::TimedOut ? "timed out" : "cancelled")
                    + "\n";
            });
            break;
        case StepKind::Announce: {
            platform::network::SimulatedReceiver receiver;
            receiver.type = step.type;
            receiver.name = step.name;
            receiver.hostName = step.host;
            receiver.port = step.port;
            receiver.addresses = step.addresses;
            receiver.txt = txtBytes(step.txt);
            network.announce(std::move(receiver));
            break;
        }
        case StepKind::Withdraw:
            network.withdraw("local.", step.type, step.name);
            break;
        case StepKind::UpdateTXT:
            network.updateTXT("local.", step.type, step.name, txtBytes(step.txt));
            break;
        case StepKind::ResolveError: {
            std::optional<platform::network::NetServiceErrorDictionary> error;
            // With neither a code nor a domain, no dictionary is passed at all, which differs from
            // passing an empty one.
            if (step.code || step.domain) {
                error.emplace();
                if (step.code)
                    (*error)[platform::network::NetServicesErrorCode] = *step.code;
                if (step.domain)
                    (*error)[platform::network::NetServicesErrorDomain] = *step.domain;
            }
            network.setResolveError("local.", step.type, step.name, std::move(error));
            break;
        }
        case StepKind::Path:
            platform::network::setSimulatedPathStatus(
                step.satisfied ? platform::network::PathStatus::Satisfied : platform::network::PathStatus::Unsatisfied);
            break;
        case StepKind::Sleep:
            platform::system::workspaceNotificationCenter().post("NSWorkspaceWillSleepNotification");
            break;
        case StepKind::Wake:
            platform::system::workspaceNotificationCenter().post(std::string(platform::system::kWorkspaceDidWakeNotification));
            break;
        case StepKind::Active:
            list->applicationActiveDidChange(true);
            break;
        case StepKind::Trust:
            platform::system::AccessibilityTrust::shared().setTrusted(step.value);
            break;
        case StepKind::Probe:
            (*outcomes)[step.host.value_or("")] = step.outcome;
            break;
        case StepKind::Connected:
            if (step.value)
                connected->insert(step.uid);
            else
                connected->erase(step.uid);
            break;
        }
        // Work set off by the step runs before time moves on, so its lines carry the step's own
        // time.
        world.runUntilIdle();
        flush();
    }
    advanceTo(script.until);
    flush();

    // The observer writes into local variables and goes first, so clearing the services below adds
    // no more lines.
    observation = nullptr;
    list->bonjourBrowser()->stopBrowsing();
    list->bonjourBrowser()->removeAllServices();
    world.runUntilIdle();
    // The list is uninstalled, then released, and what it left queued runs while the network and
    // the device manager still exist.
    RLYDeviceList::install(nullptr);
    list = nullptr;
    world.runUntilIdle();
    network.reset();
    platform::network::setSimulatedPathStatus(platform::network::PathStatus::Satisfied);
    platform::system::AccessibilityTrust::shared().reset();
    HDXDeviceManager::resetSharedDeviceManager();
    world.runUntilIdle();
    // The HAL goes last, once the manager's remaining work has run. Log records from the teardown
    // are not flushed and so don't appear in the output.
    platform::coreaudio::HAL::setCurrent(nullptr);
    return output;
}

} // namespace relaydock_scenario
