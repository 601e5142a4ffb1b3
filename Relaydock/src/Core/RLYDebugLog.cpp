// RLYDebugLog: the prefixed line handed to ZLLog.
#include "RLYDebugLog.h"

#include <string>

#include "ZLDebug.h"

void RLYDebugLog(int32_t level, std::string_view text)
{
    std::string line = "[Relaydock] ";
    line.append(text);
    line.push_back('\n');
    ZLLog(level, line.c_str());
}
