#include "TNHotkey.h"

#include "platform/Observation/NotificationCenter.h"

void TNHotkey::fire()
{
    lastFireDate = std::chrono::system_clock::now();
    std::function<void()> run = action;
    if (run)
        run();
    platform::observation::NotificationCenter::defaultCenter().post(kTNHotkeyFiredNotification, shared_from_this());
}
