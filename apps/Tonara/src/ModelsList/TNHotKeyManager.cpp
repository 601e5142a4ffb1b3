#include "TNHotKeyManager.h"

#include <array>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "PresetHotkeys.h"
#include "TNAudioStandardDefaults.h"
#include "TNPreset.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/JSON.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::JSON;
using platform::foundation::JSONWriteOptions;
using platform::foundation::Value;

namespace {

constexpr std::array<std::pair<TNHotkeyType, const char*>, 8> kTypeNames{{
    {TNHotkeyType::volumeUp, "volumeUp"},
    {TNHotkeyType::volumeDown, "volumeDown"},
    {TNHotkeyType::toggleMute, "toggleMute"},
    {TNHotkeyType::toggleFX, "toggleFX"},
    {TNHotkeyType::bringTonaraForward, "bringTonaraForward"},
    {TNHotkeyType::setAsSystem, "setAsSystem"},
    {TNHotkeyType::setAsSystemEffects, "setAsSystemEffects"},
    {TNHotkeyType::loadQuickConfig, "loadQuickConfig"},
}};

constexpr const char* kModelCase = "model";
constexpr const char* kQuickConfigCase = "quickConfig";

std::string withoutSpaces(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c != ' ')
            result += c;
    }
    return result;
}

} // namespace

std::string hotkeyTypeName(TNHotkeyType type)
{
    for (const auto& [candidate, name] : kTypeNames) {
        if (candidate == type)
            return name;
    }
    return "none";
}

std::optional<TNHotkeyType> hotkeyTypeNamed(const std::string& name)
{
    for (const auto& [type, candidate] : kTypeNames) {
        if (name == candidate)
            return type;
    }
    return std::nullopt;
}

std::string TNHotkeyIdentifier::text() const
{
    const bool isModel = kind == Case::model;
    Dictionary payload{{isModel ? "modelUUID" : "uuid", uuid}, {"type", hotkeyTypeName(type)}};
    Dictionary outer{{isModel ? kModelCase : kQuickConfigCase, payload}};
    auto written = JSON::write(outer, JSONWriteOptions::SortedKeys);
    return written ? *written : std::string();
}

std::optional<TNHotkeyIdentifier> TNHotkeyIdentifier::parse(const std::string& text)
{
    auto value = JSON::read(text);
    if (!value || !value->dictionary() || value->count() != 1)
        return std::nullopt;
    for (const auto& [caseName, uuidKey, kind] : {std::tuple{kModelCase, "modelUUID", Case::model},
             std::tuple{kQuickConfigCase, "uuid", Case::quickConfig}}) {
        const Value* payload = value->find(caseName);
        if (!payload)
            continue;
        const Value* uuid = payload->find(uuidKey);
        const Value* typeName = payload->find("type");
        if (!uuid || !uuid->string() || !typeName || !typeName->string())
            return std::nullopt;
        std::optional<TNHotkeyType> type = hotkeyTypeNamed(*typeName->string());
        if (!type)
            return std::nullopt;
        return TNHotkeyIdentifier{kind, *uuid->string(), *type};
    }
    return std::nullopt;
}

std::string hotkeysDefaultsKey()
{
    return TNAudioStandardDefaults()->objectForKey(kHotkeysDefaultsKey) ? kHotkeysDefaultsKey : kOlderHotkeysDefaultsKey;
}

const std::shared_ptr<TNHotKeyManager>& TNHotKeyManager::shared()
{
    static const std::shared_ptr<TNHotKeyManager>* manager = [] {
        auto* made = new std::shared_ptr<TNHotKeyManager>(std::make_shared<TNHotKeyManager>());  // Lives until the process ends.
        setPresetHotkeyRemoval([](TNPreset& preset) { TNHotKeyManager::shared()->removeHotkeys(preset.uid()); });
        TNHotkey::setInUseReporter([](const std::shared_ptr<TNHotkey>& owner) {
            TNHotKeyManager::shared()->setHotkeyInUse(TNHotkeyInUse{owner, owner->registrationPreventionReason});
        });
        return made;
    }();
    return *manager;
}

std::shared_ptr<TNHotkey> TNHotKeyManager::existingHotkey(const TNHotkeyIdentifier& identifier) const
{
    auto found = m_hotkeys.find(identifier);
    return found == m_hotkeys.end() ? nullptr : found->second;
}

std::shared_ptr<TNHotkey> TNHotKeyManager::hotkey(const TNHotkeyIdentifier& identifier, bool active)
{
    if (auto existing = existingHotkey(identifier))
        return existing;
    auto made = std::make_shared<TNHotkey>();
    made->uid = identifier.text();
    made->type = identifier.type;
    made->active = active;
    m_hotkeys.emplace(identifier, made);
    commitModel();
    return made;
}

