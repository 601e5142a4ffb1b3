// TNHotkey: firing, the recorded combination read back, its registration, suspended while a menu shows it, the
// one recording under way, retirement and the record.
#include "TNHotkey.h"

#include <mutex>

#include "HotKeyComboArchive.h"
#include "QXKeyValue.h"
#include "StorableClassRegistry.h"
#include "TNVoiceOver.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/UUID.h"
#include "platform/Observation/NotificationCenter.h"

using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// Weak: the recording ends when its hot key goes, and nothing keeps a deregistered hot key alive.
std::weak_ptr<TNHotkey>& currentRecordingSlot()
{
    // Held by a reference to a heap object that is not deleted, so a hot key that ends during
    // process exit can still use the slot.
    static auto& slot = *new std::weak_ptr<TNHotkey>();
    return slot;
}

using HotkeyHandler = std::function<void(const std::shared_ptr<TNHotkey>&)>;

// Empty until setInUseReporter() fills it, so fire() tests it before each call.
HotkeyHandler& inUseReporterSlot()
{
    static auto& slot = *new HotkeyHandler();
    return slot;
}

HotkeyHandler& removerSlot()
{
    static auto& slot = *new HotkeyHandler();
    return slot;
}

constexpr double kAnnouncementDelay = 0.1;

} // namespace

TNHotkey::TNHotkey()
{
    // Both constructors must do this, or the key paths of the new hot key would have no getters.
    registerKeys();
}

TNHotkey::TNHotkey(std::vector<uint8_t> archivedShortcut, bool isActive)
    : data(std::move(archivedShortcut)), active(isActive)
{
    registerKeys();
}

TNHotkey::~TNHotkey()
{
    // Released: the system hot key neither holds the combination nor calls back.
    m_systemHotKey.setBlock(nullptr);
    // The block is already gone at this point, so giving up the combination cannot lead back into
    // a half-destroyed hot key.
    if (m_systemHotKey.hotKeyCombo())
        m_systemHotKey.setHotKeyCombo(std::nullopt);
}

std::string TNHotkey::freshUUID()
{
    return platform::foundation::UUID::random().uuidString();
}

void TNHotkey::registerStorableClass()
{
    // Each new hot key comes through here by way of registerKeys(), yet the class may be added to
    // the registry just once.
    static std::once_flag once;
    // Hot keys exist once per identifier and are only updated in place: no record makes one.
    std::call_once(once, [] { StorableClassRegistry::shared().add({kStorableClassName, "", nullptr, [] { return int64_t(1); }}); });
}

void TNHotkey::registerKeys()
{
    registerStorableClass();
    // A face model: the markup reaches a hot key through the key path of the model around it.
    [[maybe_unused]] static const bool reachable = (QXRegisterKeyPathOwner<TNHotkey>(), true);
    setRegisteringClass("TNHotkey");
    // The getters read the state at the moment they are asked and store nothing. A new value
    // therefore reaches observers only when the code that changes it also calls announceChange().
    registerKey("isRecording", [this] { return AnyValue(m_isRecording); });
    registerKey("showsIdlePrompt", [this] { return AnyValue(showsIdlePrompt()); });
    registerKey("hasShortcut", [this] { return AnyValue(hasShortcut()); });
    registerKey("keyEquivalent", [this] { return AnyValue(keyEquivalent()); });
    registerKey("typedString", [this] { return AnyValue(m_typedString); });
    registerKey("typedStringIsCombo", [this] { return AnyValue(typedStringIsCombo()); });
    registerKey("isRegistered", [this] { return AnyValue(isRegistered()); });
}

void TNHotkey::setInUseReporter(HotkeyHandler reporter)
{
    inUseReporterSlot() = std::move(reporter);
}

void TNHotkey::setRemover(HotkeyHandler remover)
{
    removerSlot() = std::move(remover);
}

void TNHotkey::deregister()
{
    // Needs a hot key owned by a shared_ptr. The local reference also keeps it alive while the
    // remover lets go of its own.
    auto self = std::static_pointer_cast<TNHotkey>(shared_from_this());
    if (const HotkeyHandler& remove = removerSlot())
        remove(self);
    else
        retire();
}

