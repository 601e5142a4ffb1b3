// tnaudio-taps: prints the tap configurations the engine would send, and mixes a tone through a mix buffer or a tap graph into a WAV file.
//
// usage: tnaudio-taps configs
//        tnaudio-taps mix FILE.wav [--seconds S] [--tone HZ] [--level DB]
//        tnaudio-taps graph FILE.wav [--seconds S] [--tone HZ] [--level DB] [--volume V] [--eq DB]
//
// "configs" prints the default-output, system-effects and application
// configurations, each with the pids of the running processes it captures
// now: for a fixture of applications on the simulated audio system, or,
// with TONARA_AUDIO_SYSTEM=pipewire, for the applications that play on the
// machine's PipeWire graph now. "mix" writes a 44.1 kHz tone in
// 512-frame buffers into a mix buffer, mixes it into 48 kHz buffers of 512
// frames, writes what came out as a 32-bit float WAV file and prints its
// measured level and frequency. "graph" records a 48 kHz tone, runs it in
// 512-frame buffers through a tap graph whose model has the volume V (gain
// above unity) and a 10-band equaliser that raises or lowers the tone's
// band by DB, writes the result as a WAV file and prints its level against
// the input's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CPKAudioSourceMenu.h"
#include "HDXBuffer.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "MWApplicationReference.h"
#include "CPWireloomNode.h"
#include "HDXDispatchQueue.h"
#include "TNAudioMixBuffer.h"
#include "TNAudioTapGraph.h"
#include "WL10BandEqualizerNode.h"
#include "TNAudioTapActivityTracker.h"
#include "TNAudioTapConfig.h"

