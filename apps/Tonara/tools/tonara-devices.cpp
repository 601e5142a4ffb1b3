// tonara-devices: the Audio Devices window's sidebar and selected device over simulated devices, and the bytes the
// audio system holds after choosing a multichannel output's stereo pair.
//
//     tonara-devices                       # the sidebar, line by line, and the selected device's state
//     tonara-devices --select NAME         # selects the row of that device first (its section opens)
//     tonara-devices --collapse SECTION    # closes a section first ("Input Devices", ...), as the user would
//     tonara-devices --stereo LEFT RIGHT   # plays stereo on those channels of "Octo Interface", then its layout and pair
//     tonara-devices --select Speakers --set selectedVolume 0.4 --set lockVolume true   # the panes' values after each step
//     tonara-devices --help
//
// Nothing of the user's own settings is read or written: the program keeps its settings in a scratch folder that
// it removes as it ends. TONARA_DEBUGGERS=Tonara also prints why a stereo pair was refused.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DeviceWindowSelection.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "TNQXDeviceRowModel.h"
#include "TNQXDeviceSectionModel.h"
#include "TNQXDevicesWindowModel.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace {

// Sets up a simulated audio system from this JSON, drives the Audio Devices window's model over it
// as the command line asks, and prints what the model and the audio system then hold. main parses
// the whole command line before it builds anything, then applies the collapses, the selections,
// the writes and the stereo pair in that order. The devices, the model and the panes' settings
// share one test world, which is run until idle after changes so that the printed state is
// settled. The print functions only read; main makes the changes and picks the exit status.
constexpr const char* kWorld = R"({
  "devices": [
    {"uid": "Mic", "name": "Microphone", "transport": "usb ", "input": {"streams": [{"channels": 1}]}},
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn",
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false, "pan": 0.5}},
    {"uid": "Octo", "name": "Octo Interface", "transport": "usb ", "sampleRates": [44100, 48000],
     "output": {"streams": [{"channels": 8}], "layout": [1, 2, 3, 4, 5, 6, 7, 8]}},
    {"uid": "Duo", "name": "Duo Interface", "transport": "usb ",
     "input": {"streams": [{"channels": 2}]}, "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

const char* kUsage = "usage: tonara-devices [--select NAME] [--collapse SECTION] [--set KEY VALUE]... [--stereo LEFT RIGHT]\n"
                     "  prints the Audio Devices window's sidebar over simulated devices and the selected device's state;\n"
                     "  --select NAME        selects the device shown as NAME first\n"
                     "  --collapse SECTION   closes the section titled SECTION first\n"
                     "  --set KEY VALUE      then writes a setting of the panes' device by the name the panes bind to\n"
                     "                       (selectedVolume 0.4, selectedLeftChannel 3, lockVolume true, selectedPane advanced, ...)\n"
                     "                       and prints the panes' settings after each write\n"
                     "  --stereo LEFT RIGHT  plays stereo on channels LEFT and RIGHT (from 1) of \"Octo Interface\", then prints\n"
                     "                       the preferred layout and stereo pair the audio system holds\n"
                     "  TONARA_DEBUGGERS=Tonara prints why a stereo pair was refused\n";

// The model gives one flat list in which headers and devices are siblings, so the indentation
// printed here is what sets a device under its section. The header test comes first because only
// headers have an open state and a height worth printing.
void printSidebar(const TNQXDevicesWindowModel& model)
{
    std::printf("sidebar\n");
    for (const auto& row : model.sidebarItems()) {
        if (row->isHeaderRow())
            std::printf("  %s%s (%s, %.0f high)\n", row->hasLeadingGap() ? "  " : "", row->title().c_str(),
                row->expanded() ? "open" : "closed", row->qxListItemHeight());
        else if (row->isPermissionsRow())
            std::printf("    [permissions needed]\n");
        else
            std::printf("    %s%s%s\n", row->name().c_str(), row->hidden() ? " (hidden)" : "", row->selected() ? "  <selected>" : "");
    }
}

void printSelection(const TNQXDevicesWindowModel& model)
{
    // The selected device and the device whose details are visible are asked for separately and
    // printed on separate lines, so a difference between them shows. Either may be null, hence the
    // guards.
    auto selected = model.selectedDevice();
    auto detail = model.visibleDetailDevice();
    std::printf("selected    %s\n", selected ? selected->displayName().c_str() : "none");
    std::printf("reference   %s\n", model.selectedDeviceID().c_str());
    if (selected)
        std::printf("pane        %s\n", std::string(rawValue(detailPaneToShow(*selected))).c_str());
    std::printf("details of  %s %s\n", detail ? detail->displayName().c_str() : "none", detail ? (detail->isInput() ? "(input)" : "(output)") : "");
    std::printf("label       %s\n", model.axDeviceDetailsLabel().c_str());
}

// Reads the properties from the HAL itself and not through the device object, so the output shows
// what was really stored. The layout is a fixed header followed by an array of channel
// descriptions.
void printStereoBytes(platform::coreaudio::HAL& hal, AudioObjectID device)
{
    const AudioObjectPropertyScope output = kAudioObjectPropertyScopeOutput;
    auto layout = hal.storedProperty(device, {kFourCC("srnd"), output, 0});
    // The size test also protects the subtraction below: the sizes are unsigned, so a layout
    // shorter than its header would wrap round to a huge count.
    if (!layout || layout->bytes.size() < kAudioChannelLayoutHeaderSize) {
        std::printf("layout      none\n");
    } else {
        // The header is three 32-bit fields: the tag, the bitmap and the number of descriptions.
        // It is copied out because a byte buffer should not be read through a pointer to a larger
        // type.
        UInt32 header[3];
        std::memcpy(header, layout->bytes.data(), sizeof header);
        std::printf("layout      tag %" PRIu32 ", bitmap 0x%" PRIx32 ", %" PRIu32 " descriptions\n", header[0], header[1], header[2]);
        // The count comes from the bytes present, not from header[2], so the loop cannot read past
        // the end even if the two disagree. With a 12-byte header and 20-byte descriptions, 172
        // bytes give (172 - 12) / 20 = 8.
        const size_t count = (layout->bytes.size() - kAudioChannelLayoutHeaderSize) / sizeof(AudioChannelDescription);
        for (size_t index = 0; index < count; ++index) {
            AudioChannelDescription description;
            std::memcpy(&description, layout->bytes.data() + kAudioChannelLayoutHeaderSize + index * sizeof description, sizeof description);
            std::printf("  channel %zu  label 0x%08" PRIx32 "  flags %" PRIu32 "  at (%g, %g, %g)\n", index + 1, description.mChannelLabel,
                description.mChannelFlags, description.mCoordinates[0], description.mCoordinates[1], description.mCoordinates[2]);
        }
        std::printf("  bytes");
        // A space goes before bytes 0, 4, 8 and so on, which groups the dump in 32-bit words. The
        // bytes stay in memory order, so on a little-endian machine the lowest byte of a number
        // comes first.
        for (size_t index = 0; index < layout->bytes.size(); ++index)
            std::printf("%s%02x", index % 4 ? "" : " ", layout->bytes[index]);
        std::printf("\n");
    }
    const std::vector<UInt32> pair = hal.uint32Array(device, {kFourCC("dch2"), output, 0});
    std::printf("stereo pair");
    for (UInt32 channel : pair)
        std::printf(" %" PRIu32, channel);
    std::printf("\n");
}

// What the panes show of their device, as the names they bind to read.
constexpr const char* kPaneKeys[] = {"selectedPane", "deviceHeaderTitle", "selectedVolume", "selectedMaxVolume", "selectedBalance",
    "selectedMuted", "selectedLeftChannel", "selectedRightChannel", "selectedOutputOnlyMenuValue", "selectedVolumeDisabled",
    "selectedMuteDisabled", "selectedMaxVolumeDisabled", "selectedBalanceDisabled", "selectedChannelsDisabled", "lockVolume",
    "lockBalance", "lockSampleRate", "lockSource", "lockMute", "lockSampleRateDisabled"};

// Tries each kind a pane setting can be printed as. A value of another kind, or no value, falls
// through to the dash.
std::string shown(const platform::observation::AnyValue& value)
{
    if (const bool* flag = value.get<bool>())
        return *flag ? "true" : "false";
    if (const float* number = value.get<float>()) {
        char text[32];
        // Three significant digits hide the rounding of a float: 0.4 is held as about 0.40000001
        // and still prints as 0.4.
        std::snprintf(text, sizeof text, "%.3g", double(*number));
        return text;
    }
    if (const std::string* text = value.get<std::string>())
        return *text;
    return "-";
}

void printSettings(const TNQXDevicesWindowModel& model)
{
    std::printf("settings\n");
    for (const char* key : kPaneKeys)
        std::printf("  %-28s %s\n", key, shown(model.valueForKey(key)).c_str());
}

// The value in the kind the key reads; none when the text is not of that kind or the key is unknown.
std::optional<platform::observation::AnyValue> valueFor(const TNQXDevicesWindowModel& model, const std::string& key, const std::string& text)
{
    // The kind is taken from what the key holds at this moment, so no table of keys and kinds has
    // to be kept. A key that now reads as none of the three kinds cannot be written.
    const platform::observation::AnyValue current = model.valueForKey(key);
    if (current.get<bool>()) {
        if (text != "true" && text != "false")
            return std::nullopt;
        return platform::observation::AnyValue(text == "true");
    }
    if (current.get<float>()) {
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        // strtod leaves `end` at the first character it could not use, so "0.4x" is refused. Empty
        // text needs its own test, since there `end` already points at the terminator and the
        // result would pass as 0.
        if (text.empty() || *end)
            return std::nullopt;
        return platform::observation::AnyValue(number);
    }
    if (current.get<std::string>())
        return platform::observation::AnyValue(text);
    return std::nullopt;
}

// Searches the section models and not the sidebar's visible rows, so the search does not depend on
// which rows the sidebar lists. When two rows share a name the first wins, in the order input,
// output, dual, AirPlay; null when none matches.
std::shared_ptr<TNQXDeviceRowModel> rowNamed(const TNQXDevicesWindowModel& model, const std::string& name)
{
    for (const auto& section : {model.inputSection(), model.outputSection(), model.dualSection(), model.airplaySection()}) {
        for (const auto& item : section->deviceItems()) {
            auto row = std::dynamic_pointer_cast<TNQXDeviceRowModel>(item);
            if (row && row->name() == name)
                return row;
        }
    }
    return nullptr;
}

bool parseChannel(const char* text, UInt32& channel)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Refuses empty text, trailing characters as in "3x", and numbers that would be cut short by
    // the conversion to 32 bits. `channel` is left untouched on failure.
    if (!*text || *end || value > UINT32_MAX)
        return false;
    channel = UInt32(value);
    return true;
}

} // namespace