void TNHotkey::fire()
{
    auto self = std::static_pointer_cast<TNHotkey>(shared_from_this());
    // The date and the notification come before any branch, so observers also hear of presses that
    // run no action.
    lastFireDate = std::chrono::system_clock::now();
    platform::observation::NotificationCenter::defaultCenter().post(kTNHotkeyFiredNotification, self);
    if (!m_isRecording) {
        // This hot key is not recording, so a current recording belongs to another one.
        if (currentRecording()) {
            // The user is choosing a shortcut: the press asks whether to take this one's instead of acting.
            if (const HotkeyHandler& report = inUseReporterSlot())
                report(self);
            return;
        }
        // A copy, because the action may replace or retire this hot key. Both assign to the
        // member, which would destroy the function while it is still running.
        std::function<void()> run = action;
        if (run)
            run();
        return;
    }
    // Its own combination, pressed while it records: the recording ends with the shortcut as it was.
    m_isRecording = false;
    announceChange();
    isRecordingDidChange(true);
    // A null hot key tells the reporter that the question about the combination is over.
    if (const HotkeyHandler& report = inUseReporterSlot())
        report(nullptr);
}

std::optional<MWHotKeyCombo> TNHotkey::combination() const
{
    const std::vector<uint8_t> bytes = data.get();
    if (bytes.empty())
        return std::nullopt;
    auto decoded = hotKeyComboFromArchivedData(Data(bytes));
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<MWHotKeyCombo> TNHotkey::combo() const
{
    // While suspended, the system hot key holds nothing, and the answer falls through to the
    // recorded data. A recorded and active shortcut is thus still reported during a suspension.
    if (m_systemHotKey.hotKeyCombo())
        return m_systemHotKey.hotKeyCombo();
    return combination();
}

std::string TNHotkey::keyEquivalent() const
{
    const auto decoded = combination();
    return decoded ? decoded->spacedDescription() : std::string();
}

void TNHotkey::setActive(bool isActive)
{
    // An equal value does nothing at all. After a direct write to data, setActive(true) on an
    // active hot key does not register the new combination; updateRegistration() does.
    if (isActive == active)
        return;
    active = isActive;
    updateRegistration();
}

void TNHotkey::setData(std::vector<uint8_t> archived)
{
    // Compared before the set, since afterwards the old bytes are gone. Only the announcement
    // depends on the result: the registration rule runs for equal bytes too, which tries again a
    // combination that is held but did not register.
    const bool changed = archived != data.get();
    data.set(std::move(archived));
    if (changed)
        announceChange();
    updateRegistration();
}

bool TNHotkey::typedStringIsCombo() const
{
    // For example "⌘ S" gives true, while an empty text and the two prompts give false.
    return !m_typedString.empty() && m_typedString != kTypeShortcutText && m_typedString != kReplaceShortcutText;
}

std::vector<std::string> TNHotkey::styles() const
{
    std::vector<std::string> names = QXModelTree::styles();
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
    // Called even when the flag keeps its value. A repeated start returns early there, while a
    // repeated end still empties the live text but tells VoiceOver nothing.
    isRecordingDidChange(was);
}

void TNHotkey::isRecordingDidChange(bool wasRecording)
{
    auto self = std::static_pointer_cast<TNHotkey>(shared_from_this());
    if (m_isRecording) {
        if (wasRecording)
            return;
        auto other = currentRecording();
        // The slot changes hands before the other recording ends. When B starts during A's
        // recording, the slot already names B, so A's end finds that it is not the current one and
        // leaves the slot alone.
        currentRecordingSlot() = self;
        if (other && other != self)
            other->setIsRecording(false);
        m_dataAtRecordingStart = data.get();
        // A text that is already there stays, so a prompt set before the start is not overwritten.
        if (m_typedString.empty())
            setTypedString(kTypeShortcutText);
        return;
    }
    if (currentRecording() == self)
        currentRecordingSlot().reset();
    setTypedString({});
    if (wasRecording)
        endRecording();
}

void TNHotkey::endRecording()
{
    if (!m_dataAtRecordingStart)
        return;
    // Taking the snapshot out leaves none behind, so one recording is judged at most once. What
    // counts is the data at the two ends: a shortcut changed and then changed back is not spoken.
    const std::vector<uint8_t> started = std::exchange(m_dataAtRecordingStart, std::nullopt).value();
    if (data.get() == started)
        return;
    // Worded now: it tells what this recording did, even when a later one changes the shortcut before the turn.
    std::string spoken = data.get().empty() ? std::string("Shortcut cleared") : "Shortcut set to " + keyEquivalent();
    std::weak_ptr<QXModelBase> weak = weak_from_this();
    platform::dispatch::Queue::main()->async([weak, spoken = std::move(spoken)] {
        if (weak.lock())
            TNAnnounceForVoiceOver(spoken, platform::appkit::kAccessibilityPriorityHigh, kAnnouncementDelay);
    });
}

void TNHotkey::announceChange()
{
    // Off the main thread the new state is stored but observers are not told.
    if (platform::dispatch::isMainThread())
        modelChanged();
}

void TNHotkey::suspendCarbonRegistration()
{
    // Only the step from 0 to 1 releases the combination. Two suspensions and two resumes count 1,
    // 2, 1, 0: released at the first, registered again at the last.
    if (m_carbonSuspendCount++ == 0)
        m_systemHotKey.setHotKeyCombo(std::nullopt);
}

void TNHotkey::resumeCarbonRegistration()
{
    // Keeps a surplus resume from pushing the count below 0, after which the next suspension would
    // release nothing.
    if (m_carbonSuspendCount <= 0)
        return;
    if (--m_carbonSuspendCount == 0)
        updateRegistration();
}

void TNHotkey::updateRegistration()
{
    // Installed at the first registration and not in the constructor, where weak_from_this() is
    // still empty and the block would never find its hot key.
    if (!m_systemHotKey.hasBlock()) {
        // Held weakly: the system hot key lives inside this one, and a press after its end must find nothing.
        std::weak_ptr<QXModelBase> weak = weak_from_this();
        m_systemHotKey.setBlock([weak] {
            if (auto hotkey = std::static_pointer_cast<TNHotkey>(weak.lock()))
                hotkey->fire();
        });
    }
    std::optional<MWHotKeyCombo> wanted = m_carbonSuspendCount == 0 && active ? combination() : std::nullopt;
    // Taking again what is held already would only release the combination for a moment.
    if (wanted == m_systemHotKey.hotKeyCombo() && (!wanted || m_systemHotKey.isRegistered()))
        return;
    // Reached when the wanted combination differs from the held one, or when it is held but not
    // registered. An empty value releases whatever was held.
    m_systemHotKey.setHotKeyCombo(std::move(wanted));
}

void TNHotkey::retire()
{
    // Clearing the data already releases the system combination. Doing it first also means that
    // the recording ended below finds no shortcut left.
    setData({});
    if (m_isRecording) {
        m_isRecording = false;
        announceChange();
        isRecordingDidChange(true);
    }
    setActive(false);
    m_retired = true;
    // Replaced only after the registration is gone, so no press should arrive to run it.
    action = [] { platform::fail("a retired hot key fired"); };
    // The temporary shared pointer keeps this hot key alive throughout the call, even if the tree
    // held the last other reference.
    if (auto tree = std::dynamic_pointer_cast<QXModelTree>(superModel()))
        tree->removeSubModel(shared_from_this());
}

void TNHotkey::setUuid(std::string uuid)
{
    // Any other uid is ignored without an error, so a stored record cannot give this hot key a
    // different identity.
    if (uuid == identifier.uid())
        adoptUID(std::move(uuid));
}

void TNHotkey::encode(Dictionary& record, const StorageContexts& contexts) const
{
    if (contexts.contains(StorageContext::Kind::defaults)) {
        record.set("data", Data());
        return;
    }
    record.set("data", Data(data.get()));
    record.set("preventionReason", registrationPreventionReason);
}

platform::Result<void> TNHotkey::decode(const Dictionary& record, const LoadContexts&)
{
    const Value* stored = record.find("data");
    if (stored && stored->data()) {
        std::span<const uint8_t> bytes = stored->data()->bytes();
        // Through setData() rather than data.set(), so that loading a record also announces the
        // change and updates the system registration at once.
        setData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    } else {
        setData({});
    }
    if (const Value* reason = record.find("preventionReason"); reason && reason->string())
        registrationPreventionReason = *reason->string();
    return {};
}
