// tonara-settings: the models and presets files of the settings folder, written by a first start and read back.
//
//     TONARA_SETTINGS_DIR=/tmp/s tonara-settings write     # what a first start writes
//     TONARA_SETTINGS_DIR=/tmp/s tonara-settings read      # the records of the models file
//     plistutil -f xml -i /tmp/s/Models.v2.plist           # the file itself
//     tonara-settings preferences                          # each preference as the application reads it
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MWErrorWindow.h"
#include "ModelsFiles.h"
#include "ModelsList.h"
#include "TNPresetGroupList.h"
#include "HDXDevice.h"
#include "SettingsPaneState.h"
#include "TNPreferences.h"
#include "TNQuickConfig.h"
#include "WindowMode.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"

using platform::foundation::Value;

namespace {

// Printed on stdout when help is asked for. A wrong command line gets just a one-line pointer to
// --help from usage(), so the text here has to carry the full list of commands that main()
// dispatches.
constexpr const char* kUsage
    = "usage: tonara-settings paths | write | read | preferences | save-config NAME | apply-config NAME | --help\n"
        "  paths  the settings folder and its files\n"
        "  write  a first start's models and presets files (TONARA_SETTINGS_DIR must name the folder;\n"
        "         the defaults written with them go to its \"defaults\" folder)\n"
        "  read   the source records of the models file, or why it cannot be used\n"
        "  preferences  each preference key of the application with the value it reads (TONARA_SETTINGS_DIR,\n"
        "         when set, names the folder whose \"defaults\" are read)\n"
        "  save-config NAME   a Vedid Uvazod of the arrangement, saved into the presets file\n"
        "  apply-config NAME  the saved Vedid Uvazod of that name applied, and the files written again\n";

// Hands back 2 so that main() can return the call directly. The message goes to stderr, which
// keeps stdout for a command's own results.
int usage(const std::string& problem)
{
    std::fprintf(stderr, "tonara-settings: %s; try --help\n", problem.c_str());
    return 2;
}

// Reports the paths without loading a models list, so it needs no scratch folder and writes
// nothing itself. The "read" row is the path that read() opens; it is asked for separately from
// the path the models are written to.
int paths()
{
    std::printf("folder  %s\nmodels  %s\npresets %s\nread    %s\n", TNPresetGroupList::settingsFolder().c_str(),
        modelsFileURL().c_str(), presetsFileURL().c_str(), modelsLoadURL().c_str());
    return 0;
}

// The models list of the scratch folder, loaded; none (said) when the folder is not named or the load failed.
std::shared_ptr<ModelsList> scratchModels()
{
    const char* folder = std::getenv("TONARA_SETTINGS_DIR");
    // An unset variable, an empty one and a relative path are all refused here, so a write command
    // goes no further unless a folder was named on purpose.
    if (!folder || *folder != '/') {
        std::fprintf(stderr, "tonara-settings: set TONARA_SETTINGS_DIR to an absolute scratch folder to write into\n");
        return nullptr;
    }
    // The defaults the models list writes beside its files (output groups, hot keys) stay in the scratch folder too.
    platform::defaults::UserDefaults::setDirectory(std::filesystem::path(folder) / "defaults");
    // The defaults directory has to be set before this first use of the shared list, or defaults
    // written while the list comes up would land outside the scratch folder.
    const std::shared_ptr<ModelsList>& models = ModelsList::shared();
    // There is no window to show these errors in, so they are copied to stderr. This happens
    // before the load check, so the reasons for a failed load appear above the line saying that
    // nothing was written.
    for (const auto& token : MWErrorWindow::shared()->tokens())
        std::fprintf(stderr, "tonara-settings: %s\n", token->error().message.c_str());
    // A list that did not load must not be stored, as that could replace good files with its
    // incomplete contents. The null return makes each caller stop with 2 before it reaches
    // store().
    if (!models->successfullyLoaded()) {
        std::fprintf(stderr, "tonara-settings: the models could not be loaded; nothing was written\n");
        return nullptr;
    }
    return models;
}

// Turns the outcome of a store into an exit status: 0 when stored, 1 after printing the reason.
// Callers test it as a condition, so a nonzero status is returned at once and the success line is
// not printed.
int stored(ModelsList& models)
{
    if (platform::Result<void> stored = models.store(false); !stored) {
        std::fprintf(stderr, "tonara-settings: %s\n", stored.error().message.c_str());
        return 1;
    }
    return 0;
}

// Makes the config on the loaded list, then stores the list. The success line waits for the store,
// and it prints the name and uid held by the config rather than the argument.
int saveConfig(const std::string& name)
{
    std::shared_ptr<ModelsList> models = scratchModels();
    if (!models)
        return 2;
    std::shared_ptr<TNQuickConfig> config = models->makeQuickConfig(name, false);
    if (int status = stored(*models))
        return status;
    std::printf("saved %s %s\n", config->name().c_str(), config->uid().c_str());
    return 0;
}

// Works in three steps: find the saved config, apply it to the loaded list, store the list. Status
// 2 means there was no usable list, 1 that one of the steps failed.
int applyConfig(const std::string& name)
{
    std::shared_ptr<ModelsList> models = scratchModels();
    if (!models)
        return 2;
    // The cast yields null both when no preset has the name and when the preset found is of
    // another type, so the two cases share one message.
    auto config = std::dynamic_pointer_cast<TNQuickConfig>(TNPresetGroupList::quickConfigs()->presetNamed(name, nullptr));
    if (!config) {
        std::fprintf(stderr, "tonara-settings: no Vedid Uvazod named %s in %s\n", name.c_str(), presetsFileURL().c_str());
        return 1;
    }
    // A failed apply returns before stored(), so this command does not go on to write a list whose
    // config was not applied.
    if (platform::Result<void> applied = models->applyQuickConfig(config, {}); !applied) {
        std::fprintf(stderr, "tonara-settings: %s\n", applied.error().message.c_str());
        return 1;
    }
    if (int status = stored(*models))
        return status;
    std::printf("applied %s %s\n", config->name().c_str(), config->uid().c_str());
    return 0;
}

// The overloads of this name let preferences() format each value by its type alone; a preference
// of a new type needs an overload of its own.
std::string shown(bool value)
{
    return value ? "true" : "false";
}

std::string shown(const std::vector<std::string>& texts)
{
    std::string line = "[";
    // A size above 1 means that something already follows the opening bracket, so a separator is
    // due. The texts a and b give ["a", "b"], and an empty list gives [].
    for (const std::string& text : texts)
        line += (line.size() > 1 ? ", \"" : "\"") + text + "\"";
    return line + "]";
}

// Device names are written without quotes, unlike the texts above. Each pointer is followed
// unchecked, so the list must hold no null device.
std::string shown(const UserDefaultDevices& devices)
{
    std::string line = "[";
    for (const std::shared_ptr<HDXDevice>& device : devices)
        line += (line.size() > 1 ? ", " : "") + device->displayName();
    return line + "]";
}

std::string shown(MenuIcon icon)
{
    // Shows the icon as it is stored, not as a label made up here. The result is dereferenced
    // directly, so the stored form of each icon has to be a string.
    return *StoredPreferenceForm<MenuIcon>::write(icon).string();
}

int preferences()
{
    // The folder is optional here, unlike in scratchModels(): without an absolute path the usual
    // defaults directory stays in force.
    if (const char* folder = std::getenv("TONARA_SETTINGS_DIR"); folder && *folder == '/')
        platform::defaults::UserDefaults::setDirectory(std::filesystem::path(folder) / "defaults");
    // The application's own suite, not this program's.
    platform::defaults::standardUserDefaultsHook().install("tonara-settings",
        [](const auto&) { return platform::defaults::UserDefaults::suite("Tonara"); });
    // The preferences are first touched after the directory and the suite hook are in place, so
    // their values come from the intended folder and suite.
    const TNPreferences& prefs = *TNPreferences::shared();
    // The rows print in this order. Where a preference object exposes its key, the key is taken
    // from it; for the rows read through plain accessors it is spelled out by hand, so renaming
    // one of those keys means changing it here too.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {prefs.systemExpanded.key(), shown(prefs.systemExpanded.get())},
        {prefs.applicationsExpanded.key(), shown(prefs.applicationsExpanded.get())},
        {prefs.excludedExpanded.key(), shown(prefs.excludedExpanded.get())},
        {prefs.hotkeySoundEffects.key(), shown(prefs.hotkeySoundEffects.get())},
        {prefs.favedFX.key(), shown(prefs.favedFX.get())},
        {prefs.selectedAppColor.key(), std::to_string(prefs.selectedAppColor.get())},
        {prefs.menuIcon.key(), shown(prefs.menuIcon.get())},
        {prefs.showQuickConfigsInMenuBar.key(), shown(prefs.showQuickConfigsInMenuBar.get())},
        {prefs.shortcutsExpanded.key(), shown(prefs.shortcutsExpanded.get())},
        {prefs.preferredInputDeviceSorting.key(), shown(prefs.preferredInputDeviceSorting.get())},
        {prefs.preferredOutputDeviceSorting.key(), shown(prefs.preferredOutputDeviceSorting.get())},
        {prefs.preferredSFXDeviceSorting.key(), shown(prefs.preferredSFXDeviceSorting.get())},
        {prefs.debugAudioUnits.key(), shown(prefs.debugAudioUnits.get())},
        {prefs.showFallbackCaptureMode.key(), shown(prefs.showFallbackCaptureMode.get())},
        {"inputDevicesExpanded", shown(prefs.inputDevicesExpanded())},
        {"outputDevicesExpanded", shown(prefs.outputDevicesExpanded())},
        {"dualDevicesExpanded", shown(prefs.dualDevicesExpanded())},
        {"airplayDevicesExpanded", shown(prefs.airplayDevicesExpanded())},
        {"airplayGroupsExpanded", shown(prefs.airplayGroupsExpanded())},
        {"priorityOutputs", shown(prefs.priorityOutputs())},
        {"priorityInputs", shown(prefs.priorityInputs())},
        {"prioritySFX", shown(prefs.prioritySFX())},
        {"airplayDevicesShowing", shown(prefs.airplayDevicesShowing())},
        {SettingsPaneState::kDefaultsKey, std::string(rawValue(prefs.settingPaneState()->selectedTab()))},
        {WindowMode::kExpandedDefaultsKey, shown(WindowMode::shared().windowExpanded())},
    };
    std::printf("%s\n", platform::defaults::standardUserDefaults()->path().c_str());
    // Keys are padded to 30 characters; a longer one is not cut but pushes its value to the right.
    for (const auto& [key, value] : rows)
        std::printf("  %-30s %s\n", key.c_str(), value.c_str());
    return 0;
}

