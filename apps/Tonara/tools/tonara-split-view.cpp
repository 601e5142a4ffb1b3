// tonara-split-view: the output-groups window's split view over a defaults folder of the caller's: the sidebar's
// width as it opens, and a divider dragged as a person drags it, remembered for the next run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Value.h"

#include "ApplicationDrawing.h"
#include "QXClasses.h"
#include "QXInfo.h"
#include "QXMarkupNode.h"
#include "QXObjectFromInfo.h"
#include "TNQXContainerView.h"
#include "TNQXHSplitView.h"
#include "TNQXMaterialContainerView.h"

namespace {

// The widths in this text repeat the numbers in windowMarkup() and kWidth, so a change to either
// has to be made here as well.
constexpr const char* kUsage
    = "usage: tonara-split-view [--drag POINTS]\n"
      "Opens the output-groups window's split view (the sidebar a translucent material, its width kept under\n"
      "\"OutputGroupWindowSidebarWidth\": 240 by default and at least, at most 420, leaving the detail pane 480) in a\n"
      "window 900 points wide, over the standard defaults kept in the folder TONARA_DEFAULTS_DIR names, and prints\n"
      "the sidebar's width. --drag drags the divider by POINTS (mouse down on it, dragged, up), then prints the\n"
      "width again and what the defaults hold. Run it twice against one folder, dragging in the first run:\n"
      "    TONARA_DEFAULTS_DIR=\"$dir\" tonara-split-view --drag 60\n"
      "    TONARA_DEFAULTS_DIR=\"$dir\" tonara-split-view\n"
      "and the second run opens where the first left the divider.\n";

// Serves twice: the split view is given it as the name to keep its width under, and printStored()
// reads the same key back.
constexpr const char* kWidthKey = "OutputGroupWindowSidebarWidth";
// At 900 points the sidebar's greatest width and the detail pane's least, 420 + 480, add up to the
// whole window before the divider's own thickness is counted.
constexpr CGFloat kWidth = 900, kHeight = 500;

// Handles what is ready on the main run loop without waiting. The deadline is the current time, so
// each turn returns at once, and the loop ends at the first turn that handled no source. Work due
// later is left alone.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

// An empty drawing view that fills its space, used in place of real content in both panes, since
// only the widths matter here.
QXMarkupNode plainNode(std::string stem)
{
    QXMarkupNode node;
    node.generatedNameStem = std::move(stem);
    return node.attribute("nsClass", MarkupValue(QXClass("QXDrawView"))).stretch(QXMarkupAxis::both);
}

// The output-groups window's markup: the material sidebar holding its content, then the detail pane.
QXMarkupNode windowMarkup()
{
    QXMarkupNode sidebar;
    sidebar.generatedNameStem = "materialBackground";
    // The child goes in before the class, material and stretch are applied, as the result of those
    // calls replaces the node.
    sidebar.children = {plainNode("view")};
    sidebar = QXMarkupNodeMaterial(sidebar.attribute("nsClass", MarkupValue(QXClass("TNQXMaterialContainerView"))), "thick",
        "behindWindow", "followsWindow")
                  .stretch(QXMarkupAxis::both);
    // The four numbers are the sidebar's default, least and greatest width, then the least width
    // of the detail pane. The helper returns a collection, whose first node is the split itself.
    return QXMarkupNodeHSplit(kWidthKey, 240, 240, 420, 480, {sidebar, plainNode("detail")}).front();
}

// Needs two panes, as at() throws for a missing one; main() checks the count before the first
// call.
void printWidths(const char* when, const TNQXHSplitView& split)
{
    const auto panes = split.panes();
    std::printf("%s: sidebar %g, detail %g\n", when, panes.at(0)->frame().size.width, panes.at(1)->frame().size.width);
}

// Asks the defaults rather than the view, so it shows what is there for a later run to open with.
// A value that does not read as a number is reported as nothing, like an absent one.
void printStored()
{
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey(kWidthKey);
    const auto width = stored ? stored->doubleValue() : std::nullopt;
    if (width)
        std::printf("stored %s %g\n", kWidthKey, *width);
    else
        std::printf("stored %s nothing\n", kWidthKey);
}

} // namespace

