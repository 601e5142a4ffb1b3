// TNAudioOSD::TNOSDPanel: the panel the volume banner is shown in: never key or main, yet always drawn as active.
#pragma once

// The banner must look like the active system interface although its panel
// never takes the keyboard from the application the user is in, so it
// answers an active appearance, active controls and key appearance at all
// times. Main thread.

#include "TNAudioOSD.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Color.h"

class TNAudioOSD::TNOSDPanel : public platform::appkit::Panel {
public:
    enum class Backing { Buffered };

    // Passes everything on to the panel; the backing and the deferral are kept for whoever asks.
    TNOSDPanel(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style, Backing backing, bool defer);

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
    bool hasActiveAppearance() const { return true; }
    bool hasActiveControls() const { return true; }
    bool hasKeyAppearance() const { return true; }

    Backing backing() const { return m_backing; }
    bool isDeferred() const { return m_deferred; }
    bool isExcludedFromWindowsMenu() const { return m_excludedFromWindowsMenu; }
    void setExcludedFromWindowsMenu(bool excluded) { m_excludedFromWindowsMenu = excluded; }
    platform::graphics::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(platform::graphics::Color color) { m_backgroundColor = color; }
    bool isAccessibilityHidden() const { return m_accessibilityHidden; }
    void setAccessibilityHidden(bool hidden) { m_accessibilityHidden = hidden; }

private:
    const Backing m_backing;
    const bool m_deferred;
    bool m_excludedFromWindowsMenu = false;
    platform::graphics::Color m_backgroundColor{0.93, 0.93, 0.93, 1};
    bool m_accessibilityHidden = false;
};
