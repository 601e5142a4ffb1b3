// TNHotkey: firing, the recorded combination read back, and its registration, suspended while a menu shows it.
#include "TNHotkey.h"

#include "HotKeyComboArchive.h"
#include "platform/Observation/NotificationCenter.h"

void TNHotkey::fire()
{
    lastFireDate = std::chrono::system_clock::now();
    std::function<void()> run = action;
    if (run)
        run();
    platform::observation::NotificationCenter::defaultCenter().post(kTNHotkeyFiredNotification, shared_from_this());
}

std::optional<MWHotKeyCombo> TNHotkey::combination() const
{
    const std::vector<uint8_t> bytes = data.get();
    if (bytes.empty())
        return std::nullopt;
    auto decoded = hotKeyComboFromArchivedData(platform::foundation::Data(bytes));
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::string TNHotkey::keyEquivalent() const
{
    const auto combo = combination();
    return combo ? combo->spacedDescription() : std::string();
}

void TNHotkey::suspendCarbonRegistration()
{
    if (m_carbonSuspendCount++ == 0)
        m_systemHotKey.setHotKeyCombo(std::nullopt);
}

void TNHotkey::resumeCarbonRegistration()
{
    if (m_carbonSuspendCount == 0)
        return;
    if (--m_carbonSuspendCount == 0)
        updateRegistration();
}

void TNHotkey::updateRegistration()
{
    m_systemHotKey.setHotKeyCombo(m_carbonSuspendCount == 0 && active ? combination() : std::nullopt);
}
