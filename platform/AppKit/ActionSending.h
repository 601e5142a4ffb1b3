// platform::appkit action sending: the receiver an action goes to, and sending it there.
#pragma once

// An action with a target goes to that target, when it answers the action.
// Without one, it goes to the first responder along the key window's
// responder chain, then the main window's, that answers it, or that names a
// supplemental target answering it. Main thread.
//
//     bool sent = sendAction("copy:", nullptr, item->sender());   // the first responder's copy:

#include <memory>
#include <string_view>

#include "platform/AppKit/Actions.h"

namespace platform::appkit {

class Responder;

// None when nothing answers.
std::shared_ptr<Responder> targetForAction(std::string_view action, const std::shared_ptr<Responder>& target,
    const MenuItem& sender);
// `responder` performs `action` when it answers it, else the first of its next responders that does; true when one did.
bool tryToPerform(const std::shared_ptr<Responder>& responder, std::string_view action, const MenuItem& sender);
// True when a receiver was found and performed the action.
bool sendAction(std::string_view action, const std::shared_ptr<Responder>& target, const MenuItem& sender);

} // namespace platform::appkit
