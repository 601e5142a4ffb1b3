// TNHotKeyManager: the table of hot keys, their lookups, their removal, and "hotkeys.v1" written and read.
#include "TNHotKeyManager.h"

#include <mutex>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "PresetHotkeys.h"
#include "StorableClassRegistry.h"
#include "TNAudioStandardDefaults.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "TNPresetGroupList.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Foundation/UUID.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::string withoutSpaces(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c != ' ')
            result += c;
    }
    return result;
}

// False without a group as well as for an unknown uuid; worthStoring() then leaves the hot key out
// of the record.
bool quickConfigExists(const std::string& uuid)
{
    std::shared_ptr<TNPresetGroup> group = TNPresetGroupList::quickConfigs();
    return group && group->presetWithUUID(uuid, false) != nullptr;
}

} // namespace

// Presence alone decides: a value of the wrong kind under "hotkeys.v1" still hides the older key,
// and load() then finds no list to read.
std::string hotkeysDefaultsKey()
{
    return TNAudioStandardDefaults()->objectForKey(kHotkeysDefaultsKey) ? kHotkeysDefaultsKey : kOlderHotkeysDefaultsKey;
}

TNHotKeyManager::TNHotKeyManager()
    : m_uuid(platform::foundation::UUID::random().uuidString())
{
    static std::once_flag once;
    // One manager per process, updated in place: no record makes one.
    std::call_once(once, [] { StorableClassRegistry::shared().add({kStorableClassName, "", nullptr, [] { return int64_t(1); }}); });
}

const std::shared_ptr<TNHotKeyManager>& TNHotKeyManager::shared()
{
    // The callbacks installed here ask for shared() only when they run. One that ran during this
    // initializer would re-enter the initialization of the same static, so nothing in here may set
    // off a removal or an in-use report.
    static const std::shared_ptr<TNHotKeyManager>* manager = [] {
        auto* made = new std::shared_ptr<TNHotKeyManager>(std::make_shared<TNHotKeyManager>());  // Lives until the process ends.
        setPresetHotkeyRemoval([](TNPreset& preset) { TNHotKeyManager::shared()->removeHotkeysForQuickConfig(preset.uid()); });
        TNHotkey::setInUseReporter([](const std::shared_ptr<TNHotkey>& owner) {
            if (owner)
                TNHotKeyManager::shared()->setHotkeyInUse(TNHotkeyInUse{owner, owner->registrationPreventionReason});
            else
                TNHotKeyManager::shared()->setHotkeyInUse(std::nullopt);
        });
        TNHotkey::setRemover([](const std::shared_ptr<TNHotkey>& hotkey) { TNHotKeyManager::shared()->deregister(hotkey); });
        return made;
    }();
    return *manager;
}

std::shared_ptr<TNHotkey> TNHotKeyManager::existingHotkey(const TNHotkeyIdentifier& identifier) const
{
    auto found = m_hotkeys.find(identifier);
    return found == m_hotkeys.end() ? nullptr : found->second;
}

// `active` counts only for a hot key made here. One already in the table comes back with its own
// activity, so load(), which asks with false, does not switch it off.
std::shared_ptr<TNHotkey> TNHotKeyManager::hotkey(const TNHotkeyIdentifier& identifier, bool active)
{
    if (auto existing = existingHotkey(identifier))
        return existing;
    auto made = std::make_shared<TNHotkey>();
    made->identifier = identifier;
    made->adoptUID(identifier.uid());
    made->setActive(active);
    m_hotkeys.emplace(identifier, made);
    if (identifier.kind != TNHotkeyIdentifier::Case::quickConfig)
        addSubModel(made);
    commitModel();
    return made;
}

void TNHotKeyManager::setCurrentRecording(const std::shared_ptr<TNHotkey>& hotkey)
{
    if (hotkey)
        hotkey->setIsRecording(true);
    else if (auto recording = currentRecording())
        recording->setIsRecording(false);
}

// The entry is erased only if it holds this very object: a hot key whose identifier has since
// passed to another must not take that other one out. It is retired either way, even when the
// table does not hold it.
void TNHotKeyManager::deregister(const std::shared_ptr<TNHotkey>& hotkey)
{
    if (!hotkey)
        return;
    if (auto found = m_hotkeys.find(hotkey->identifier); found != m_hotkeys.end() && found->second == hotkey)
        m_hotkeys.erase(found);
    hotkey->retire();
    commitModel();
}

