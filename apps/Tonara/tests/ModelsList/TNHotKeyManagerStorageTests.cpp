// TNHotKeyManagerStorageTests: "hotkeys.v1" and the older "hotkeys" read at start, what is written and what is
// left out, entries that cannot be read kept as they were, and a Vedid Uvazod's own hot-key record.
#include "ModelsListTesting.h"

#include "HotKeyComboArchive.h"
#include "TNAudioStandardDefaults.h"
#include "TNQuickConfig.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/URL.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kCommand = 0x100000;

Data archived(uint16_t keyCode, uint64_t modifiers)
{
    return archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(keyCode, modifiers)).value();
}

std::vector<uint8_t> bytesOf(const Data& data)
{
    return {data.bytes().begin(), data.bytes().end()};
}

// Writes the identifier under both "uuid" and "identifier", the shape that save() itself writes,
// so reading does not depend on which of the two is consulted.
Dictionary entry(const std::string& identifier, const Data& data)
{
    return Dictionary{{"type", "TNHotkey"}, {"uuid", identifier}, {"version", int64_t{1}}, {"data", Value(data)},
        {"identifier", identifier}};
}

Value managerRecord(Array entries)
{
    return Value(Dictionary{{"type", "TNHotKeyManager"}, {"uuid", "M"}, {"version", int64_t{1}}, {"hotkeys", Value(std::move(entries))}});
}

class HotKeyStorage : public ModelsListTest {
protected:
    // A reference to the shared manager, so what one test leaves in it is visible to the next
    // until a reset.
    TNHotKeyManager& manager = *TNHotKeyManager::shared();

    // Both keys are removed before the base class tears down, or the next test would read records
    // it did not write.
    void TearDown() override
    {
        TNAudioDefaultsSet(kHotkeysDefaultsKey, std::nullopt);
        TNAudioDefaultsSet(kOlderHotkeysDefaultsKey, std::nullopt);
        ModelsListTest::TearDown();
    }
    // The reset comes first, so a hot key found afterwards must have come from the defaults and
    // not from earlier calls. The result lists what load() could not read.
    std::vector<std::string> readAfresh()
    {
        manager.reset();
        return manager.load();
    }
    static std::optional<Value> stored(const char* key) { return TNAudioStandardDefaults()->objectForKey(key); }
    // The returned array lives inside m_written, so a reference from an earlier call must not be
    // used after the next one. A missing key, a missing list or a list of another kind gives the
    // empty array.
    const Array& storedEntries()
    {
        m_written = stored(kHotkeysDefaultsKey);
        static const Array none;
        const Value* list = m_written ? m_written->find("hotkeys") : nullptr;
        return list && list->array() ? *list->array() : none;
    }

private:
    // Keeps the last value read alive for as long as the fixture, because storedEntries() hands
    // out a reference into it.
    std::optional<Value> m_written;
};

// Two identifiers of different kinds, a model's and a device's, so the tests can tell which of two
// records was read.
const TNHotkeyIdentifier kMute = TNHotkeyIdentifier::model("SRC", TNHotkeyType::toggleMute);
const TNHotkeyIdentifier kUp = TNHotkeyIdentifier::device("REF", TNHotkeyType::volumeUp);

} // namespace