// Returns 0 when all went well, 2 for a bad argument, name or value, and 1 when the simulated
// system cannot be made or the stereo pair is refused.
int main(int argc, char** argv)
{
    std::vector<std::string_view> selects, collapses;
    // Steps to carry out in command-line order: a key and its text, or the marker "--select" and a
    // device name.
    std::vector<std::pair<std::string, std::string>> writes;
    bool stereo = false;
    UInt32 left = 0, right = 0;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // With "--select Speakers --set lockVolume true --select Microphone", the first selection
        // goes to `selects` because no write has been seen yet, and the second joins `writes`
        // after the lockVolume step.
        if (argument == "--select" && index + 1 < argc && !writes.empty()) {
            // A device chosen between writes: the writes after it go to that device.
            writes.emplace_back("--select", argv[++index]);
        } else if ((argument == "--select" || argument == "--collapse") && index + 1 < argc) {
            (argument == "--select" ? selects : collapses).push_back(argv[++index]);
        } else if (argument == "--set" && index + 2 < argc) {
            writes.emplace_back(argv[index + 1], argv[index + 2]);
            index += 2;
        } else if (argument == "--stereo" && index + 2 < argc) {
            if (!parseChannel(argv[index + 1], left) || !parseChannel(argv[index + 2], right)) {
                std::fprintf(stderr, "tonara-devices: channels are whole numbers from 1: %s %s\n", argv[index + 1], argv[index + 2]);
                return 2;
            }
            stereo = true;
            index += 2;
        } else {
            std::fprintf(stderr, "tonara-devices: unknown or incomplete argument: %s\n%s", argv[index], kUsage);
            return 2;
        }
    }

    // Declared before the world and the HAL, and so destroyed after them: the scratch folder
    // outlasts whatever may still use it.
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    auto description = platform::coreaudio::AudioWorldReader::read(kWorld);
    if (!description) {
        std::fprintf(stderr, "tonara-devices: %s\n", description.error().message.c_str());
        return 1;
    }
    auto hal = platform::coreaudio::HAL::create(description.value());
    if (!hal) {
        std::fprintf(stderr, "tonara-devices: %s\n", hal.error().message.c_str());
        return 1;
    }
    // The simulated system has to be current before the shared device manager is first asked for,
    // so that the manager finds these devices.
    platform::coreaudio::HAL::setCurrent(hal.value());
    installDeviceSwizzles();
    auto manager = HDXDeviceManager::sharedDeviceManager();
    // Lets the manager's queued work finish before a device is looked up by its UID.
    world.runUntilIdle();
    const std::string speakers = "Speakers";
    // Done before the model is first asked for, so that it starts with a device already selected.
    DeviceWindowSelection::shared().setSelectedDevice(manager->deviceWithDeviceUID(&speakers, false));

    // Failures in the steps below are recorded and the run goes on, so the remaining steps still
    // print. A later failure overwrites an earlier one: a refused stereo pair turns a 2 into a 1.
    int status = 0;
    {
        // The block ends this function's own hold on the model and on the device looked up below
        // before the device manager is reset.
        auto model = TNQXDevicesWindowModel::shared();
        world.runUntilIdle();
        for (std::string_view title : collapses) {
            bool found = false;
            // Goes through all four sections without stopping at a match, so every section with
            // that title is closed.
            for (const auto& section : {model->inputSection(), model->outputSection(), model->dualSection(), model->airplaySection()}) {
                if (section->title() == title) {
                    section->setExpanded(false);
                    found = true;
                }
            }
            if (!found) {
                std::fprintf(stderr, "tonara-devices: no section titled %s\n", std::string(title).c_str());
                status = 2;
            }
        }
        // Runs after all the collapses, whichever option came first on the command line.
        for (std::string_view name : selects) {
            if (auto row = rowNamed(*model, std::string(name))) {
                model->select(*row);
            } else {
                std::fprintf(stderr, "tonara-devices: no device shown as %s\n", std::string(name).c_str());
                status = 2;
            }
        }
        world.runUntilIdle();
        printSidebar(*model);
        printSelection(*model);
        for (const auto& [key, text] : writes) {
            if (key == "--select") {
                if (auto row = rowNamed(*model, text)) {
                    model->select(*row);
                    world.runUntilIdle();
                    std::printf("select %s\n", text.c_str());
                } else {
                    std::fprintf(stderr, "tonara-devices: no device shown as %s\n", text.c_str());
                    status = 2;
                }
                continue;
            }
            // Worked out afresh for each step, because an earlier write or selection may have
            // changed what the key holds.
            const auto value = valueFor(*model, key, text);
            // Text of the wrong kind never reaches the model. A refusal by the model gives the
            // same message, and the loop moves on to the next step.
            if (!value || !model->setValueForKey(*value, key)) {
                std::fprintf(stderr, "tonara-devices: %s does not take %s\n", key.c_str(), text.c_str());
                status = 2;
                continue;
            }
            world.runUntilIdle();
            std::printf("set %s %s\n", key.c_str(), text.c_str());
            printSettings(*model);
        }

        if (stereo) {
            const std::string uid = "Octo";
            auto octo = manager->deviceWithDeviceUID(&uid, false);
            // A missing device counts as refused, the same as a pair the device does not accept.
            const bool written = octo && octo->setPreferredStereoChannels(left, right);
            std::printf("stereo %" PRIu32 " %" PRIu32 " on Octo Interface: %s\n", left, right, written ? "written" : "refused");
            // Printed after a refusal too, to show what the audio system holds in that case.
            printStereoBytes(*hal.value(), hal.value()->deviceForUID(uid));
            if (!written)
                status = 1;
        }
    }
    // Teardown goes from the top down: pending work is drained, the manager is reset, whatever
    // that queued is drained, and only then is the current HAL cleared, so that none of this work
    // runs without one.
    world.runUntilIdle();
    HDXDeviceManager::resetSharedDeviceManager();
    world.runUntilIdle();
    platform::coreaudio::HAL::setCurrent(nullptr);
    return status;
}
