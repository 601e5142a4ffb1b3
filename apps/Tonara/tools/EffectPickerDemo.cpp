// EffectPickerDemo: a source whose chain holds the balance effect and which supports three built-in effects, one
// favourite unit and one recent unit; the picker opened, printed, drawn and shown, then filtered and shown again.
#include "EffectPickerDemo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ApplicationDrawing.h"
#include "EffectMenu.h"
#include "MenuDemoShowing.h"
#include "MenuOutline.h"
#include "NSBackingMenu.h"
#include "PXNodeDescriptor.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNQXEffectMenuSearchModel.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AudioToolbox/ComponentRegistry.h"

namespace tools {
namespace {

constexpr const char* kFilterText = "gain";

// The catalogue lists no units until its first scan has answered: a few seconds, longer on a loaded machine or
// under a sanitizer; thirty at most.
bool waitForUnits()
{
    for (int attempt = 0; attempt < 1500; ++attempt) {
        runMainQueue();
        const auto all = PXNodeDescriptor::availableNodes();
        if (std::any_of(all.begin(), all.end(), [](const auto& kind) { return !kind->isBuiltin(); }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The picker as it stands: printed, drawn where $TONARA_PICTURE_DIR says, shown on the display; false on a failure.
bool present(platform::appkit::Menu& menu, platform::appkit::MenuTrackingSession& session, const std::string& name,
    platform::appkit::X11Display* display, bool stay)
{
    std::printf("[%s]\n%s", name.c_str(), menuOutline(menu).c_str());
    auto* window = menu.menuImpl() ? menu.menuImpl()->window().get() : nullptr;
    bool ok = window != nullptr;
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR"); window && folder) {
        auto picture = pictureOf(*window);
        ok = picture && write(*picture, folder, name + ".png") && ok;
    }
    if (window && display) {
        ok = showOnDisplay(*display, *window, name) && ok;
        if (stay) {
            std::printf("close the menu (Escape, or a click elsewhere) to go on\n");
            std::fflush(stdout);
            stayWhileOpen(*display, session);
        }
    }
    return ok;
}

} // namespace

int runEffectPickerDemo(bool x11, bool stay)
{
    std::shared_ptr<platform::appkit::X11Display> display;
    if (!openDemoDisplay(x11, display))
        return 1;
    // The test units alone, so that what is printed is the same on every machine.
    platform::audiotoolbox::ComponentRegistry::setCurrent(
        platform::audiotoolbox::ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}}));
    installApplicationDrawing();
    if (!waitForUnits()) {
        std::fprintf(stderr, "tonara-menus: the test units were not listed\n");
        return 1;
    }
    // A picker of a fresh settings folder: a favourite and a recent unit of its own.
    if (auto gain = TNEffectDescriptor("aufx.TnTs.gain"); gain && !EffectMenu::isFavorite(gain->uid()))
        EffectMenu::toggleFavorite(gain);
    const EffectMenu recorder(EffectDescriptors {}, nullptr, nullptr, nullptr);
    if (auto editor = TNEffectDescriptor("aufx.TnTs.edit"))
        recorder.recordRecent(*editor);

    auto chain = std::make_shared<EffectModels>(EffectModels {TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID))});
    auto search = std::make_shared<TNQXEffectMenuSearchModel>();
    const EffectMenu picker({TNEffectDescriptor(kBalanceNodeUID), TNEffectDescriptor(kVolumeNodeUID), TNEffectDescriptor(kEqualizer10NodeUID)},
        [chain] { return *chain; }, [chain](EffectModels effects) { *chain = std::move(effects); }, search);
    auto menu = TNMenu::makeBackingMenu("Add Effect", [picker] { return picker.view(); });
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    auto session = platform::appkit::MenuTrackingSession::create(menu);
    session->open();
    runMainQueue();
    int exitCode = present(*menu, *session, "effect-picker", display.get(), stay) ? 0 : 1;

    search->setFilterText(kFilterText);
    // The rebuild follows the pause in typing.
    const auto until = std::chrono::steady_clock::now() + TNQXEffectMenuSearchModel::kRebuildDelay * 3;
    while (std::chrono::steady_clock::now() < until) {
        runMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Shown again as rebuilt: the open window's rows were laid out for the items it opened with.
    session->cancel();
    runMainQueue();
    session = platform::appkit::MenuTrackingSession::create(menu);
    session->open();
    runMainQueue();
    if (!present(*menu, *session, std::string("effect-picker-filtered"), display.get(), stay))
        exitCode = 1;
    session->cancel();
    runMainQueue();
    return exitCode;
}

} // namespace tools
