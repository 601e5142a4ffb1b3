// graphControlDebugLog: graph control's lines in the "Tonara" debugger, built only while it is active.
#pragma once

#include <string>
#include <utility>

#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"

// Each line ends in a line break. Any thread.
template<typename Builder>
void graphControlDebugLog(Builder&& text)
{
    if (TNAudioDebugLogIsActive())
        MWLogDebuggerMessage(TNAudioDebuggerName, std::string(std::forward<Builder>(text)()) + "\n");
}
