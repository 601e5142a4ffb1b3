// tonara-preferred-order: the Preferred Device Order sheet's model over simulated devices: the rows of the output
// pane as they are spoken with each device's stored number, a new order dragged into place, a device forgotten,
// and, with --settings, the defaults kept for the next run to read back.
//
//     tonara-preferred-order --settings DIR --order Studio,Speakers,Headphones   # drags the rows into that order
//     tonara-preferred-order --settings DIR                                      # the order and numbers kept
//     tonara-preferred-order --forget Headphones                                 # unplugged, selected, forgotten
//     tonara-preferred-order --help
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDeviceManager.h"
#include "MWVoiceOver.h"
#include "PreferredDeviceOrderStore.h"
#include "QXSelection.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceList.h"
#include "SystemDefaultChanges.h"
#include "TNQXPriorityDeviceModel.h"
#include "TNQXPriorityDeviceRowModel.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace {

// The three output devices have equal uid and name, and --forget counts on that: it looks the
// device up by uid and its row by name, both from the same argument. The input device differs in
// the two ("Mic" and "Microphone"), so `--forget Mic` finds no row of that name and ends with exit
// code 1. Keep the pairs equal when adding an output here.
constexpr const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Studio", "name": "Studio", "transport": "usb ", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Mic", "name": "Microphone", "transport": "bltn", "input": {"streams": [{"channels": 1}]}}
  ],
  "defaults": {"input": "Mic", "output": "Speakers", "soundEffects": "Speakers"}
})";

const char* kUsage = "usage: tonara-preferred-order [--settings DIR] [--sorting on|off] [--order NAME,NAME,...] [--forget NAME]\n"
                     "  prints the output pane of the Preferred Device Order sheet over simulated devices: each row as it is\n"
                     "  spoken and the device's stored number, then what was announced;\n"
                     "  --settings DIR   keeps the defaults and the devices' numbers in DIR (made when missing), so that a\n"
                     "                   second run reads them back; without it they live in a scratch folder removed at the end\n"
                     "  --sorting on|off sets the pane's switch, as a click on it does\n"
                     "  --order NAMES    drags each named row, in turn, to its place in that order, as a person would\n"
                     "  --forget NAME    unplugs the device, selects its row and forgets it, as the Delete key does\n";

