// tonara-preview: a sample row shown as the design-time preview canvas shows it, with each size its host reports
// while the main window's width changes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/DeclarativeHost.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"

#include "ApplicationDrawing.h"
#include "MarkupFlexHostView.h"
#include "QXMarkupCanvasHost.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode.h"
#include "QXMarkupPreview.h"
#include "QXMarkupView.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"
#include "TNRunEnvironment.h"
#include "WindowMode.h"

namespace {

constexpr const char* kUsage
    = "usage: XCODE_RUNNING_FOR_PREVIEWS=1 tonara-preview\n"
      "Hosts a sample row the way the preview canvas does and prints every size its host reports\n"
      "while the main window is expanded, made narrow, shows its alerts and is expanded again.\n";

// The sample row, built once at the main window's width of the start, as a preview's markup is; each evaluation
// shows it at the width of that moment.
class SampleRow : public platform::appkit::DeclarativeValue {
public:
    SampleRow()
        : m_row(QXMarkupView({}, WindowMode::shared().currentWidth(), 44, [] {
              return QXMarkupNode::hstack([] {
                  return std::vector<QXMarkupNode>{QXMarkupLabel::label("Speakers"), QXMarkupLabel::label("-6.0 dB")};
              });
          }))
    {
    }
    std::shared_ptr<const platform::appkit::DeclarativeValue> body() const override { return m_row.body(); }

private:
    const QXMarkupView m_row;
};

// Runs what the main queue holds now, and what that queues in turn.
void runMainQueue()
{
    auto& loop = platform::dispatch::RunLoop::main();
    while (loop.runInMode(platform::dispatch::RunLoop::kDefaultMode, platform::dispatch::MonotonicClock::now(), true)
        == platform::dispatch::RunLoop::Result::HandledSource) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "tonara-preview: unknown argument \"%s\"\n%s", argv[index], kUsage);
        return 2;
    }
    if (!isRunningForPreviews()) {
        std::fprintf(stderr, "tonara-preview: not running for previews (set XCODE_RUNNING_FOR_PREVIEWS)\n%s", kUsage);
        return 2;
    }
    // The markup views rows are made of, by the application's own start-up step.
    tools::installApplicationDrawing();

    WindowMode& mode = WindowMode::shared();
    // The expanded flag is the user's setting, stored at every change: it is put back as it was at the end.
    const bool expandedBefore = mode.windowExpanded();
    mode.setShowingAlerts(false);
    mode.setWindowExpanded(true);
    platform::appkit::DeclarativeHost preview(std::make_shared<SampleRow>(), CGSizeMake(800, 600));
    std::shared_ptr<platform::appkit::View> shown;
    std::shared_ptr<QXMarkupCanvasHost> host;
    // Evaluates the preview as the declarative framework would after a change, then lets its reports run.
    auto show = [&](const char* step) {
        preview.update();
        host = std::dynamic_pointer_cast<QXMarkupCanvasHost>(preview.view());
        if (!host) {
            std::fprintf(stderr, "tonara-preview: the preview shows no canvas host\n");
            std::exit(1);
        }
        runMainQueue();
        // The reports moved the preview's size: the framework evaluates it again.
        preview.update();
        runMainQueue();
        const CGSize reported = host->reportedSize();
        const auto content = host->subviews().empty() ? nullptr : host->subviews().front();
        std::printf("%-22s window %g  reported %g × %g  %s\n", step, mode.currentWidth(), reported.width, reported.height,
            content == shown ? "followed" : "built");
        shown = content;
    };
    show("expanded");
    mode.setWindowExpanded(false);
    show("narrow");
    mode.setShowingAlerts(true);
    show("narrow, alerts shown");
    mode.setWindowExpanded(true);
    show("expanded, alerts shown");
    mode.setShowingAlerts(false);
    show("expanded again");
    mode.setWindowExpanded(expandedBefore);
    return 0;
}
