// DemoPipeWireGraph: a PipeWire graph of the demo's own, with no sound card: the two devices, the player, another
// application beside it, and what each device plays, measured on its monitor.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apps/Tonara/demo/EndToEndSteps.h"

#include "platform/CoreAudio/tests/pipewire/MonitorRecorder.h"
#include "platform/CoreAudio/tests/pipewire/PipeWireTestBed.h"

namespace endtoend {

// Another application on the speakers, which keeps its level whatever the player's steps do.
inline constexpr const char* kOtherApplication = "org.example.other";
inline constexpr double kOtherTone = 500;
inline constexpr double kOtherToneLevel = -6;

// The bed of the PipeWire tests (a private dbus-daemon, pipewire and wireplumber in a folder under $TMPDIR) with
// the null sinks "Speakers" and "Headphones", the player as two processes of one program named
// com.example.player (its application id), one playing each tone of the simulated player, and
// org.example.other's tone on the speakers. Its processes end with the thread that started it. Main thread,
// but for killEverything().
class DemoPipeWireGraph {
public:
    // The graph with its sinks, players and recorders running, or why not.
    static std::unique_ptr<DemoPipeWireGraph> start(std::string& why)
    {
        std::unique_ptr<DemoPipeWireGraph> graph(new DemoPipeWireGraph);
        if (const std::string missing = platform::coreaudio::testing::PipeWireTestBed::missingPrograms(); !missing.empty()) {
            why = "this machine lacks " + missing;
            return nullptr;
        }
        graph->m_bed = platform::coreaudio::testing::PipeWireTestBed::start(why);
        if (!graph->m_bed)
            return nullptr;
        for (const char* device : {"Speakers", "Headphones"}) {
            if (!graph->m_bed->createSink(device, device, "FL FR")) {
                why = std::string("cannot make the sink ") + device;
                return nullptr;
            }
        }
        // Every process started from here on, this one's own clients included, reaches the bed's graph.
        for (const std::string& variable : graph->m_bed->environment()) {
            const size_t equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        unsetenv("PIPEWIRE_REMOTE");
        // Ten seconds: a test looks through what was heard since a kill for the moment the tone came back.
        constexpr uint64_t kKept = 480000;
        graph->m_speakers = platform::coreaudio::testing::MonitorRecorder::start("Speakers", true, 2, 48000, kKept);
        graph->m_headphones = platform::coreaudio::testing::MonitorRecorder::start("Headphones", true, 2, 48000, kKept);
        if (!graph->m_speakers || !graph->m_headphones) {
            why = "cannot record the sinks' monitors";
            return nullptr;
        }
        const std::vector<std::vector<std::string>> players {
            {"--target", "Speakers", "--app-id", kPlayer, "--tone", std::to_string(kTone), "--level", std::to_string(kToneLevel)},
            {"--target", "Speakers", "--app-id", kPlayer, "--tone", std::to_string(kSecondTone), "--level", std::to_string(kSecondToneLevel)},
            {"--target", "Speakers", "--app-id", kOtherApplication, "--tone", std::to_string(kOtherTone), "--level",
                std::to_string(kOtherToneLevel)},
        };
        for (const std::vector<std::string>& player : players) {
            if (graph->m_bed->startPlayer(player) <= 0) {
                why = "cannot start the players";
                return nullptr;
            }
        }
        return graph;
    }

    // The level of `frequency` that `device` ("Speakers" or "Headphones") plays over the next 200 ms, on its
    // monitor (dB, kSilent for nothing), measured as a simulated device's recorded output is.
    double heardOn(const char* device, double frequency) const
    {
        constexpr uint64_t kLead = 2400;
        constexpr uint64_t kHeard = 9600;
        const platform::coreaudio::testing::MonitorRecorder& monitor = monitorOf(device);
        const uint64_t from = monitor.frames();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (monitor.frames() < from + kLead + kHeard) {
            if (std::chrono::steady_clock::now() > deadline)
                return kSilent;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::vector<float> frames = monitor.lastFrames(kHeard);
        std::vector<float> left;
        for (size_t frame = 0; frame < frames.size() / 2; ++frame)
            left.push_back(frames[frame * 2]);
        return platform::coreaudio::testing::upperWindowLevel(left, frequency, 48000, kSilent, 0.9, 0.008);
    }

    // For a test that starts more on the graph and looks into it, and reads what a device played itself.
    platform::coreaudio::testing::PipeWireTestBed& bed() { return *m_bed; }
    const platform::coreaudio::testing::MonitorRecorder& monitorOf(const char* device) const
    {
        return std::string(device) == "Headphones" ? *m_headphones : *m_speakers;
    }

    // Any thread: ends the graph's processes at once, for an interrupted demo; the folder is the caller's to remove.
    void killEverything() { m_bed->killEverything(); }

private:
    DemoPipeWireGraph() = default;

    std::unique_ptr<platform::coreaudio::testing::PipeWireTestBed> m_bed;
    std::unique_ptr<platform::coreaudio::testing::MonitorRecorder> m_speakers;
    std::unique_ptr<platform::coreaudio::testing::MonitorRecorder> m_headphones;
};

} // namespace endtoend
