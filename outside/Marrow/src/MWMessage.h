// MWMessage: a modal warning with a message, an informative text and up to three buttons, answering the one pressed.
#pragma once

#include <array>
#include <string>

class MWMessage {
public:
    static constexpr int kWarningStyle = 0;
    static constexpr int kCriticalStyle = 2;

    // Shown on the application's alert; a slot with an empty title has no
    // button. Answers the slot index of the button pressed. Main thread.
    static int runModal(const std::string& message, const std::string& informativeText, int style,
        const std::array<std::string, 3>& buttonTitles);
};
