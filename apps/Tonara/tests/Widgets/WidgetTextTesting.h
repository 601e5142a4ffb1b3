// WidgetTextTesting: what the text widgets' tests share: fixed advances, a window with a default button, keys and
// clicks sent as the application sends them.
#pragma once

#include <memory>
#include <string>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Font.h"

namespace widgettext {

// Every byte half the font size wide, lines 1.25 sizes high.
class FixedAdvances {
public:
    FixedAdvances()
    {
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
        });
    }
    ~FixedAdvances() { platform::appkit::TextField::setMeasurer(nullptr); }
    FixedAdvances(const FixedAdvances&) = delete;
    FixedAdvances& operator=(const FixedAdvances&) = delete;
};

// Takes Return as a window's default button does, when it is there to.
class DefaultButton : public platform::appkit::View {
public:
    explicit DefaultButton(CGRect frame) : View(frame) { }
    bool performKeyEquivalent(const platform::appkit::Event& event) override
    {
        if (event.keyCode != platform::appkit::kVK_Return || !takesReturn)
            return false;
        ++pressed;
        return true;
    }
    bool takesReturn = true;
    int pressed = 0;
};

// Records the clicks that reach it; may hand the focus to a view as it is clicked.
class ClickTarget : public platform::appkit::View {
public:
    explicit ClickTarget(CGRect frame) : View(frame) { }
    void mouseDown(const platform::appkit::Event&) override
    {
        ++clicks;
        if (auto view = focusOnClick.lock(); view && window())
            window()->makeFirstResponder(view);
    }
    int clicks = 0;
    std::weak_ptr<platform::appkit::View> focusOnClick;
};

inline platform::appkit::Event keyDown(const platform::appkit::Window& window, uint16_t code, std::string characters = {},
    platform::appkit::EventModifierFlags flags = 0)
{
    return platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, {}, flags, 0, window.windowNumber(),
        characters, characters, false, code);
}

// A click at `point` of the window's content (y upwards, as the window has it).
inline platform::appkit::Event click(const platform::appkit::Window& window, CGPoint point, int count = 1)
{
    return platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, point, 0, 0,
        window.windowNumber(), count, 1);
}

inline void send(const platform::appkit::Event& event)
{
    platform::appkit::Application::shared().sendEvent(event);
}

} // namespace widgettext
