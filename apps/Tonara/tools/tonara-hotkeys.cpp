// tonara-hotkeys: global shortcuts recorded into a defaults folder, read back as the application reads them at
// start, and tried on a person's own X11 desktop.
//
//     tonara-hotkeys record /tmp/d     # shortcuts for a source, a device and a Vedid Uvazod, into "hotkeys.v1"
//     tonara-hotkeys list /tmp/d       # each stored hot key: its identifier and key equivalent
//     tonara-hotkeys listen /tmp/d     # on an X11 desktop: each stored shortcut printed as it is pressed
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "HDXDeviceReference.h"
#include "HotKeyComboArchive.h"
#include "MWX11HotKeyRegistrar.h"
#include "ModelsList.h"
#include "TNAudioStandardDefaults.h"
#include "TNHotKeyManager.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "TNQuickConfig.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Source.h"
#include "platform/Observation/NotificationCenter.h"

namespace {

constexpr const char* kUsage
    = "usage: tonara-hotkeys record FOLDER | list FOLDER | listen FOLDER | --help\n"
      "  FOLDER is a defaults folder: the hot keys live in its com.velmora.Tonara.plist, a property list\n"
      "  record  records a shortcut for a source (⌥ ⌘ M), a device (⌃ ⌥ ↑) and a Vedid Uvazod (⇧ ⌘ 1), as the\n"
      "          recorder does, and writes them under \"hotkeys.v1\" (the Vedid Uvazod is kept in FOLDER/settings)\n"
      "  list    each hot key stored there, read as the application reads it at start (\"hotkeys.v1\", else the\n"
      "          older \"hotkeys\"): its identifier and its key equivalent\n"
      "  listen  on your own X11 desktop (DISPLAY set): registers each stored hot key system-wide and prints\n"
      "          \"fired\" and its identifier whenever you press its shortcut, in any window, until Control-C.\n"
      "          Try: tonara-hotkeys record /tmp/d && tonara-hotkeys listen /tmp/d, then press Option-Command-M\n"
      "          (Alt+Super+M on most keyboards). A shortcut another program holds is said and skipped.\n";

constexpr uint64_t kShift = 0x20000;
constexpr uint64_t kControl = 0x40000;
constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kCommand = 0x100000;

int usage(const std::string& problem)
{
    std::fprintf(stderr, "tonara-hotkeys: %s; try --help\n", problem.c_str());
    return 2;
}

void useFolder(const std::filesystem::path& folder)
{
    platform::defaults::UserDefaults::setDirectory(folder);
    TNPresetGroup::registerStorableClasses();
    ModelsList::registerStorableClass();
    TNPresetGroupList::setSettingsFolder(folder / "settings");
}

// As the recorder leaves a hot key: recording started, the combination typed, recording ended.
void record(const std::shared_ptr<TNHotkey>& hotkey, uint16_t keyCode, uint64_t modifiers)
{
    auto archived = archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(keyCode, modifiers));
    hotkey->setIsRecording(true);
    hotkey->setData({archived->bytes().begin(), archived->bytes().end()});
    hotkey->setIsRecording(false);
    std::printf("recorded %s %s\n", hotkey->uid().c_str(), hotkey->keyEquivalent().c_str());
}

int recordShortcuts()
{
    TNHotKeyManager& manager = *TNHotKeyManager::shared();
    (void)manager.load();
    record(manager.hotkey(TNHotkeyIdentifier::model("5E1F3B9A-27C4-4D8E-9A61-0F2B7C3D4E51", TNHotkeyType::toggleMute), false),
        0x2E, kOption | kCommand);
    const std::string speakers = HDXDeviceReference::initWithAttributes(
        platform::foundation::Dictionary{{std::string(HDXDeviceUIDKey), "BuiltInSpeakerDevice"}, {std::string(HDXDeviceNameKey), "Speakers"}})
                                     .string();
    record(manager.hotkey(TNHotkeyIdentifier::device(speakers, TNHotkeyType::volumeUp), false), 0x7E, kControl | kOption);
    auto config = TNQuickConfig::create();
    config->setName("Evening");
    TNPresetGroupList::quickConfigs()->addPresetAndSave(config);
    record(config->shortcut(), 0x12, kShift | kCommand);
    manager.save();
    std::printf("wrote %s\n", TNAudioStandardDefaults()->path().c_str());
    return 0;
}

int listShortcuts()
{
    TNHotKeyManager& manager = *TNHotKeyManager::shared();
    const std::string key = hotkeysDefaultsKey();
    for (const std::string& problem : manager.load())
        std::fprintf(stderr, "tonara-hotkeys: %s\n", problem.c_str());
    std::printf("read %s\n", key.c_str());
    for (const auto& [identifier, hotkey] : manager.hotkeys())
        std::printf("%s %s\n", identifier.uid().c_str(), hotkey->keyEquivalent().empty() ? "(none)" : hotkey->keyEquivalent().c_str());
    return 0;
}

int listen()
{
    if (std::optional<std::string> problem = MWInstallSystemHotKeyRegistrar())
        return usage(*problem);
    TNHotKeyManager& manager = *TNHotKeyManager::shared();
    for (const std::string& problem : manager.load())
        std::fprintf(stderr, "tonara-hotkeys: %s\n", problem.c_str());
    std::vector<std::shared_ptr<void>> observers;
    for (const auto& [identifier, hotkey] : manager.hotkeys()) {
        hotkey->action = [uid = identifier.uid()] { std::printf("fired %s\n", uid.c_str()); std::fflush(stdout); };
        hotkey->setActive(true);
        if (hotkey->systemHotKey().isRegistered())
            std::printf("listening %s %s\n", identifier.uid().c_str(), hotkey->keyEquivalent().c_str());
        else
            std::printf("skipped %s %s: the display would not give the shortcut\n", identifier.uid().c_str(),
                hotkey->keyEquivalent().c_str());
    }
    std::fflush(stdout);
    bool stop = false;
    auto interrupt = platform::dispatch::Source::createSignal(SIGINT, platform::dispatch::Queue::main(), [&] { stop = true; });
    auto terminate = platform::dispatch::Source::createSignal(SIGTERM, platform::dispatch::Queue::main(), [&] { stop = true; });
    auto& loop = platform::dispatch::RunLoop::main();
    while (!stop)
        (void)loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now() + std::chrono::seconds(1), true);
    interrupt->cancel();
    terminate->cancel();
    manager.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that Control-C reaches the listening loop as a source.
    if (argc == 3 && std::string(argv[1]) == "listen")
        platform::dispatch::blockSignalsForSources({SIGINT, SIGTERM});
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3)
        return usage("a command and a defaults folder are needed");
    const std::string command = argv[1];
    const std::filesystem::path folder = argv[2];
    if (!folder.is_absolute())
        return usage("the defaults folder must be an absolute path");
    useFolder(folder);
    if (command == "record")
        return recordShortcuts();
    if (command == "list")
        return listShortcuts();
    if (command == "listen")
        return listen();
    return usage("unknown command \"" + command + "\"");
}
