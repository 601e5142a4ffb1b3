// AlertSheets: the window an alert hangs on, its destructive buttons, and its modal run.
#include "AlertSheets.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

using platform::appkit::Alert;
using platform::appkit::Application;
using platform::appkit::Window;

namespace {

std::string lowercased(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which plain char bytes beyond ASCII can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

std::shared_ptr<Window> presentAlertSheet(const std::shared_ptr<Window>& window, Alert& alert)
{
    // With sheet A on the window and sheet B on A, the walk ends at B; a null window skips the
    // loop and stays null.
    std::shared_ptr<Window> target = window;
    while (target) {
        std::shared_ptr<Window> sheet = target->attachedSheet();
        if (!sheet)
            break;
        target = std::move(sheet);
    }
    if (target) {
        if (target->isSheet()) {
            target->makeKeyWindow();
        } else {
            target->makeKeyWindow();
            target->orderFront();
        }
    }
    const std::vector<std::string>& titles = alert.buttonTitles();
    for (size_t index = 0; index < titles.size(); ++index) {
        const std::string title = lowercased(titles[index]);
        // Matches anywhere in the title, whatever its case: "Reset All" becomes "reset all" and
        // marks its button by index.
        if (title.find("delete") != std::string::npos || title.find("reset") != std::string::npos)
            alert.setHasDestructiveAction(index);
    }
    Application::shared().activateIgnoringOtherApps(true);
    return target;
}

AlertSheetAnswer runAlertSheetModal(Alert& alert, const std::shared_ptr<Window>& window)
{
    std::shared_ptr<Window> target = presentAlertSheet(window, alert);
    if (!target) {
        // Nothing to hang the sheet on: the user is asked all the same.
        const int response = alert.runModal();
        return {response, alert.suppressionButtonState()};
    }
    // The sheet has to begin first, because the modal run below blocks. Its completion stops that
    // run with the button's response, which runModalForWindow then returns.
    alert.beginSheetModalForWindow(target, [](int response) { Application::shared().stopModalWithCode(response); });
    const long response = Application::shared().runModalForWindow(target);
    return {response, alert.suppressionButtonState()};
}

// The handler must be callable, since an empty std::function throws when called; `then` may be
// empty and runs only after the handler returns.
void alertCompletion(const Alert& alert, long response, const std::function<void(long response, bool suppressed)>& handler,
    const std::function<void()>& then)
{
    handler(response, alert.suppressionButtonState());
    if (then)
        then();
}
