// TNKeyStyledWindow: a window that draws its key-window style itself and is told to look again.
#pragma once

#include <string>
#include <vector>

// Adopted by windows whose look follows whether they count as key
// (AppActivity::isKeyOrAwaitingWindow) rather than the window server's key
// state alone. Main thread.
class TNKeyStyledWindow {
public:
    virtual ~TNKeyStyledWindow() = default;
    virtual void refreshKeyStyle() = 0;
    // The style names the window's content adds after the window's own; setting them restyles.
    virtual const std::vector<std::string>& contentStyles() const = 0;
    virtual void setContentStyles(std::vector<std::string> styles) = 0;
};
