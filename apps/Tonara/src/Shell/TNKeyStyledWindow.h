// TNKeyStyledWindow: a window that draws its key-window style itself and is told to look again.
#pragma once

// Adopted by windows whose look follows whether they count as key
// (AppActivity::isKeyOrAwaitingWindow) rather than the window server's key
// state alone. Main thread.
class TNKeyStyledWindow {
public:
    virtual ~TNKeyStyledWindow() = default;
    virtual void refreshKeyStyle() = 0;
};