int write()
{
    std::shared_ptr<ModelsList> models = scratchModels();
    if (!models)
        return 2;
    if (platform::Result<void> stored = models->store(false); !stored) {
        std::fprintf(stderr, "tonara-settings: %s\n", stored.error().message.c_str());
        return 1;
    }
    std::printf("wrote %s\nwrote %s\n", modelsFileURL().c_str(), presetsFileURL().c_str());
    return 0;
}

// Only reads, so it does not go through scratchModels() and does not insist on
// TONARA_SETTINGS_DIR. A missing file and a file without records both count as success; a file
// that cannot be used gives 1.
int read()
{
    const std::filesystem::path path = modelsLoadURL();
    ModelsFileRead file = readModelsFile(path);
    if (file.missing) {
        std::printf("%s: no such file (a first start)\n", path.c_str());
        return 0;
    }
    if (file.error) {
        std::fprintf(stderr, "tonara-settings: %s\n", file.error->message.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    const Value* records = file.root.find("models");
    // A "models" entry that is not an array is treated like an absent one.
    if (!records || !records->array()) {
        std::printf("  no source records (the default set-up)\n");
        return 0;
    }
    for (const Value& record : *records->array()) {
        const Value* type = record.find("type");
        const Value* uuid = record.find("uuid");
        // A question mark stands in for a field that is absent or not a string, so a damaged
        // record still gets its line.
        std::printf("  %s %s\n", type && type->string() ? type->string()->c_str() : "?",
            uuid && uuid->string() ? uuid->string()->c_str() : "?");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage("no command given");
    const std::string command = argv[1];
    if (argc == 2 && (command == "--help" || command == "-h")) {
        std::fputs(kUsage, stdout);
        // Output to stdout may sit in a buffer until flushed, so a full disk or closed pipe may
        // show up only here; it is then reported as status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // These two commands take one word more than the rest, so their count is checked before the
    // general test below. "save-config" alone has argc 2 and is told that it takes one NAME.
    const bool named = command == "save-config" || command == "apply-config";
    if (named && argc != 3)
        return usage(command + " takes one NAME");
    if (command == "save-config")
        return saveConfig(argv[2]);
    if (command == "apply-config")
        return applyConfig(argv[2]);
    // Past this point a command stands alone. "read x" has argc 3 and is refused with x named;
    // since argc is at least 2 here, argv[2] exists whenever the test holds.
    if (argc != 2)
        return usage("unknown argument \"" + std::string(argv[2]) + "\" for " + command);
    if (command == "paths")
        return paths();
    if (command == "write")
        return write();
    if (command == "read")
        return read();
    if (command == "preferences")
        return preferences();
    return usage("unknown command \"" + command + "\"");
}