void TNHotKeyManager::clear(TNHotkey& hotkey)
{
    hotkey.data.set({});
    hotkey.active = false;
    hotkey.action = [] { };
    hotkey.registrationPreventionReason.clear();
}

void TNHotKeyManager::removeHotkeys(const std::string& modelUID)
{
    bool removed = false;
    for (auto it = m_hotkeys.begin(); it != m_hotkeys.end();) {
        if (it->first.uuid == modelUID) {
            clear(*it->second);
            it = m_hotkeys.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        commitModel();
}

void TNHotKeyManager::deregister(const std::shared_ptr<TNHotkey>& hotkey)
{
    for (auto it = m_hotkeys.begin(); it != m_hotkeys.end(); ++it) {
        if (it->second == hotkey) {
            m_hotkeys.erase(it);
            break;
        }
    }
    clear(*hotkey);
    commitModel();
}

std::vector<std::shared_ptr<TNHotkey>> TNHotKeyManager::hotkeys(std::string_view keyEquivalent) const
{
    const std::string wanted = withoutSpaces(keyEquivalent);
    std::vector<std::shared_ptr<TNHotkey>> found;
    if (wanted.empty())
        return found;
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
        std::optional<MWHotKeyCombo> own = hotkey->systemHotKey().hotKeyCombo();
        if (!own)
            own = hotkey->combination();
        if (own && *own == combo)
            found.push_back(hotkey);
    }
    return found;
}

void TNHotKeyManager::setHotkeyInUse(std::optional<TNHotkeyInUse> inUse)
{
    if (inUse && !inUse->owner)
        inUse.reset();
    const bool changed = inUse != m_hotkeyInUse;
    m_hotkeyInUse = std::move(inUse);
    if (changed && platform::dispatch::isMainThread())
        modelChanged();
}

Dictionary TNHotKeyManager::record() const
{
    Array hotkeys;
    for (const auto& [identifier, hotkey] : m_hotkeys) {
        const std::vector<uint8_t> data = hotkey->data.get();
        if (data.empty())
            continue;
        hotkeys.append(hotkeyRecord(*hotkey));
    }
    for (const Value& unread : m_unreadRecords)
        hotkeys.append(unread);
    return Dictionary{{"type", "TNHotKeyManager"}, {"uuid", uid()}, {"version", int64_t{1}}, {"hotkeys", hotkeys}};
}

Dictionary TNHotKeyManager::hotkeyRecord(const TNHotkey& hotkey)
{
    Dictionary record{{"type", "TNHotkey"}, {"uuid", hotkey.uid}, {"version", int64_t{1}}};
    const std::vector<uint8_t> data = hotkey.data.get();
    if (!data.empty())
        record.set("data", Data(data));
    return record;
}

platform::Result<void> TNHotKeyManager::loadHotkeyRecord(TNHotkey& hotkey, const Dictionary& record)
{
    const Value* data = record.find("data");
    if (!data) {
        hotkey.data.set({});
        return {};
    }
    if (!data->data())
        return platform::Error{"TNHotkeyError", 1, "The hot key's recorded keys are not data"};
    std::span<const uint8_t> bytes = data->data()->bytes();
    hotkey.data.set(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return {};
}

void TNHotKeyManager::store() const
{
    TNAudioDefaultsSet(kHotkeysDefaultsKey, Value(record()));
}

void TNHotKeyManager::load()
{
    m_unreadRecords.clear();
    auto stored = TNAudioStandardDefaults()->objectForKey(hotkeysDefaultsKey());
    const Value* list = stored ? stored->find("hotkeys") : nullptr;
    if (!list || !list->array())
        return;
    for (const Value& entry : *list->array()) {
        const Value* uuid = entry.find("uuid");
        const Value* data = entry.find("data");
        std::optional<TNHotkeyIdentifier> identifier = uuid && uuid->string() ? TNHotkeyIdentifier::parse(*uuid->string()) : std::nullopt;
        if (!identifier || !data || !data->data()) {
            m_unreadRecords.push_back(entry);
            continue;
        }
        std::span<const uint8_t> bytes = data->data()->bytes();
        hotkey(*identifier, false)->data.set(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

void TNHotKeyManager::reset()
{
    for (auto& [identifier, hotkey] : m_hotkeys)
        clear(*hotkey);
    m_hotkeys.clear();
    m_unreadRecords.clear();
    m_hotkeyInUse.reset();
}