namespace {

constexpr const char* kUsage = "usage: tnaudio-taps configs\n"
                               "       tnaudio-taps mix FILE.wav [--seconds S] [--tone HZ] [--level DB]\n"
                               "       tnaudio-taps graph FILE.wav [--seconds S] [--tone HZ] [--level DB] [--volume V] [--eq DB]\n";

int refuse(const std::string& why)
{
    std::cerr << "tnaudio-taps: " << why << "; try --help\n";
    return 2;
}

bool onPipeWire()
{
    const char* system = std::getenv("TONARA_AUDIO_SYSTEM");
    return system && std::string_view(system) == "pipewire";
}

// The running processes a configuration captures now: those its references find, or, exclusive, all the others.
std::string capturedNow(const TNAudioTapConfig& config)
{
    const auto processes = HDXProcessManager::sharedProcessManager();
    std::set<int32_t> matched;
    for (const auto& reference : config.processes) {
        for (const auto& process : processes->processesWithReference(&reference))
            matched.insert(process->processID());
    }
    std::set<int32_t> captured;
    if (config.isExclusive) {
        for (const auto& process : processes->runningProcesses()) {
            if (!matched.contains(process->processID()))
                captured.insert(process->processID());
        }
    } else {
        captured = matched;
    }
    std::string text;
    for (int32_t pid : captured)
        text += (text.empty() ? "" : ", ") + std::to_string(pid);
    return text.empty() ? "none" : text;
}

void print(const std::string& title, const TNAudioTapConfig& config)
{
    std::cout << "== " << title << "\n" << config.description() << "captures now: " << capturedNow(config) << "\n\n";
}

// The fixture: two applications of the simulated world's (its music player and browser play), a call,
// dictation, VoiceOver and an application without identifier.
std::vector<std::shared_ptr<MWApplicationReference>> fixtureApplications()
{
    return {
        MWApplicationReference::initWithFileRef(nullptr, std::string("com.example.MusicPlayer"), std::nullopt),
        MWApplicationReference::initWithFileRef(nullptr, std::string("com.example.WebBrowser"), std::nullopt),
        MWApplicationReference::initWithFileRef(nullptr, std::string("us.zoom.xos"), std::nullopt),
        MWApplicationReference::initWithFileRef(nullptr, std::string("com.apple.inputmethod.ironwood"), std::nullopt),
        MWApplicationReference::initWithFileRef(nullptr, std::string("com.apple.VoiceOver"), std::string(CPKSpecialAppVoiceOver)),
        MWApplicationReference::initWithFileRef(nullptr, std::nullopt, std::string("Game")),
    };
}

// The machine's playing processes, by pid, as applications named by their bundle identifiers.
std::vector<std::shared_ptr<MWApplicationReference>> playingApplications()
{
    std::vector<std::pair<int32_t, std::string>> playing;
    for (const auto& process : HDXProcessManager::sharedProcessManager()->runningProcesses()) {
        if (process->isActive() && !process->bundleID().empty())
            playing.emplace_back(process->processID(), process->bundleID());
    }
    std::sort(playing.begin(), playing.end());
    std::vector<std::shared_ptr<MWApplicationReference>> applications;
    for (const auto& [pid, bundleID] : playing) {
        std::cout << "playing: pid " << pid << ", " << bundleID << "\n";
        applications.push_back(MWApplicationReference::initWithFileRef(nullptr, bundleID, std::nullopt));
    }
    if (applications.empty())
        std::cout << "playing: no application plays now\n";
    std::cout << "\n";
    return applications;
}

int configs()
{
    auto manager = HDXDeviceManager::sharedDeviceManager();
    const auto tracker = TNAudioTapActivityTracker::create(TNAudioTapActivityTracker::defaultTimeout);
    HDXDeviceSet players;
    if (auto output = manager->defaultOutputDevice())
        players.insert(output);
    std::cout << "audio system: " << (onPipeWire() ? "the machine's PipeWire graph" : "the simulated world") << "\n";
    std::cout << "players of the applications: " << (players.empty() ? std::string("none") : TNAudioTapDevicesInOrder(players)[0]->name())
              << "\n\n";
    print("default output", TNAudioTapConfig::defaultOutputConfig(tracker, {}, {}));
    print("system effects", TNAudioTapConfig::systemEffectsConfig(tracker));
    for (const auto& application : onPipeWire() ? playingApplications() : fixtureApplications()) {
        const std::string name = application->bundleID().value_or(application->customName().value_or("?"));
        print("application " + name, TNAudioTapConfig::applicationConfig(*application, tracker, players));
    }
    return 0;
}

struct MixOptions {
    std::string path;
    double seconds = 2;
    double tone = 1000;
    double level = -6;
    double volume = 1.5;
    double eq = 3;
};

// The RMS level in dB of the left channel from `skipFrames` on.
double leftLevel(const std::vector<float>& samples, uint32_t channels, size_t skipFrames)
{
    double sum = 0;
    size_t counted = 0;
    for (size_t frame = skipFrames; frame < samples.size() / channels; ++frame, ++counted)
        sum += double(samples[frame * channels]) * samples[frame * channels];
    const double rms = counted ? std::sqrt(sum / double(counted)) : 0;
    return rms > 0 ? 20 * std::log10(rms) : -std::numeric_limits<double>::infinity();
}

std::optional<double> number(std::string_view text)
{
    char* end = nullptr;
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool writeWAV(const std::string& path, const std::vector<float>& samples, uint32_t channels, uint32_t rate)
{
    std::ofstream file(path, std::ios::binary);
    auto put32 = [&](uint32_t value) { file.write(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&](uint16_t value) { file.write(reinterpret_cast<const char*>(&value), 2); };
    const auto bytes = uint32_t(samples.size() * sizeof(float));
    file.write("RIFF", 4);
    put32(36 + bytes);
    file.write("WAVEfmt ", 8);
    put32(16);
    put16(3); // IEEE float
    put16(uint16_t(channels));
    put32(rate);
    put32(rate * channels * 4);
    put16(uint16_t(channels * 4));
    put16(32);
    file.write("data", 4);
    put32(bytes);
    file.write(reinterpret_cast<const char*>(samples.data()), bytes);
    return bool(file);
}

int mix(const MixOptions& options)
{
    constexpr uint32_t kFrames = 512;
    constexpr uint32_t kChannels = 2;
    constexpr double kToneRate = 44100;
    constexpr double kOutputRate = 48000;
    auto buffer = TNAudioMixBuffer::create(kFrames, kChannels, kToneRate);
    auto tone = HDXBuffer::create(kChannels, kFrames, kToneRate, true);
    auto destination = HDXBuffer::create(kChannels, kFrames, kOutputRate, true);
    const double amplitude = std::pow(10.0, options.level / 20);
    const auto cycles = size_t(options.seconds * kOutputRate / kFrames);
    std::vector<float> output;
    output.reserve(cycles * kFrames * kChannels);
    uint64_t toneFrame = 0;
    for (size_t cycle = 0; cycle < cycles; ++cycle) {
        // The tap side keeps the ring a few buffers ahead of the runner.
        while (buffer->storedBytes() < int32_t(4 * kFrames * kChannels * sizeof(float))) {
            for (uint32_t f = 0; f < kFrames; ++f, ++toneFrame) {
                const auto value = float(amplitude * std::sin(2 * std::numbers::pi * options.tone * double(toneFrame) / kToneRate));
                tone->samples()[f * kChannels] = tone->samples()[f * kChannels + 1] = value;
            }
            buffer->write(*tone);
        }
        destination->mute();
        buffer->mix(*destination);
        output.insert(output.end(), destination->samples(), destination->samples() + destination->sampleCount());
    }
    if (!writeWAV(options.path, output, kChannels, uint32_t(kOutputRate))) {
        std::cerr << "tnaudio-taps: cannot write " << options.path << "\n";
        return 1;
    }
    // Past the converter's first buffer: the level of the left channel, and its frequency from its rising zero crossings.
    double sum = 0;
    size_t counted = 0;
    size_t crossings = 0;
    std::optional<size_t> first, last;
    for (size_t frame = kFrames; frame < output.size() / kChannels; ++frame) {
        const float value = output[frame * kChannels];
        sum += double(value) * value;
        ++counted;
        if (output[(frame - 1) * kChannels] < 0 && value >= 0) {
            if (!first)
                first = frame;
            else
                ++crossings;
            last = frame;
        }
    }
    const double rms = counted ? std::sqrt(sum / double(counted)) : 0;
    const double measured = rms > 0 ? 20 * std::log10(rms) : -std::numeric_limits<double>::infinity();
    const double expected = 20 * std::log10(amplitude / std::sqrt(2.0));
    const double frequency = crossings && first && last ? double(crossings) * kOutputRate / double(*last - *first) : 0;
    // Written as it is formatted: the path is as long as the caller's folders make it.
    std::cout << std::flush;
    std::printf("mixed %.2f s of a %.0f Hz tone at %.1f dB, written at 44100 Hz and mixed at 48000 Hz, into %s\n"
                "measured level %.1f dB RMS (a tone of that peak is %.1f dB RMS), frequency %.1f Hz\n",
        double(cycles * kFrames) / kOutputRate, options.tone, options.level, options.path.c_str(), measured, expected, frequency);
    return 0;
}

// The band of the 10-band equaliser nearest the tone.
int nearestBand(double frequency)
{
    const auto& centers = WL10BandEqualizerNode::kCenterFrequencies;
    int best = 0;
    for (int band = 1; band < WL10BandEqualizerNode::kBandCount; ++band) {
        if (std::abs(std::log2(centers[band] / frequency)) < std::abs(std::log2(centers[best] / frequency)))
            best = band;
    }
    return best;
}

int graph(const MixOptions& options)
{
    constexpr uint32_t kFrames = 512;
    constexpr uint32_t kChannels = 2;
    constexpr double kRate = 48000;
    const double amplitude = std::pow(10.0, options.level / 20);
    const auto cycles = size_t(options.seconds * kRate / kFrames);
    std::vector<float> recorded(cycles * kFrames * kChannels);
    for (size_t frame = 0; frame < cycles * kFrames; ++frame)
        recorded[frame * kChannels] = recorded[frame * kChannels + 1]
            = float(amplitude * std::sin(2 * std::numbers::pi * options.tone * double(frame) / kRate));

    auto equaliser = WLNode::createWithClassName("WL10BandEqualizerNode");
    const int band = nearestBand(options.tone);
    static_cast<WL10BandEqualizerNode&>(*equaliser).setGain(float(options.eq), band);
    auto node = std::make_shared<CPWireloomNode>(equaliser);
    const TNAudioTapEffect effect{node, true, nullptr, nullptr, nullptr};
    auto tapGraph = TNAudioTapGraph::create(HDXDispatchQueue::initWithName(std::string("tnaudio-taps graph")), kFrames, false);
    tapGraph->setChannels(kChannels);
    tapGraph->setRate(kRate);
    tapGraph->setModel(TNAudioTapModel(float(options.volume), false, {effect}, "tnaudio-taps", false, false));
    tapGraph->setMixBuffer(tapGraph->makeMixBuffer());
    tapGraph->graph()->start();

    auto buffer = HDXBuffer::create(kChannels, kFrames, kRate, true);
    std::vector<float> output;
    output.reserve(recorded.size());
    for (size_t cycle = 0; cycle < cycles; ++cycle) {
        buffer->copyFromInterleavedFloats(recorded.data() + cycle * kFrames * kChannels);
        tapGraph->process(*buffer);
        output.insert(output.end(), buffer->samples(), buffer->samples() + buffer->sampleCount());
    }
    tapGraph->graph()->stop();
    if (!writeWAV(options.path, output, kChannels, uint32_t(kRate))) {
        std::cerr << "tnaudio-taps: cannot write " << options.path << "\n";
        return 1;
    }
    // Past the first buffer, where the equaliser's filters settle.
    const double input = leftLevel(recorded, kChannels, kFrames);
    const double processed = leftLevel(output, kChannels, kFrames);
    std::cout << std::flush;
    std::printf("ran %.2f s of a %.0f Hz tone at %.1f dB through a tap graph (volume %.2f, equaliser %+.1f dB at %.0f Hz) into %s\n"
                "input level %.1f dB RMS, output level %.1f dB RMS, change %+.1f dB (%+.1f dB before peak limiting)\n",
        double(cycles * kFrames) / kRate, options.tone, options.level, options.volume, options.eq,
        WL10BandEqualizerNode::kCenterFrequencies[band], options.path.c_str(), input, processed, processed - input,
        20 * std::log10(std::max(options.volume, 1.0)) + options.eq);
    return 0;
}

int run(const std::vector<std::string_view>& arguments)
{
    if (arguments.empty())
        return refuse("no command given");
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (arguments[0] == "configs") {
        if (arguments.size() > 1)
            return refuse("configs takes no arguments");
        return configs();
    }
    if (arguments[0] != "mix" && arguments[0] != "graph")
        return refuse("unknown command \"" + std::string(arguments[0]) + "\"");
    const bool throughGraph = arguments[0] == "graph";
    if (arguments.size() < 2 || arguments[1].starts_with("--"))
        return refuse(std::string(arguments[0]) + " needs the WAV file to write");
    MixOptions options;
    options.path = std::string(arguments[1]);
    for (size_t i = 2; i < arguments.size(); i += 2) {
        const auto value = i + 1 < arguments.size() ? number(arguments[i + 1]) : std::nullopt;
        if (!value)
            return refuse(std::string(arguments[i]) + " needs a number");
        if (arguments[i] == "--seconds" && *value > 0 && *value <= 600)
            options.seconds = *value;
        else if (arguments[i] == "--tone" && *value > 0 && *value < 20000)
            options.tone = *value;
        else if (arguments[i] == "--level" && *value <= 0 && *value >= -120)
            options.level = *value;
        else if (throughGraph && arguments[i] == "--volume" && *value >= 0 && *value <= 16)
            options.volume = *value;
        else if (throughGraph && arguments[i] == "--eq" && std::abs(*value) <= WL10BandEqualizerNode::kMaxGain)
            options.eq = *value;
        else
            return refuse("unknown option or value out of range: " + std::string(arguments[i]));
    }
    return throughGraph ? graph(options) : mix(options);
}

} // namespace

int main(int argc, char** argv)
{
    const int status = run(std::vector<std::string_view>(argv + 1, argv + argc));
    std::cout.flush();
    return std::cout ? status : 1;
}
