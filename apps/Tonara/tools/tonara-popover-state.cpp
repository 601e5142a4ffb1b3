// tonara-popover-state: the main popover's state saved to the application's defaults as quitting saves it, and
// read back as the next launch reads it, for a person to see what a popover comes back as.
//
//     TONARA_SETTINGS_DIR=<scratch folder> tonara-popover-state save --pinned --shown --frame 3000,300,360,480
//     TONARA_SETTINGS_DIR=<scratch folder> tonara-popover-state restore    # pinned, reopens, and where it is placed
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppKit/Screen.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/System/WindowServerScene.h"

#include "ApplicationDrawing.h"
#include "DefaultsTextForms.h"
#include "MarkupInfoValues.h"
#include "QXClasses.h"
#include "QXPopover.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXMaterialContainerView.h"

namespace {

const char* const kUsage = "usage: tonara-popover-state save [--pinned] [--shown] [--frame X,Y,WIDTH,HEIGHT]\n"
                           "       tonara-popover-state restore\n"
                           "TONARA_SETTINGS_DIR names the folder whose \"defaults\" hold the application's record.\n"
                           "The screen is one of 1440 x 900 with a 25-point menu bar, as restore places the frame on it.\n";

// An empty optional becomes "none", so a record without a frame to restore can't be mistaken for
// one that holds a frame at the origin.
std::string frameText(const std::optional<CGRect>& frame)
{
    return frame ? rectRawValue(*frame) : std::string("none");
}

// A popover window as the application makes it, with a plain body: only its frame is saved.
std::shared_ptr<TNQXMainPopoverController> makePopover()
{
    TNQXRegisterMaterialContainerView();
    // The body is a bare QXDrawView and the model is null. Without --frame, save stores whatever
    // frame the controller gives a popover made with this 360 x 480 size.
    const MarkupDictionary body {{"nsClass", platform::foundation::Value(QXClass("QXDrawView"))}};
    return TNQXMainPopoverController::make(body, nullptr, CGSizeMake(360, 480));
}

int save(bool pinned, bool shown, std::optional<CGRect> frame)
{
    auto controller = makePopover();
    // The frame goes through a real popover window, because saveFrom takes a popover and not a
    // rectangle. It has to be set before that call, or the record would get the frame the window
    // was made with.
    if (frame)
        controller->popover()->setFrame(*frame, false);
    TNQXMainPopoverState& state = TNQXMainPopoverState::shared();
    state.setPinned(pinned);
    state.setShown(shown);
    state.saveFrom(*controller->popover());
    // The printed frame is read back from the window, not repeated from the argument, so it tells
    // what was handed to saveFrom.
    std::printf("saved pinned=%s shown=%s frame=%s to %s\n", pinned ? "yes" : "no", shown ? "yes" : "no",
        rectRawValue(controller->popover()->frame()).c_str(), platform::defaults::standardUserDefaults()->path().c_str());
    return 0;
}

int restore()
{
    TNQXMainPopoverState& state = TNQXMainPopoverState::shared();
    // These three answers come from the shared state before a popover exists here, so they show
    // the record as read. The lines after install show what the popover made of it.
    std::printf("pinned %s\nreopens pinned %s\nrestored frame %s\n", state.isPinned() ? "yes" : "no",
        state.reopensPinned() ? "yes" : "no", frameText(state.restoredWindowFrame()).c_str());
    auto controller = makePopover();
    controller->install();
    const auto& popover = controller->popover();
    // Only kStatePinned is told as pinned; every other state is printed as attached.
    std::printf("placed at %s%s\n", rectRawValue(popover->frame()).c_str(),
        popover->state() == QXPopover::kStatePinned ? ", pinned" : ", attached to the status item when shown");
    std::printf("shown at launch %s\n", popover->isShown() ? "yes" : "no");
    return 0;
}

std::optional<CGRect> parsedFrame(std::string_view text)
{
    double x = 0, y = 0, width = 0, height = 0;
    // All four numbers must convert: "3000,300,360,480" gives 4, while "3000,300,360" gives 3 and
    // no frame. The negated comparisons refuse NaN as well as zero and negative sizes. X and Y may
    // be negative. The copy into a std::string is there because sscanf needs a terminated string,
    // which a string_view doesn't promise.
    if (std::sscanf(std::string(text).c_str(), "%lf,%lf,%lf,%lf", &x, &y, &width, &height) != 4 || !(width > 0) || !(height > 0))
        return std::nullopt;
    return CGRectMake(x, y, width, height);
}

} // namespace

int main(int argc, char** argv)
{
    const char* folder = std::getenv("TONARA_SETTINGS_DIR");
    // The null test comes first so that an unset variable is not dereferenced. An empty value
    // fails the slash test and is refused like a relative path.
    if (!folder || *folder != '/') {
        std::fprintf(stderr, "tonara-popover-state: set TONARA_SETTINGS_DIR to an absolute scratch folder\n%s", kUsage);
        return 2;
    }
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The folder is set before the hook and before the popover state is touched, so that the
    // record is looked for in the scratch folder.
    platform::defaults::UserDefaults::setDirectory(std::filesystem::path(folder) / "defaults");
    // The hook answers the "Tonara" suite whatever it is asked with, so save and restore work on
    // the same record under this tool's own name.
    platform::defaults::standardUserDefaultsHook().install("tonara-popover-state",
        [](const auto&) { return platform::defaults::UserDefaults::suite("Tonara"); });
    // The visible frame is 25 points lower than the full one, which is the menu bar: 900 - 875. A
    // frame such as 3000,300,360,480 lies wholly to the right of this 1440-point screen and so
    // shows what restoring does with it.
    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
    if (!scene.ok())
        return 1;
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    tools::installApplicationDrawing();

    const std::string_view command = argv[1];
    // Restore takes no further arguments. With any, the test fails, the command isn't "save"
    // either, and the usage is printed.
    if (command == "restore" && argc == 2)
        return restore();
    if (command != "save") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool pinned = false;
    bool shown = false;
    std::optional<CGRect> frame;
    for (int index = 2; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--pinned") {
            pinned = true;
        } else if (argument == "--shown") {
            shown = true;
        } else if (argument == "--frame" && index + 1 < argc) {
            // The increment consumes the value, so argv[index] in the message below is the frame's
            // text. A --frame that ends the line fails the test above and is told as an unknown
            // argument.
            frame = parsedFrame(argv[++index]);
            if (!frame) {
                std::fprintf(stderr, "tonara-popover-state: no frame \"%s\": four numbers, the size positive\n", argv[index]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "tonara-popover-state: unknown argument \"%s\"\n%s", argv[index], kUsage);
            return 2;
        }
    }
    return save(pinned, shown, frame);
}