void TNHotKeyManager::removeHotkeysForQuickConfig(const std::string& uuid)
{
    // deregister() erases from m_hotkeys, which would invalidate the iterator of a loop over it,
    // so the matches are collected first. The copies also keep each hot key alive once the table
    // lets go of it.
    std::vector<std::shared_ptr<TNHotkey>> collected;
    for (const auto& [identifier, hotkey] : m_hotkeys) {
        if (identifier.kind == TNHotkeyIdentifier::Case::quickConfig && identifier.target == uuid)
            collected.push_back(hotkey);
    }
    for (const auto& hotkey : collected) {
        // The table is asked again for each one, so a hot key that was taken out or replaced while
        // an earlier one was being deregistered is passed over.
        if (existingHotkey(hotkey->identifier) == hotkey)
            deregister(hotkey);
    }
}

std::vector<std::shared_ptr<TNHotkey>> TNHotKeyManager::hotkeys(std::string_view keyEquivalent) const
{
    const std::string wanted = withoutSpaces(keyEquivalent);
    std::vector<std::shared_ptr<TNHotkey>> found;
    if (wanted.empty())
        return found;
    // Folding makes the comparison ignore case beyond ASCII too. A search for "Ctrl K" is "CtrlK"
    // by now and matches a hot key whose own text is "ctrl k".
    const icu::UnicodeString folded = icu::UnicodeString::fromUTF8(wanted);
    for (const auto& [identifier, hotkey] : m_hotkeys) {
        const std::string own = withoutSpaces(hotkey->keyEquivalent());
        if (!own.empty() && icu::UnicodeString::fromUTF8(own).caseCompare(folded, U_FOLD_CASE_DEFAULT) == 0)
            found.push_back(hotkey);
    }
    return found;
}

std::vector<std::shared_ptr<TNHotkey>> TNHotKeyManager::hotkeysUsing(const MWHotKeyCombo& combo) const
{
    std::vector<std::shared_ptr<TNHotkey>> found;
    for (const auto& [identifier, hotkey] : m_hotkeys) {
        std::optional<MWHotKeyCombo> own = hotkey->combo();
        if (own && *own == combo)
            found.push_back(hotkey);
    }
    return found;
}

void TNHotKeyManager::setHotkeyInUse(std::optional<TNHotkeyInUse> inUse)
{
    if (inUse && !inUse->owner)
        inUse.reset();
    // Compared before the move empties `inUse`, and stored before the announcement, so whoever
    // reacts to the change reads the new value. Off the main thread the value is stored without an
    // announcement.
    const bool changed = inUse != m_hotkeyInUse;
    m_hotkeyInUse = std::move(inUse);
    if (changed && platform::dispatch::isMainThread())
        modelChanged();
}

// Writing.

bool TNHotKeyManager::worthStoring(const TNHotkey& hotkey) const
{
    if (hotkey.data.get().empty())
        return false;
    // A quickConfig hot key is checked against the group at the moment of writing: once its target
    // is gone it is missing from the next record, though it may still be in the table.
    const TNHotkeyIdentifier& identifier = hotkey.identifier;
    if (identifier.kind == TNHotkeyIdentifier::Case::quickConfig && !quickConfigExists(identifier.target))
        return false;
    // Of another case the lookup goes by the uid, which names no Vedid Uvazod.
    if (identifier.type == TNHotkeyType::loadQuickConfig && identifier.kind != TNHotkeyIdentifier::Case::quickConfig)
        return false;
    return true;
}

Dictionary TNHotKeyManager::hotkeyRecord(const TNHotkey& hotkey, const StorageContexts& contexts)
{
    Dictionary record = hotkey.plist(contexts);
    // readEntry() parses this uid to find the hot key again, so a change to its form has to be
    // matched by the parser.
    record.set("identifier", hotkey.identifier.uid());
    return record;
}

void TNHotKeyManager::encode(Dictionary& record, const StorageContexts& contexts) const
{
    Array entries;
    for (const auto& [identifier, hotkey] : m_hotkeys) {
        if (worthStoring(*hotkey))
            entries.append(hotkeyRecord(*hotkey, contexts));
    }
    // Unread entries go after the others, which follow the map's identifier order. A stored list
    // of [unreadable, B, A] therefore comes back as [A, B, unreadable].
    for (const Value& unread : m_unreadRecords)
        entries.append(unread);
    record.set("hotkeys", entries);
}

