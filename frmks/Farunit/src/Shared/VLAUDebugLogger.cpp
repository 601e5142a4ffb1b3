// VLAUDebugLogger: the shared logger and the module function that feeds it.
#include "VLAUDebugLogger.h"

#include "VLAUDebugLog.h"
#include "ZLDebug.h"

const std::shared_ptr<VLAUDebugLogger>& VLAUDebugLogger::sharedLogger()
{
    // Never destroyed: audio and queue threads may log while the process exits.
    static const auto& logger = *new std::shared_ptr<VLAUDebugLogger>(std::make_shared<VLAUDebugLogger>(PassKey()));
    return logger;
}

void VLAUDebugLogger::logMessage(std::string_view message)
{
    if (!enabled())
        return;
    ZLLogf(ZLLogLevelDebug, "[%@] %@\n", debuggerName(), message);
}

void VLAUDebugLog(std::string_view message)
{
    VLAUDebugLogger::sharedLogger()->logMessage(message);
}

void VLAUDebugLog(const platform::foundation::Value& value)
{
    auto& logger = VLAUDebugLogger::sharedLogger();
    if (!logger->enabled())
        return;
    logger->logMessage(value.description());
}
