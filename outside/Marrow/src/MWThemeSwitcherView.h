// MWThemeSwitcherView: the application's theme chosen by three buttons (the system's look, Light, Dark) that show a
// preview of each theme, the current one ringed in the accent colour.
#pragma once

// The buttons set the theme centre's current theme when clicked (or pressed
// with Space while they have the keyboard) and follow it when it changes
// elsewhere. The view lays its buttons out side by side, evenly, in its
// bounds. Main thread.
//
//     auto switcher = std::make_shared<MWThemeSwitcherView>(CGRectMake(0, 0, 260, 81));
//     switcher->setUp();
//     window->contentView()->addSubview(switcher);

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Button.h"
#include "platform/Observation/NotificationCenter.h"

class MWThemeSwitcherButton : public platform::appkit::Button {
public:
    MWThemeSwitcherButton(int32_t theme, std::string title);
    std::string className() const override { return "MWThemeSwitcherButton"; }

    // The theme the button chooses: 0 for the system's look, MWAppThemeLight or MWAppThemeDark.
    int32_t theme() const { return m_theme; }
    // A button kept out of the keyboard's way takes neither the keyboard nor a place in the key-view loop.
    void setTakesKeyboardFocus(bool takes) { m_takesKeyboardFocus = takes; }

    bool acceptsFirstResponder() const override { return m_takesKeyboardFocus; }
    bool canBecomeKeyView() const override;
    void mouseDown(const platform::appkit::Event& event) override;
    void keyDown(const platform::appkit::Event& event) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    int32_t m_theme;
    bool m_takesKeyboardFocus = true;
};

class MWThemeSwitcherView : public platform::appkit::View, public platform::appkit::ActionResponder {
public:
    static constexpr const char* kChooseThemeAction = "chooseTheme:";
    static constexpr const char* kSystemThemeTitle = "Auto";
    static constexpr const char* kLightThemeTitle = "Light";
    static constexpr const char* kDarkThemeTitle = "Dark";

    explicit MWThemeSwitcherView(CGRect frame = CGRectZero);
    std::string className() const override { return "MWThemeSwitcherView"; }

    // Makes the three buttons and starts following the theme centre; once.
    void setUp();
    const std::vector<std::shared_ptr<MWThemeSwitcherButton>>& buttons() const { return m_buttons; }
    // The button of the current theme on, the others off.
    void refresh();

    void viewFrameDidChange(CGRect oldFrame) override;
    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;

private:
    void layOutButtons();

    std::vector<std::shared_ptr<MWThemeSwitcherButton>> m_buttons;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_themeObserver;
};
