// TNHotkey: firing, the recorded combination read back, its registration, suspended while a menu shows it, and the
// one recording under way.
#include "TNHotkey.h"

#include "HotKeyComboArchive.h"
#include "QXKeyValue.h"
#include "TNVoiceOver.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Observation/NotificationCenter.h"

using platform::observation::AnyValue;

namespace {

// Weak: the recording ends when its hot key goes, and nothing keeps a deregistered hot key alive.
std::weak_ptr<TNHotkey>& currentRecordingSlot()
{
    static auto& slot = *new std::weak_ptr<TNHotkey>();
    return slot;
}

std::function<void(const std::shared_ptr<TNHotkey>&)>& inUseReporterSlot()
{
    static auto& slot = *new std::function<void(const std::shared_ptr<TNHotkey>&)>();
    return slot;
}

constexpr double kAnnouncementDelay = 0.1;

} // namespace

TNHotkey::TNHotkey()
{
    registerKeys();
}

TNHotkey::TNHotkey(std::vector<uint8_t> archivedShortcut, bool isActive)
    : data(std::move(archivedShortcut)), active(isActive)
{
    registerKeys();
}

void TNHotkey::registerKeys()
{
    // A face model: the markup reaches a hot key through the key path of the model around it.
    [[maybe_unused]] static const bool reachable = (QXRegisterKeyPathOwner<TNHotkey>(), true);
    setRegisteringClass("TNHotkey");
    registerKey("isRecording", [this] { return AnyValue(m_isRecording); });
    registerKey("showsIdlePrompt", [this] { return AnyValue(showsIdlePrompt()); });
    registerKey("hasShortcut", [this] { return AnyValue(hasShortcut()); });
    registerKey("keyEquivalent", [this] { return AnyValue(keyEquivalent()); });
    registerKey("typedString", [this] { return AnyValue(m_typedString); });
    registerKey("typedStringIsCombo", [this] { return AnyValue(typedStringIsCombo()); });
}

void TNHotkey::setInUseReporter(std::function<void(const std::shared_ptr<TNHotkey>&)> reporter)
{
    inUseReporterSlot() = std::move(reporter);
}

void TNHotkey::fire()
{
    auto self = std::static_pointer_cast<TNHotkey>(shared_from_this());
    auto recording = currentRecording();
    if (recording && recording != self && !m_isRecording) {
        // The user is choosing a shortcut: the press asks whether to take this one's instead of acting.
        if (const auto& report = inUseReporterSlot())
            report(self);
        return;
    }
    lastFireDate = std::chrono::system_clock::now();
    std::function<void()> run = action;
    if (run)
        run();
    platform::observation::NotificationCenter::defaultCenter().post(kTNHotkeyFiredNotification, self);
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

void TNHotkey::setData(std::vector<uint8_t> archived)
{
    const bool changed = archived != data.get();
    data.set(std::move(archived));
    if (changed)
        announceChange();
    updateRegistration();
}

bool TNHotkey::typedStringIsCombo() const
{
    return !m_typedString.empty() && m_typedString != kTypeShortcutText && m_typedString != kReplaceShortcutText;
}

std::vector<std::string> TNHotkey::styles() const
{
    std::vector<std::string> names = QXModelBase::styles();
    if (m_isRecording)
        names.push_back("recording");
    return names;
}

void TNHotkey::setTypedString(std::string text)
{
    if (text == m_typedString)
        return;
    m_typedString = std::move(text);
    announceChange();
}

std::shared_ptr<TNHotkey> TNHotkey::currentRecording()
{
    return currentRecordingSlot().lock();
}

void TNHotkey::setIsRecording(bool recording)
{
    const bool was = m_isRecording;
    m_isRecording = recording;
    if (was != recording)
        announceChange();
    isRecordingDidChange(was);
}

void TNHotkey::isRecordingDidChange(bool wasRecording)
{
    auto self = std::static_pointer_cast<TNHotkey>(shared_from_this());
    if (m_isRecording) {
        if (wasRecording)
            return;
        auto other = currentRecording();
        if (other && other != self)
            other->setIsRecording(false);
        currentRecordingSlot() = self;
        m_dataAtRecordingStart = data.get();
        if (m_typedString.empty())
            setTypedString(kTypeShortcutText);
        return;
    }
    if (currentRecording() == self)
        currentRecordingSlot().reset();
    setTypedString({});
    if (!wasRecording)
        return;
    const std::vector<uint8_t> now = data.get();
    if (now == m_dataAtRecordingStart)
        return;
    const std::string spoken = now.empty() ? std::string("Shortcut cleared") : "Shortcut set to " + keyEquivalent();
    TNAnnounceForVoiceOver(spoken, platform::appkit::kAccessibilityPriorityHigh, kAnnouncementDelay);
}

void TNHotkey::announceChange()
{
    if (platform::dispatch::isMainThread())
        modelChanged();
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
