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

// A set as debug lines write it: "[a, b]", in the set's order.
template<typename Range, typename Describe>
std::string graphControlSetText(const Range& elements, Describe&& describe)
{
    std::string text = "[";
    bool first = true;
    for (const auto& element : elements) {
        if (!first)
            text += ", ";
        text += describe(element);
        first = false;
    }
    return text + "]";
}