TEST_F(HotKeyStorage, TheNewerKeyIsReadWhileItHoldsAnythingElseTheOlderOne)
{
    const Value newer = managerRecord({Value(entry(kMute.uid(), archived(1, kCommand)))});
    const Value older = managerRecord({Value(entry(kUp.uid(), archived(2, kCommand)))});
    const struct {
        const char* label;
        std::optional<Value> newer;
        std::optional<Value> older;
        bool muteRead;
        bool upRead;
    } rows[] = {
        {"both: the newer", newer, older, true, false},
        {"only the older", std::nullopt, older, false, true},
        {"the newer holding something that is no record still wins", Value("garbage"), older, false, false},
        {"neither", std::nullopt, std::nullopt, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // An absent optional removes the key, which also clears what the previous row had stored.
        TNAudioDefaultsSet(kHotkeysDefaultsKey, row.newer);
        TNAudioDefaultsSet(kOlderHotkeysDefaultsKey, row.older);
        // Even the row holding "garbage" reports no problem. It simply yields no hot keys, and the
        // older record next to it is not consulted.
        EXPECT_TRUE(readAfresh().empty());
        EXPECT_EQ(manager.existingHotkey(kMute) != nullptr, row.muteRead);
        EXPECT_EQ(manager.existingHotkey(kUp) != nullptr, row.upRead);
    }
}

TEST_F(HotKeyStorage, EntriesAreReadInOrderTheLastOfOneIdentifierWinsAndNoneIsActive)
{
    // A uuid may itself be JSON text. This one has to be read as the quick-config identifier with
    // target "Q".
    const std::string profile = R"({"profile":{"type":"loadProfile","uuid":"Q"}})";
    Array entries{
        Value(entry(kMute.uid(), archived(1, kCommand))),
        Value(entry(kMute.uid(), archived(2, kOption))),
        // An older entry: its uuid names it, and "hotkeyType" makes it a global one whatever "identifier" says.
        Value(Dictionary{{"uuid", "BTNFHotkey"}, {"identifier", kUp.uid()}, {"hotkeyType", "volumeUp"}, {"data", Value(archived(3, kCommand))}}),
        // No uuid and no identifier: a fresh uuid, read as a global name.
        Value(Dictionary{{"data", Value(archived(4, kCommand))}}),
        Value(Dictionary{{"uuid", profile}, {"data", Value(archived(5, kCommand))}}),
    };
    // Stored under the older key while the newer one is absent, so the read falls through to it.
    TNAudioDefaultsSet(kOlderHotkeysDefaultsKey, managerRecord(entries));
    ASSERT_TRUE(readAfresh().empty());

    // Five entries give four hot keys, because the first two share one identifier and become one:
    // mute, BTNFHotkey, the one with a fresh uuid, and Q.
    ASSERT_EQ(manager.hotkeys().size(), 4u);
    auto mute = manager.existingHotkey(kMute);
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->data.get(), bytesOf(archived(2, kOption))) << "the last entry's shortcut";
    EXPECT_NE(manager.existingHotkey(TNHotkeyIdentifier::global("BTNFHotkey", TNHotkeyType::volumeUp)), nullptr);
    // The third entry carries this identifier, but its "hotkeyType" decides, so no device hot key
    // may appear.
    EXPECT_EQ(manager.existingHotkey(kUp), nullptr);
    EXPECT_NE(manager.existingHotkey(TNHotkeyIdentifier::quickConfig("Q", TNHotkeyType::loadQuickConfig)), nullptr);
    for (const auto& [identifier, hotkey] : manager.hotkeys()) {
        SCOPED_TRACE(identifier.uid());
        EXPECT_FALSE(hotkey->active);
        // The entries do hold valid shortcuts. They stay unregistered because reading leaves each
        // hot key inactive.
        EXPECT_EQ(hotkey->systemHotKey().hotKeyCombo(), std::nullopt) << "nothing registers before its owner asks";
        // The map key, the uid and the identifier of a hot key have to agree, since lookups go by
        // the first and records are written from the others.
        EXPECT_EQ(hotkey->uid(), identifier.uid());
        EXPECT_EQ(hotkey->identifier, identifier);
        // Of the entries above, the one with neither uuid nor identifier ends up here. A uuid as
        // text is 32 hexadecimal digits and 4 hyphens, hence 36.
        if (identifier.kind == TNHotkeyIdentifier::Case::global && identifier.type == TNHotkeyType::none) {
            EXPECT_EQ(identifier.target.size(), 36u) << "a fresh uuid";
        }
    }

    // Writing never touches the older key.
    manager.save();
    EXPECT_EQ(stored(kOlderHotkeysDefaultsKey), managerRecord(entries));
    EXPECT_EQ(hotkeysDefaultsKey(), kHotkeysDefaultsKey);
}