int main(int argc, char** argv)
{
    // Optional so that "--drag 0" differs from no drag at all: with 0 the mouse events are still
    // sent, only without moving.
    std::optional<double> drag;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // When --drag is the last word there is no number to take, so it falls through and is
        // refused as an unknown argument. If it is given twice, the later number counts.
        if (argument == "--drag" && index + 1 < argc) {
            char* end = nullptr;
            const double points = std::strtod(argv[++index], &end);
            // strtod stops at the first character it cannot use. "60" leaves end at the closing
            // zero and is taken; "60x" leaves it at the x and is refused.
            if (!end || *end != '\0') {
                std::fprintf(stderr, "tonara-split-view: --drag takes a number of points, not \"%s\"\n%s", argv[index], kUsage);
                return 2;
            }
            drag = points;
            continue;
        }
        std::fprintf(stderr, "tonara-split-view: unknown argument \"%s\"\n%s", argv[index], kUsage);
        return 2;
    }
    const char* folder = std::getenv("TONARA_DEFAULTS_DIR");
    if (!folder || !*folder) {
        // Nobody's own settings are written by mistake.
        std::fprintf(stderr, "tonara-split-view: set TONARA_DEFAULTS_DIR to the folder the defaults are kept in\n%s", kUsage);
        return 2;
    }
    // Set before the split view is built, because the sidebar opens at the width found in these
    // defaults.
    platform::defaults::UserDefaults::setDirectory(std::filesystem::path(folder));

    tools::installApplicationDrawing();
    // The markup is compiled to a dictionary, wrapped as an info object and turned into a view of
    // the named class, so a wrong class or a bad entry surfaces as an error here.
    auto made = vlObjectFromInfo<TNQXHSplitView>(
        QXInfo::infoWithDictionary(platform::foundation::Value(windowMarkup().compileInfo())), "TNQXHSplitView");
    if (!made.ok()) {
        std::fprintf(stderr, "tonara-split-view: the window's markup makes no split view: %s\n", made.error().message.c_str());
        return 1;
    }
    auto split = made.value();
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, kWidth, kHeight));
    window->contentView()->addSubview(split);
    split->setFrame(CGRectMake(0, 0, kWidth, kHeight));
    // Runs the work queued by adding and sizing the view, so the panes are counted and measured
    // after it.
    runMainQueue();
    // Guards the indexing of panes 0 and 1 below and in printWidths().
    if (split->panes().size() < 2) {
        std::fprintf(stderr, "tonara-split-view: the split view has %zu panes, not 2\n", split->panes().size());
        return 1;
    }
    std::printf("panes: %s, %s\n", split->panes()[0]->className().c_str(), split->panes()[1]->className().c_str());
    printWidths("opened", *split);
    if (drag) {
        using platform::appkit::Event;
        using platform::appkit::EventType;
        // The right edge of the sidebar, where the divider begins. It is taken once, before the
        // drag, because the edge moves as the events arrive.
        const CGFloat edge = CGRectGetMaxX(split->panes()[0]->frame());
        auto event = [&](EventType type, CGFloat x) {
            return Event::mouseEvent(type, CGPointMake(x, kHeight / 2), 0, 0, window->windowNumber(), 1, 0);
        };
        auto& native = *split->splitView();
        native.mouseDown(event(EventType::LeftMouseDown, edge));
        // Two steps, halfway and then the full distance, imitate a moving hand. With the edge at
        // 240 and --drag 60, the mouse goes down at 240, is dragged to 270 and 300, and comes up
        // at 300.
        native.mouseDragged(event(EventType::LeftMouseDragged, edge + *drag / 2));
        native.mouseDragged(event(EventType::LeftMouseDragged, edge + *drag));
        native.mouseUp(event(EventType::LeftMouseUp, edge + *drag));
        runMainQueue();
        char when[64];
        // This is the distance asked for. The widths printed beside it are the view's own, so a
        // drag past a limit shows as a smaller change than the label says.
        std::snprintf(when, sizeof when, "dragged %g", *drag);
        printWidths(when, *split);
    }
    // Printed without a drag as well, so a second run shows what the first one left behind.
    printStored();
    window->close();
    return 0;
}
