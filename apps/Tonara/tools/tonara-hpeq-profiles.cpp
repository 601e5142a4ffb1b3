// tonara-hpeq-profiles: the shipped headphone profiles installed into a scratch settings folder, listed as the
// profile browser orders them, and one headphone chosen in a browser visit and kept as a headphone EQ preset.
//
//     d=$(mktemp -d); TONARA_SETTINGS_DIR=$d tonara-hpeq-profiles list
//     TONARA_SETTINGS_DIR=$d tonara-hpeq-profiles choose "Velmora Lab" "Studio 2024" "Aurel HD 580"
//     TONARA_SETTINGS_DIR=$d tonara-hpeq-profiles picture $d/pictures [--x11]   # hpeq-browser.png
#include <chrono>
#include <cstdio>
#include <thread>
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

#include "ApplicationDrawing.h"
#include "PictureLooks.h"
#include "QXBuilderRenderer.h"
#include "QXMarkupNode.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "QXView.h"
#include "TNQXHPEQBrowserMarkup.h"
#include "TNQXWindow.h"
#include "X11WindowShowing.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/System/WindowServerScene.h"

namespace fs = std::filesystem;
using platform::foundation::Value;

namespace {

// Printed on stdout with status 0 for --help, and on stderr with status 2 when the command or its
// argument count matches nothing in main.
constexpr const char* kUsage = "usage: tonara-hpeq-profiles list | choose PROVIDER VERSION HEADPHONE | picture FOLDER [--x11 [--close-after SECONDS]] | --help\n"
                               "  list     the shipped profiles, installed into $TONARA_SETTINGS_DIR, as the browser orders them\n"
                               "  choose   a browser visit that previews that headphone and keeps it: the preset record printed\n"
                               "  picture  the browser with the first provider open and a headphone chosen, as FOLDER/hpeq-browser.png;\n"
                               "           with --x11 also in an X11 window on $DISPLAY until it is closed (or SECONDS have passed)\n";

// Returns the exit status, so a caller can report and leave in one step with "return fail(...)".
// Problems told this way end the tool with 2; the 1 that picture can return means that no PNG was
// written.
int fail(const std::string& problem)
{
    std::fprintf(stderr, "tonara-hpeq-profiles: %s\n", problem.c_str());
    return 2;
}

// The shipped catalogue copied below the settings folder, where the browser reads profiles.
bool installShippedProfiles()
{
    // Both calls report into this one variable, so what is returned is the outcome of the copy.
    // The folder is made first because a recursive copy creates its own target directory but not
    // that directory's missing parents.
    std::error_code error;
    fs::create_directories(TNPresetGroupList::settingsFolder(), error);
    // overwrite_existing lets the tool run again on the same scratch folder; without it, the first
    // file already there would be an error. Files in the folder that the bundle does not have are
    // left as they are.
    fs::copy(fs::path(TONARA_APP_BUNDLE_DIR) / "Contents/Resources/hpeq_profiles", TNPresetGroupList::settingsFolder() / "hpeq_profiles",
        fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return !error;
}

// Empty when the reader hands over no catalogue; the reader's own error is dropped, so callers
// word the failure themselves.
std::optional<Value> installedCatalogue()
{
    std::optional<Value> listed;
    // The callback fills a local variable by reference and the function returns straight after the
    // call, so this relies on the reader calling back before it returns.
    CPAutoEQNode::retrieveProfilesFromDirectory(TNPresetGroupList::settingsFolder(),
        [&listed](std::optional<Value> catalogue, std::optional<platform::Error>) { listed = std::move(catalogue); });
    return listed;
}

// Prints the hierarchy by indentation: a provider at the margin, its versions two spaces in, their
// headphones four spaces in with the profile's URL in brackets.
int list()
{
    std::optional<Value> catalogue = installedCatalogue();
    // The shape is checked before the dictionary is dereferenced for the providers below.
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

// A headphone EQ whose browser's visit has read the installed catalogue.
std::shared_ptr<TNHeadphoneEQModel> browsingEffect()
{
    // The registry offers the built-in units with LV2 plugins turned off, so plugins installed on
    // the machine play no part in the effect made below. It is set before the effect is created.
    platform::audiotoolbox::ComponentRegistry::setCurrent(
        platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
    VLAUDescriptor::setEnableFarunitHosting(false);
    TNEffectModel::registerStorableClasses();
    TNPresetGroup::registerStorableClasses();
    TNPreset::registerStorableClasses();
    // makeEffect gives a general effect model. The cast yields null both when no effect was made
    // and when it is of another class, so one test covers the two cases.
    auto effect = std::dynamic_pointer_cast<TNHeadphoneEQModel>(TNEffectModel::makeEffect(TNEffectDescriptor(kHeadphoneEQNodeUID)));
    if (!effect)
        return nullptr;
    effect->setupObservers();
    // The reader has to be in place before openProfileBrowser, so that the visit reads the
    // installed scratch copy. It calls done before returning, and turns a missing catalogue into
    // an error, as a Result needs one or the other.
    effect->browserModel()->setCatalogueReader([](HPEQCatalogueCompletion done) {
        std::optional<Value> catalogue = installedCatalogue();
        done(catalogue ? platform::Result<Value>(*catalogue) : platform::Result<Value>(platform::Error {"tonara", 1, "unlisted"}));
    });
    effect->openProfileBrowser();
    return effect;
}

// Each pass has a deadline of now and returns after one handled source, so the loop never waits
// for future work. Something queued by a handled source is picked up by a later pass, and the
// first pass that handles nothing ends the loop.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

// Draws the browser off screen, or also shows it when x11 is set; closeAfter matters in that
// second case alone. Returns 2 when the setup fails, 1 when the picture cannot be written and 0
// otherwise.
int picture(const fs::path& folder, bool x11, std::optional<double> closeAfter)
{
    // A fixed screen of 1440 × 900 points at scale 2, in place before any window is created. The
    // text is a constant, which is why value() is taken without a test.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1, "backingScaleFactor": 2}]})");
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    std::shared_ptr<platform::appkit::X11Display> display;
    if (x11) {
        auto opened = platform::appkit::X11Display::open("");
        if (!opened)
            return fail(opened.error().message);
        display = *opened;
    }
    platform::dispatch::Queue::main();
    auto effect = browsingEffect();
    if (!effect)
        return fail("no headphone EQ effect");
    tools::installApplicationDrawing();
    auto browser = effect->browserModel();
    // A browser without a source and a source without rows both end up as null here. The next test
    // then makes sure that the provider has a version and that version a headphone, because
    // front() on an empty list is undefined.
    auto first = browser->source() && !browser->source()->providerRows().empty() ? browser->source()->providerRows().front() : nullptr;
    if (!first || first->childRows().empty() || first->childRows().front()->childRows().empty())
        return fail("no headphone profiles found");
    // Provider and version are both opened so that the headphone selected below them has a visible
    // row.
    first->setExpanded(true);
    first->childRows().front()->setExpanded(true);
    browser->scope()->selection()->selectOnlyUID(first->childRows().front()->childRows().front()->uid());

    constexpr CGSize kSize {410, 380};
    TNQXWindow::registerWindowClass();
    auto window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, kSize.width, kSize.height));
    window->setContentSize(kSize);
    window->setTitle("Select Headphone EQ Profile");
    // The browser's markup is wrapped in a host of fixed size, compiled to a plain value and built
    // from that. A failed build and a root that is no QXView both leave view null.
    const QXMarkupNode host = QXMarkupNode::frameHost(kSize.width, kSize.height, false, {hpeqBrowserMarkup()});
    auto made = QXBuilderRenderer::viewFromMarkup(Value(host.compileInfo()));
    auto view = made ? std::dynamic_pointer_cast<QXView>(made.value()) : nullptr;
    if (!view)
        return fail("the browser's markup does not build");
    vlAttachViewsToModel(*view, browser);
    view->setFrame(CGRectMake(0, 0, kSize.width, kSize.height));
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    // What attaching and showing have queued runs before the layout, so the layout sees its
    // results.
    runMainQueue();
    view->vlLayoutFlexNow();
    // Not looked at here: a folder that cannot be made shows up when writePNG fails, which gives
    // status 1.
    std::error_code madeFolder;
    fs::create_directories(folder, madeFolder);
    const auto write = [&] {
        // Thirty passes with a pause of 10 ms give at least 300 ms in which work that arrives late
        // can run, be laid out and be drawn before the picture is taken.
        for (int pass = 0; pass < 30; ++pass) {
            runMainQueue();
            view->vlLayoutFlexNow();
            tools::displayMarkedLayers(*view);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const CGRect frame = window->frame();
        // Pixels are twice the frame's points, matching the context's scale of 2. The size comes
        // from the window's frame, not from kSize; a frame of 410 × 380 would give 820 × 760.
        auto bitmap = platform::graphics::Bitmap::create(int(frame.size.width) * 2, int(frame.size.height) * 2);
        if (!bitmap)
            return false;
        platform::graphics::CairoDrawingContext context(*bitmap, 2);
        platform::appkit::drawWindow(*window, context, frame);
        const fs::path path = folder / "hpeq-browser.png";
        if (!bitmap->writePNG(path))
            return false;
        std::printf("picture %s %d × %d\n", path.filename().c_str(), bitmap->width(), bitmap->height());
        return true;
    };
    // display is set only with --x11. Without it the same lambda is called directly and its bool
    // becomes the exit status.
    const int status = display ? tools::showUntilClosed(*display, *window, closeAfter, "tonara-hpeq-profiles", write) : (write() ? 0 : 1);
    window->close();
    // Ends the visit without keeping the selected headphone, where choose commits instead.
    browser->cancel();
    return status;
}

// The three names are compared whole with the rows' titles, so a part of a name or another case
// finds nothing. The search does not stop at a hit: of several equal rows the last is taken.
int choose(const std::string& provider, const std::string& version, const std::string& headphone)
{
    auto effect = browsingEffect();
    if (!effect)
        return fail("no headphone EQ effect");
    auto browser = effect->browserModel();
    std::shared_ptr<TNQXHPEQBrowserRowModel> chosen;
    // Without a source the loop runs over an empty list, and the search ends in the "no headphone"
    // message.
    for (const auto& providerRow : browser->source() ? browser->source()->providerRows() : decltype(browser->source()->providerRows()) {})
        for (const auto& versionRow : providerRow->childRows())
            for (const auto& row : versionRow->childRows())
                if (providerRow->title() == provider && versionRow->title() == version && row->title() == headphone)
                    chosen = row;
    if (!chosen)
        return fail("no headphone \"" + headphone + "\" in " + provider + " / " + version);
    browser->select(chosen->profile());
    // After a selection, the footer's disabled commit is the sign that the profile did not apply.
    // The messages held by the error window are printed first, as they carry the reason.
    if (browser->footer()->commitDisabled()) {
        for (const auto& token : MWErrorWindow::shared()->tokens())
            std::fprintf(stderr, "tonara-hpeq-profiles: %s\n", token->error().message.c_str());
        return fail("the profile could not be applied");
    }
    browser->commit();
    // The kept preset is looked up by comparing whole plists, so success means that the records
    // hold exactly what the effect now has, not merely a preset of that name.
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

// Checks the settings folder, installs the profiles there, then picks the command by name and
// exact argument count. The count includes the program's name, so "list" needs 2 and "choose" with
// its three names needs 5.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const char* folder = std::getenv("TONARA_SETTINGS_DIR");
    // An unset, empty or relative value is refused before anything is written, because the
    // installation below overwrites files in that folder.
    if (!folder || *folder != '/')
        return fail("TONARA_SETTINGS_DIR must name a scratch folder");
    if (!installShippedProfiles())
        return fail("the shipped profiles could not be installed");
    if (command == "list" && argc == 2)
        return list();
    if (command == "choose" && argc == 5)
        return choose(argv[2], argv[3], argv[4]);
    if (command == "picture" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "--x11")))
        return picture(argv[2], argc == 4, std::nullopt);
    // strtod gives 0 for text that is not a number, so "--close-after soon" acts like
    // "--close-after 0".
    if (command == "picture" && argc == 6 && std::string(argv[3]) == "--x11" && std::string(argv[4]) == "--close-after")
        return picture(argv[2], true, std::strtod(argv[5], nullptr));
    std::fputs(kUsage, stderr);
    return 2;
}
