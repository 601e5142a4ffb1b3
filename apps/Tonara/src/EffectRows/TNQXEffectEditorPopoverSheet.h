// TNQXEffectEditorPopoverSheet: one effect's editor popover opened as a person opens it, its content laid out at the
// size it fits to on the screen, for a person (or a picture) to look at.
#pragma once

// The effect stands alone, so its editor opens detached and pinned. The
// markup's classes must be installed first (the application's start-up
// step). Main thread.
//
//     auto sheet = TNQXEffectEditorPopoverSheet::make("aufx.TnTs.gain");
//     sheet->settle(runMainQueue);               // the screen fit runs 0.1 s on
//     auto picture = sheet->picture();

#include <functional>
#include <memory>
#include <string>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Result.h"

class TNEffectModel;
class TNQXEffectNodeHostView;
class TNQXMarkupPopoverWindow;

class TNQXEffectEditorPopoverSheet {
public:
    static constexpr double kHeaderWidth = 520;
    static constexpr double kChromeHeight = 80;   // The header and the preset bar.
    static constexpr double kSideInsets = 20;

    // The effect of kind `uid`, named `name`, with its editor shown; an error when either cannot be made.
    [[nodiscard]] static platform::Result<TNQXEffectEditorPopoverSheet> make(const std::string& uid, const std::string& name);
    // The body sized to the header and the host's content size, and the content laid out in it.
    void layOut();
    // Lays out, lets `wait` pass the screen fit's delay, and lays out for what it decided.
    void settle(const std::function<void()>& wait);
    // The window drawn as it is now, on a white backdrop.
    platform::graphics::Bitmap picture() const;

    std::shared_ptr<TNEffectModel> effect;
    std::shared_ptr<TNQXMarkupPopoverWindow> window;
    std::shared_ptr<TNQXEffectNodeHostView> host;
};
