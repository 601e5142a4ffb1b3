// tonara-hpeq-profiles: the shipped headphone profiles installed into a scratch settings folder, listed as the
// profile browser orders them, and one headphone chosen in a browser visit and kept as a headphone EQ preset.
//
//     d=$(mktemp -d); TONARA_SETTINGS_DIR=$d tonara-hpeq-profiles list
//     TONARA_SETTINGS_DIR=$d tonara-hpeq-profiles choose "Velmora Lab" "Studio 2024" "Aurel HD 580"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CPAutoEQNode.h"
#include "MWErrorWindow.h"
#include "TNEffectKinds.h"
#include "TNHeadphoneEQCatalogue.h"
#include "TNHeadphoneEQModel.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "VLAUDescriptor.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/Foundation/JSON.h"

namespace fs = std::filesystem;
using platform::foundation::Value;

namespace {

constexpr const char* kUsage = "usage: tonara-hpeq-profiles list | choose PROVIDER VERSION HEADPHONE | --help\n"
                               "  list    the shipped profiles, installed into $TONARA_SETTINGS_DIR, as the browser orders them\n"
                               "  choose  a browser visit that previews that headphone and keeps it: the preset record printed\n";

int fail(const std::string& problem)
{
    std::fprintf(stderr, "tonara-hpeq-profiles: %s\n", problem.c_str());
    return 2;
}

// The shipped catalogue copied below the settings folder, where the browser reads profiles.
bool installShippedProfiles()
{
    std::error_code error;
    fs::create_directories(TNPresetGroupList::settingsFolder(), error);
    fs::copy(fs::path(TONARA_APP_BUNDLE_DIR) / "Contents/Resources/hpeq_profiles", TNPresetGroupList::settingsFolder() / "hpeq_profiles",
        fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return !error;
}

std::optional<Value> installedCatalogue()
{
    std::optional<Value> listed;
    CPAutoEQNode::retrieveProfilesFromDirectory(TNPresetGroupList::settingsFolder(),
        [&listed](std::optional<Value> catalogue, std::optional<platform::Error>) { listed = std::move(catalogue); });
    return listed;
}

int list()
{
    std::optional<Value> catalogue = installedCatalogue();
    if (!catalogue || !isHPEQCatalogue(*catalogue))
        return fail("no headphone profiles found");
    std::vector<HPEQProvider> providers = HPEQProvider::providers(*catalogue->dictionary());
    HPEQProvider::sortForBrowsing(providers);
    for (const HPEQProvider& provider : providers) {
        std::printf("%s\n", provider.name.c_str());
        for (const HPEQVersion& version : provider.versions) {
            std::printf("  %s\n", version.name.c_str());
            for (const auto& profile : version.headphoneModels)
                std::printf("    %s (%s)\n", profile->name().c_str(), profile->url().c_str());
        }
    }
    return 0;
}

int choose(const std::string& provider, const std::string& version, const std::string& headphone)
{
    platform::audiotoolbox::ComponentRegistry::setCurrent(
        platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
    VLAUDescriptor::setEnableFarunitHosting(false);
    TNEffectModel::registerStorableClasses();
    TNPresetGroup::registerStorableClasses();
    TNPreset::registerStorableClasses();
    auto effect = std::dynamic_pointer_cast<TNHeadphoneEQModel>(TNEffectModel::makeEffect(TNEffectDescriptor(kHeadphoneEQNodeUID)));
    if (!effect)
        return fail("no headphone EQ effect");
    effect->setupObservers();
    auto browser = effect->browserModel();
    browser->setCatalogueReader([](HPEQCatalogueCompletion done) {
        std::optional<Value> catalogue = installedCatalogue();
        done(catalogue ? platform::Result<Value>(*catalogue) : platform::Result<Value>(platform::Error {"tonara", 1, "unlisted"}));
    });
    effect->openProfileBrowser();
    std::shared_ptr<TNQXHPEQBrowserRowModel> chosen;
    for (const auto& providerRow : browser->source() ? browser->source()->providerRows() : decltype(browser->source()->providerRows()) {})
        for (const auto& versionRow : providerRow->childRows())
            for (const auto& row : versionRow->childRows())
                if (providerRow->title() == provider && versionRow->title() == version && row->title() == headphone)
                    chosen = row;
    if (!chosen)
        return fail("no headphone \"" + headphone + "\" in " + provider + " / " + version);
    browser->select(chosen->profile());
    if (browser->footer()->commitDisabled()) {
        for (const auto& token : MWErrorWindow::shared()->tokens())
            std::fprintf(stderr, "tonara-hpeq-profiles: %s\n", token->error().message.c_str());
        return fail("the profile could not be applied");
    }
    browser->commit();
    const Value keptGroup(effect->presetGroup()->plist({}));
    for (const Value& group : TNPresetGroupList::presetsFileRecords()) {
        if (group == keptGroup) {
            auto text = platform::foundation::JSON::write(group);
            std::printf("%s\n", text ? text->c_str() : "(unprintable)");
            return 0;
        }
    }
    return fail("the kept preset is not in the presets file's records");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const char* folder = std::getenv("TONARA_SETTINGS_DIR");
    if (!folder || *folder != '/')
        return fail("TONARA_SETTINGS_DIR must name a scratch folder");
    if (!installShippedProfiles())
        return fail("the shipped profiles could not be installed");
    if (command == "list" && argc == 2)
        return list();
    if (command == "choose" && argc == 5)
        return choose(argv[2], argv[3], argv[4]);
    std::fputs(kUsage, stderr);
    return 2;
}
