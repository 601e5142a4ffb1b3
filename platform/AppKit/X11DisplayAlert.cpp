// platform::appkit::X11Display's alerts: an alert as a titled window of its own, modal until the person answers.
#include "platform/AppKit/X11Display.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"

#include <functional>
#include <optional>
#include <utility>

namespace platform::appkit {

namespace {

// A button of an alert window: a press answers the alert with the button's place.
class AlertButton final : public Button {
public:
    AlertButton(CGRect frame, std::function<void()> pressed) : Button(frame), m_pressed(std::move(pressed)) { }
    // The alert is answered on the press itself, without waiting for the release. The function is
    // called unchecked, so it must not be empty.
    void mouseDown(const Event&) override { m_pressed(); }

private:
    std::function<void()> m_pressed;
};

} // namespace

int X11Display::runAlert(const AlertRecord& alert)
{
    constexpr CGFloat kWidth = 420, kHeight = 150, kMargin = 20, kButtonWidth = 96, kButtonHeight = 28;
    // With no main screen the fallback area puts the window at x = (800 - 420) / 2 = 190 and y =
    // 400 - 75 = 325: centred across, its middle two thirds of the way up.
    const CGRect visible = Screen::mainScreen() ? Screen::mainScreen()->visibleFrame() : CGRectMake(0, 0, 800, 600);
    auto window = Window::create(CGRectMake(visible.origin.x + (visible.size.width - kWidth) / 2,
                                     visible.origin.y + visible.size.height * 2 / 3 - kHeight / 2, kWidth, kHeight),
        kWindowStyleMaskTitled);
    window->setTitle(alert.messageText);
    auto& application = Application::shared();
    auto message = TextField::create(CGRectMake(kMargin, kHeight - kMargin - 22, kWidth - 2 * kMargin, 22));
    message->setStringValue(alert.messageText);
    message->setEditable(false);
    message->setBezeled(false);
    window->contentView()->addSubview(message);
    // Coordinates run upwards from the window's bottom: this field spans 68 to 108, just above the
    // buttons, and the message starts where it ends, at 108.
    auto informative = TextField::create(CGRectMake(kMargin, kButtonHeight + 2 * kMargin, kWidth - 2 * kMargin, 40));
    informative->setStringValue(alert.informativeText);
    informative->setEditable(false);
    informative->setBezeled(false);
    window->contentView()->addSubview(informative);
    // The first button at the right, the others leftwards, as alerts place them.
    std::optional<int> cancel;
    for (size_t index = 0; index < alert.buttons.size(); ++index) {
        // Places step left by 108: the first button spans 304 to 400, the second 196 to 292.
        const CGFloat right = kWidth - kMargin - CGFloat(index) * (kButtonWidth + 12);
        // The index is captured by value because the button outlives this pass of the loop; it
        // becomes the modal code, and so the answer.
        auto button = std::make_shared<AlertButton>(CGRectMake(right - kButtonWidth, kMargin, kButtonWidth, kButtonHeight),
            [&application, index] { application.stopModalWithCode(ModalResponse(index)); });
        button->setTitle(alert.buttons[index]);
        window->contentView()->addSubview(button);
        // The title must match exactly. Without such a button, Escape is passed on like other
        // keys.
        if (alert.buttons[index] == "Cancel")
            cancel = int(index);
    }
    // Return answers the first button, Escape a "Cancel" one.
    auto keys = Event::addLocalMonitorForEventsMatchingMask(kEventMaskKeyDown, [&](const Event& event) -> std::optional<Event> {
        if (event.keyCode == kVK_Return) {
            application.stopModalWithCode(0);
            return std::nullopt;
        }
        if (event.keyCode == kVK_Escape && cancel) {
            application.stopModalWithCode(*cancel);
            return std::nullopt;
        }
        return event;
    });
    // The frame drawn next puts the window on the display before the modal loop starts to wait.
    window->makeKeyAndOrderFront();
    frame();
    const ModalResponse response = application.runModalForWindow(window);
    // The monitor refers to locals of this call, so it has to go before they do.
    Event::removeMonitor(keys);
    window->orderOut();
    frame();
    // A session stopped with a code that is no button's place, a negative one for instance,
    // answers 0, as does an alert without buttons.
    return response >= 0 && response < ModalResponse(alert.buttons.size()) ? int(response) : 0;
}

} // namespace platform::appkit