void TNHotKeyManager::save() const
{
    // This writes the newer key even if load() read the older one; from then on
    // hotkeysDefaultsKey() picks the newer.
    TNAudioDefaultsSet(kHotkeysDefaultsKey, Value(plist({StorageContext::store()})));
}

// Reading.

platform::Result<void> TNHotKeyManager::loadHotkeyRecord(TNHotkey& hotkey, const Dictionary& record)
{
    // Missing "data" is allowed and goes on to decode(); only a value of another kind is refused,
    // before the hot key is touched.
    if (const Value* data = record.find("data"); data && !data->data())
        return platform::Error{"TNHotkeyError", 1, "The hot key's recorded keys are not data"};
    return hotkey.decode(record, {LoadContext::load()});
}

std::optional<std::string> TNHotKeyManager::readEntry(const Value& entry)
{
    const Dictionary* record = entry.dictionary();
    if (!record)
        return "an entry is no dictionary";
    // Checked before hotkey() is called, which would otherwise put a new hot key into the table
    // for an entry that is about to be kept unread.
    if (const Value* data = record->find("data"); data && !data->data())
        return "an entry's \"data\" is no bytes";
    // The uuid stands in for a missing identifier. An entry with neither gets a random one, so it
    // cannot land on the hot key of another entry.
    const Value* storedUUID = record->find("uuid");
    const std::string uuid = storedUUID && storedUUID->string() ? *storedUUID->string()
                                                                 : platform::foundation::UUID::random().uuidString();
    const Value* storedIdentifier = record->find("identifier");
    TNHotkeyIdentifier identifier = TNHotkeyIdentifier::parse(
        storedIdentifier && storedIdentifier->string() ? *storedIdentifier->string() : uuid);
    // An older type outranks whatever the identifier parsed to; a type name that is not known
    // gives TNHotkeyType::none rather than a problem.
    if (const Value* olderType = record->find("hotkeyType"); olderType && olderType->string())
        identifier = TNHotkeyIdentifier::global(uuid, hotkeyTypeNamed(*olderType->string()).value_or(TNHotkeyType::none));
    (void)loadHotkeyRecord(*hotkey(identifier, false), *record);
    return std::nullopt;
}

std::vector<std::string> TNHotKeyManager::load()
{
    // Cleared so that a second load does not write the same unread entries twice. The table itself
    // is kept, and entries for hot keys already in it are read into those same objects.
    m_unreadRecords.clear();
    const std::string key = hotkeysDefaultsKey();
    // `list` points into `stored`, which therefore has to live until the loop is done.
    auto stored = TNAudioStandardDefaults()->objectForKey(key);
    const Value* list = stored && stored->dictionary() ? stored->find("hotkeys") : nullptr;
    std::vector<std::string> problems;
    if (!list || !list->array())
        return problems;
    size_t index = 0;
    for (const Value& entry : *list->array()) {
        if (std::optional<std::string> problem = readEntry(entry)) {
            m_unreadRecords.push_back(entry);
            problems.push_back("Tonara: hot key " + std::to_string(index) + " of \"" + key + "\" was kept unread: "
                + *problem + "; it is written back as it is.");
            platform::foundation::systemLog(problems.back());
        }
        // Counts read and unread entries alike, from zero: if only the second of three entries is
        // unreadable, the message names hot key 1.
        ++index;
    }
    return problems;
}

platform::Result<void> TNHotKeyManager::decode(const Dictionary&, const LoadContexts&)
{
    // Read from the defaults by load(), never from a record of the models file.
    return {};
}

void TNHotKeyManager::reset()
{
    // The table is emptied before the hot keys are touched, so a lookup made meanwhile finds none
    // of them. They are silenced rather than retired: others may still hold them, and a retired
    // action stops the process while this one does nothing.
    std::map<TNHotkeyIdentifier, std::shared_ptr<TNHotkey>> all = std::exchange(m_hotkeys, {});
    for (auto& [identifier, hotkey] : all) {
        removeSubModel(hotkey);
        hotkey->setData({});
        hotkey->active = false;
        // Applies the cleared keys and the activity, which was set directly as a field and not
        // through setActive().
        hotkey->updateRegistration();
        hotkey->action = [] { };
    }
    m_unreadRecords.clear();
    m_hotkeyInUse.reset();
}
