// TNQXEffectEditorKeyboard: the keys of an effect's editor popover: Escape or Space closes it, Command-B turns the
// effect's processing on or off, Command-P pins or unpins it, unless a control in the editor needs the key.
#pragma once

// The editor host installs one per popover window as the window's key-down
// handler (TNQXMarkupPopoverWindow::setAppKeyDownHandler), which sees each
// key before any view while no sheet is attached. Holds its effect weakly.
// Main thread.
//
//     auto keyboard = std::make_shared<TNQXEffectEditorKeyboard>(effect);
//     window->setAppKeyDownHandler(TNQXEffectEditorKeyboard::handler(keyboard));

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

class TNEffectModel;

class TNQXEffectEditorKeyboard {
public:
    static constexpr uint16_t kEscapeKeyCode = 53;
    static constexpr uint16_t kSpaceKeyCode = 49;

    explicit TNQXEffectEditorKeyboard(const std::shared_ptr<TNEffectModel>& effect) : m_effect(effect) { }

    std::shared_ptr<TNEffectModel> effect() const { return m_effect.lock(); }

    // True when the key was the editor's and has been acted on; false leaves it to the window's views.
    bool handleKeyDown(const platform::appkit::Event& event, platform::appkit::Window& window);

    // The window's handler, holding `keyboard` weakly: false once it has gone.
    static std::function<bool(const platform::appkit::Event&, platform::appkit::Window&)> handler(
        const std::shared_ptr<TNQXEffectEditorKeyboard>& keyboard);

private:
    // Whether the focused control or a presented manager or sheet takes the key first.
    bool keyBelongsElsewhere(const platform::appkit::Event& event, platform::appkit::Window& window, TNEffectModel& effect) const;
    void closeEditor(TNEffectModel& effect);

    std::weak_ptr<TNEffectModel> m_effect;
};