// Splits at commas and drops empty pieces: "Studio,,Speakers," gives Studio and Speakers. Spaces
// are kept, so "Studio, Speakers" yields " Speakers", which matches no row. Text without a single
// name gives an empty list, which main treats as if --order had not been given.
std::vector<std::string> splitNames(std::string_view text)
{
    std::vector<std::string> names;
    std::stringstream stream {std::string(text)};
    for (std::string name; std::getline(stream, name, ',');) {
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

// Searches the rows the model has at the moment of the call, by exact name. The first match wins,
// and null means no such row, which both callers must check before going on.
std::shared_ptr<TNQXPriorityDeviceRowModel> rowNamed(const TNQXPriorityDeviceModel& model, const std::string& name)
{
    for (const auto& row : model.deviceItems()) {
        if (row->name() == name)
            return row;
    }
    return nullptr;
}

void printRows(const TNQXPriorityDeviceModel& model)
{
    std::printf("%s (switch %s)\n", model.listTitle().c_str(), model.switchValue().c_str());
    for (const auto& row : model.deviceItems()) {
        const std::shared_ptr<HDXDevice> device = row->device();
        // A row may have no device behind it; it is then listed with the number -1 instead of
        // being dereferenced.
        std::printf("  %s; number %g\n", row->title().c_str(), device ? sortPriority(*device) : -1.0);
    }
    if (model.deviceItems().empty())
        std::printf("  %s\n", model.emptyStateText().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<std::filesystem::path> kept;
    std::optional<bool> sorting;
    std::vector<std::string> order;
    std::optional<std::string> forget;
    // Options may come in whatever order; they are collected first and applied later in a fixed
    // sequence: switch, drags, forgetting. An option given twice keeps its last value. --help ends
    // the run as soon as it is reached, before a folder or a device exists.
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option that needs a value but stands last fails its own test and falls through to the
        // error branch.
        const bool hasValue = index + 1 < argc;
        if (argument == "--settings" && hasValue) {
            kept = std::filesystem::path(argv[++index]);
        } else if (argument == "--sorting" && hasValue && (std::string_view(argv[index + 1]) == "on" || std::string_view(argv[index + 1]) == "off")) {
            // The condition looks at the next argument without stepping onto it. With `--sorting
            // maybe` the index still stands on --sorting when the error branch prints it; the step
            // is taken here, once the value is known to be on or off.
            sorting = std::string_view(argv[++index]) == "on";
        } else if (argument == "--order" && hasValue) {
            order = splitNames(argv[++index]);
        } else if (argument == "--forget" && hasValue) {
            forget = argv[++index];
        } else {
            std::fprintf(stderr, "tonara-preferred-order: unknown or incomplete argument: %s\n%s", argv[index], kUsage);
            return 2;
        }
    }

    // Lives in main's own scope so that the folder lasts for the whole run. Being declared ahead
    // of the world, it is also destroyed after it.
    std::optional<platform::defaults::testing::ScratchDirectory> scratch;
    if (kept) {
        std::error_code made;
        // The overload with an error code reports failure without throwing. A folder that exists
        // already is no error, which is what lets a second run reuse DIR.
        std::filesystem::create_directories(*kept, made);
        if (made) {
            std::fprintf(stderr, "tonara-preferred-order: %s: %s\n", kept->c_str(), made.message().c_str());
            return 1;
        }
        // Set before the manager and the sheet's model are first asked for, so that what they read
        // from the defaults comes from DIR.
        platform::defaults::UserDefaults::setDirectory(*kept);
    } else {
        scratch.emplace();
    }
    platform::testing::World world;
    auto description = platform::coreaudio::AudioWorldReader::read(kWorld);
    // A description that cannot be read hands its error on to this result, so the one check below
    // covers both failures and value() is not called on a failed read.
    auto hal = description ? platform::coreaudio::HAL::create(description.value()) : platform::Result<std::shared_ptr<platform::coreaudio::HAL>>(description.error());
    if (!hal) {
        std::fprintf(stderr, "tonara-preferred-order: %s\n", hal.error().message.c_str());
        return 1;
    }
    // The simulated hardware is made current and the keys are registered before the shared manager
    // is first asked for, so the manager starts with both in place.
    platform::coreaudio::HAL::setCurrent(hal.value());
    installDeviceSwizzles();
    RLYRegisterConnectionStateKeys();
    RLYRegisterDeviceKeys();
    TNAudioRegisterStandInDeviceKeys();
    TNAudioRegisterDeviceManagerKeys();
    auto manager = HDXDeviceManager::sharedDeviceManager();
    // Lets the work queued by the manager's start finish before its connected devices are read
    // below.
    world.runUntilIdle();
    // The devices seen connected, as the preferred order's tracking hands them over at start.
    updateKnownDevices(manager->connectedDevices(), {});
    MWSetVoiceOverActive(true);

    const std::shared_ptr<TNQXPriorityDeviceModel>& model = TNQXPriorityDeviceModel::shared();
    // The pane is chosen before the sync, so the first listing already shows the outputs.
    model->choosePane(PriorityDeviceSheetPane::output);
    model->sync();
    std::printf("opened\n");
    printRows(*model);

    // Tests whether the switch was given, not its value: `--sorting off` enters here too and
    // passes false.
    if (sorting) {
        model->setSortingEnabled(*sorting);
        world.advance(std::chrono::milliseconds(100));
    }
    // The index in the list is the place asked for: with Studio,Speakers,Headphones the drops go
    // to 0, 1 and 2. Going from the top down means a later drop lands below the rows already
    // placed. The row is looked up anew for each name, since the drop before it may have changed
    // the list. An unknown name stops the run at that point, after the earlier drops were made.
    for (size_t place = 0; place < order.size(); ++place) {
        auto row = rowNamed(*model, order[place]);
        if (!row) {
            std::fprintf(stderr, "tonara-preferred-order: no row named %s\n", order[place].c_str());
            return 1;
        }
        model->qxMoveForDrop({row}, nullptr, long(place), std::nullopt);
    }
    if (forget) {
        // Device and row are both fetched while the device is still plugged in; the row held here
        // supplies the uid for the selection after the removal.
        std::shared_ptr<HDXDevice> device = manager->deviceWithDeviceUID(&*forget, false);
        auto row = rowNamed(*model, *forget);
        if (!device || !row) {
            std::fprintf(stderr, "tonara-preferred-order: no device named %s\n", forget->c_str());
            return 1;
        }
        (void)hal.value()->removeDevice(hal.value()->deviceForUID(*forget));
        // The removal has to be dealt with before the row is forgotten, so that the model is asked
        // about a device that is gone.
        world.runUntilIdle();
        // Cleared first, because forgetSelected() takes no row and works on the selection:
        // whatever was left selected would be part of it.
        model->selection()->clear();
        model->selection()->addUID(row->uid());
        std::printf("forgot %s: %s\n", forget->c_str(), model->forgetSelected() ? "yes" : "no");
    }
    // A run that changes nothing prints the "opened" listing alone, which is how a second run
    // shows what DIR kept. After a change, virtual time moves on by 200 ms and the model is synced
    // again before the second listing.
    if (sorting || !order.empty() || forget) {
        world.advance(std::chrono::milliseconds(200));
        model->sync();
        std::printf("now\n");
        printRows(*model);
    }
    // Goes through the notices posted in the run, in their order, and skips those that are not
    // announcements, as these need not carry the text read below.
    for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
        if (posted.name == platform::appkit::kAccessibilityAnnouncementRequestedNotification)
            std::printf("announced: %s\n", std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)).c_str());
    }
    MWSetVoiceOverActive(false);
    world.runUntilIdle();
    if (kept)
        platform::defaults::UserDefaults::setDirectory(std::nullopt);
    return 0;
}