TEST_F(HotKeyStorage, EntriesThatCannotBeReadAreKeptSaidAndWrittenBackAsTheyWere)
{
    // Two different failures: an entry that is no dictionary at all, and a dictionary whose "data"
    // is text instead of bytes.
    const Value notADictionary("a text");
    const Value dataOfTheWrongKind(Dictionary{{"uuid", kUp.uid()}, {"data", "AAEC"}});
    const Data undecodable{1, 2, 3};
    TNAudioDefaultsSet(kHotkeysDefaultsKey, managerRecord({notADictionary, dataOfTheWrongKind, Value(entry(kMute.uid(), undecodable))}));

    const std::vector<std::string> problems = readAfresh();
    // Three entries but two problems. The third has bytes of the right kind, so it loads as a hot
    // key although those bytes decode to no combination.
    ASSERT_EQ(problems.size(), 2u);
    // The number in the message is the entry's position in the stored list, counted from 0.
    EXPECT_NE(problems[0].find("hot key 0 of \"hotkeys.v1\" was kept unread: an entry is no dictionary"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("\"data\" is no bytes"), std::string::npos) << problems[1];

    auto mute = manager.existingHotkey(kMute);
    ASSERT_NE(mute, nullptr);
    EXPECT_EQ(mute->keyEquivalent(), "") << "bytes that do not decode show nothing";
    EXPECT_EQ(mute->combination(), std::nullopt);
    // Activated on purpose: with data present and the hot key active, the undecodable bytes are
    // the one thing left that keeps it from registering.
    mute->setActive(true);
    EXPECT_EQ(mute->systemHotKey().hotKeyCombo(), std::nullopt) << "and register nothing";

    manager.save();
    const Array& written = storedEntries();
    // The order changes on the way back. The hot key that loaded is written first, then the unread
    // entries in their old order, so the entry read at position 2 is now at 0.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(*written[0].find("data"), Value(undecodable)) << "the bytes are kept for a later version to read";
    EXPECT_EQ(written[1], notADictionary);
    EXPECT_EQ(written[2], dataOfTheWrongKind);
}

TEST_F(HotKeyStorage, OnlyHotKeysWithAShortcutAndALiveTargetAreWritten)
{
    start();
    auto group = TNPresetGroupList::quickConfigs();
    // This one is put in the group, which makes it a live target. "GONE" in the rows names one
    // that was never added.
    auto kept = TNQuickConfig::create();
    group->addPresetAndSave(kept);
    const struct {
        const char* label;
        TNHotkeyIdentifier identifier;
        bool withShortcut;
        bool written;
    } rows[] = {
        {"a source's", kMute, true, true},
        {"without a shortcut", TNHotkeyIdentifier::model("SRC", TNHotkeyType::volumeDown), false, false},
        {"a device's", kUp, true, true},
        {"the global one", TNHotkeyIdentifier::global("BTNFHotkey", TNHotkeyType::bringTonaraForward), true, true},
        {"a Vedid Uvazod in the group", TNHotkeyIdentifier::quickConfig(kept->uid(), TNHotkeyType::loadQuickConfig), true, true},
        {"a Vedid Uvazod that is gone", TNHotkeyIdentifier::quickConfig("GONE", TNHotkeyType::loadQuickConfig), true, false},
        {"loading a Vedid Uvazod from another case", TNHotkeyIdentifier::model(kept->uid(), TNHotkeyType::loadQuickConfig), true, false},
    };
    // Each row with a shortcut takes the next key code, 10 to 15, so no two hot keys share a
    // combination.
    uint16_t key = 10;
    for (const auto& row : rows) {
        auto hotkey = manager.hotkey(row.identifier, false);
        // The label doubles as the reason, so each written record can be matched to its row
        // further down.
        hotkey->registrationPreventionReason = row.label;
        if (row.withShortcut)
            hotkey->setData(bytesOf(archived(key++, kCommand)));
    }
    manager.save();
    // Held in a local because the pointers that find() returns lead into it.
    std::optional<Value> header = stored(kHotkeysDefaultsKey);
    ASSERT_TRUE(header && header->dictionary());
    EXPECT_EQ(*header->find("type"), Value("TNHotKeyManager"));
    EXPECT_EQ(*header->find("version"), Value(int64_t{1}));
    EXPECT_EQ(*header->find("uuid"), Value(manager.uuid()));

    // Indexed by identifier, so the check does not depend on the order in which the manager writes
    // its hot keys.
    std::map<std::string, Dictionary> written;
    for (const Value& record : storedEntries())
        written[*record.find("identifier")->string()] = *record.dictionary();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto found = written.find(row.identifier.uid());
        // Checks both directions: a row marked as written must be there, and one marked as left
        // out must be missing. The last row shows that a live uid is not enough when the
        // identifier is of another kind.
        ASSERT_EQ(found != written.end(), row.written);
        if (!row.written)
            continue;
        const Dictionary& record = found->second;
        EXPECT_EQ(*record.find("type"), Value("TNHotkey"));
        EXPECT_EQ(*record.find("uuid"), Value(row.identifier.uid()));
        EXPECT_EQ(*record.find("version"), Value(int64_t{1}));
        EXPECT_EQ(*record.find("preventionReason"), Value(row.label));
        EXPECT_EQ(record.find("data")->data()->bytes().size(), manager.existingHotkey(row.identifier)->data.get().size());
    }
}

