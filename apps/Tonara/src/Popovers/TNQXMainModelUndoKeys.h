// TNQXMainModelUndoKeys: the main popover model's handling of the undo keys that the application's popovers offer it,
// kept as a record of what it took until the model itself comes.
#pragma once

// Command-Z asks for an undo and Shift-Command-Z for a redo, for a key-down
// of the window it is offered with, while no sheet is attached to that window
// and its first responder is neither a text view nor a text field (those undo
// their own typing). Any other event is not taken. Main thread.
//
//     if (TNQXMainModelUndoKeys::handleUndoKeyEquivalent(event, window))
//         return true;   // recorded in requests()

#include <cstdint>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

class TNQXMainModelUndoKeys {
public:
    enum class Action { Undo, Redo };
    struct Request {
        Action action;
        uint32_t windowNumber;
    };

    // The model is made on the first offer (it exists from then on); true when it took the event.
    static bool handleUndoKeyEquivalent(const platform::appkit::Event& event, platform::appkit::Window& window);
    static bool modelExists();
    // What it was asked to undo or redo, oldest first.
    static const std::vector<Request>& requests();
    // No model and no requests, for a test.
    static void reset();
};
