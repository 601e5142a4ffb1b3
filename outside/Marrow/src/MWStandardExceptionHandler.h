// MWStandardExceptionHandler: what the framework does with an exception the application caught and could not answer.
#pragma once

// It is logged and listed in the error window, so the person sees it once
// the window is shown, and the call returns: the application goes on. Main
// thread, as the application's exception reports are.

#include <exception>

inline constexpr const char* MWUncaughtExceptionErrorDomain = "MWUncaughtException";

void MWStandardExceptionHandler(const std::exception& exception);