TEST_F(HotKeyStorage, ADefaultsRecordHasNoShortcutAndNoReasonAndTheUidCannotBeReplaced)
{
    auto hotkey = manager.hotkey(kMute, true);
    hotkey->setData(bytesOf(archived(1, kCommand)));
    hotkey->registrationPreventionReason = "to mute";
    // With the defaults context the record keeps its identifier, while the shortcut becomes empty
    // bytes and the reason is left out altogether. The empty "data" is still present as a key.
    const Dictionary defaults = TNHotKeyManager::hotkeyRecord(*hotkey, {StorageContext::defaults()});
    EXPECT_EQ(*defaults.find("data"), Value(Data()));
    EXPECT_EQ(defaults.find("preventionReason"), nullptr);
    EXPECT_EQ(*defaults.find("identifier"), Value(kMute.uid()));

    // Neither call may change the uid: another value is ignored, and the same value is accepted
    // without effect. The manager's map is keyed by the identifier, so a changed uid would no
    // longer match its place there.
    hotkey->setUuid("ANOTHER");
    EXPECT_EQ(hotkey->uid(), kMute.uid());
    hotkey->setUuid(kMute.uid());
    EXPECT_EQ(hotkey->uid(), kMute.uid());
}

// A Vedid Uvazod record's hot key goes through the same bounded reader as the defaults: an archive naming a
// class outside the property lists makes no combination, and the rest of the record still loads.
TEST_F(HotKeyStorage, AVedidUvazodRecordsCombinationIsReadOnlyThroughTheBoundedReader)
{
    start();
    // One object serves all rows. The first row leaves ⌥ ⌘ K in it, so the empty results after it
    // also show that a failed read does not keep the former combination.
    auto config = TNQuickConfig::create();
    const std::string identifier = config->shortcut()->identifier.uid();
    const struct {
        const char* label;
        Data data;
        std::string keyEquivalent;
    } rows[] = {
        {"a combination", archived(40, kOption | kCommand), "⌥ ⌘ K"},
        {"an archive naming another class",
            platform::foundation::KeyedArchiver::archivedData(Value(Dictionary{{"keyCode", int64_t{40}},
                {"modifiers", int64_t(kCommand)}, {"link", Value(platform::foundation::URL::fileURL("/x"))}}))
                .value(),
            ""},
        {"bytes that are no archive", Data{'n', 'o'}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Starts from the object's own stored form and replaces just the hot key, so the rest of
        // the record is valid in each row.
        Dictionary record = config->plist({StorageContext::store()});
        // The key has to be spelled exactly like this. The first row shows its combination because
        // decode looks the hot key up under this spelling.
        record.set("shorctut", Dictionary{{"type", "TNHotkey"}, {"uuid", identifier}, {"version", int64_t{1}},
                                   {"data", Value(row.data)}, {"preventionReason", "ignored"}});
        // The record as a whole must load even where its hot key's bytes are refused.
        ASSERT_TRUE(config->decode(record, {LoadContext::load()}));
        EXPECT_EQ(config->shortcut()->keyEquivalent(), row.keyEquivalent);
        // A combination that can be shown is also registered, and an empty text goes with no
        // registration.
        EXPECT_EQ(config->shortcut()->systemHotKey().hotKeyCombo().has_value(), !row.keyEquivalent.empty());
    }
}
