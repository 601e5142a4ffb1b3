// RLYDebugLog: the network-route framework's log lines, "[Relaydock] " and the text, through ZLLog.
#pragma once

#include <cstdint>
#include <string_view>

// Any thread. Writes one line at `level` (ZLLogLevel); the log's own level
// threshold decides whether it is written. The text is written as it is, so
// a per-cent sign in it is never read as a format.
void RLYDebugLog(int32_t level, std::string_view text);
