// TNFailureReporting: failures of the application's own tasks as error objects, the error window and the debug log.
#pragma once

// A failure thrown as text (TNTextFailure, or any other exception) becomes
// an error object in TNErrorDomain whose code is the text's hash and whose
// message is the text. Any thread.

#include <exception>
#include <string>

#include "platform/Foundation/Error.h"

platform::Error errorOf(std::exception_ptr failure);
bool isCancellation(std::exception_ptr failure);
// Hands a failure other than a cancellation to the error window.
void reportToErrorWindow(std::exception_ptr failure);
// Writes a line to the "Tonara" debugger while it is active; whether it is
// is read once per process.
void debugLine(const std::string& text);
