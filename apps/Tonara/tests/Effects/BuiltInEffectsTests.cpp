// The equaliser and headphone EQ effects, the rule by which a shipped node changes the sound, and the class each
// kind makes.
#include "EffectsTesting.h"

#include <fstream>

#include "StorableModelError.h"
#include "TNEqualizerEffectModel.h"
#include "TNGraphNodeProcessing.h"
#include "TNHeadphoneEQModel.h"
#include "TNHeadphoneProfileFile.h"
#include "WL10BandEqualizerNode.h"
#include "WLHeadphoneEQNode.h"
#include "WLStereoNodes.h"
#include "WLVolumeNode.h"
#include "platform/AppKit/OpenPanel.h"
#include "platform/AppKit/Window.h"
#include "platform/Concurrency/Task.h"

using namespace effectstesting;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::URL;
using platform::foundation::Value;

namespace {

// Adds to EffectTest what the file-based tests need: profile files on disk, a headphone EQ with
// its observers in place, and a clean open panel after each test.
class BuiltInEffects : public EffectTest {
protected:
    // The panel's scripted answers and its list of presented panels are static and so shared
    // between tests. The open panel test expects exactly one presented panel after its first
    // import, which a leftover record would upset.
    void TearDown() override
    {
        platform::appkit::OpenPanel::reset();
        EffectTest::TearDown();
    }
    // Binary mode keeps the "\r\n" in kProfileText as written on every platform. The stream is a
    // temporary, closed at the end of its statement, so the contents are on disk before the URL is
    // returned. A file of the same name is overwritten.
    URL writeFile(const std::string& name, const std::string& contents)
    {
        const std::filesystem::path path = std::filesystem::path(settings.path()) / name;
        std::ofstream(path, std::ios::binary) << contents;
        return URL::fileURL(path.string());
    }
    // The observers are set up here because several tests use the effect without a host, and
    // others need it to react to changes of its preset group.
    std::shared_ptr<TNHeadphoneEQModel> headphoneEQ()
    {
        auto made = std::dynamic_pointer_cast<TNHeadphoneEQModel>(effect(kHeadphoneEQNodeUID));
        made->setupObservers();
        return made;
    }
    // The manual preset is not part of this count, which is 0 until a profile is imported or
    // added.
    size_t userProfiles(const TNHeadphoneEQModel& eq) { return eq.presetGroup()->presets().size(); }
};

// A band in the form the node's configuration takes, with a capital "Q" fixed at 1.0. The older
// stored settings further down spell that key "q".
Value band(int type, double frequency, double gain)
{
    return Value(Dictionary{{"type", int64_t(type)}, {"frequency", frequency}, {"gain", gain}, {"Q", 1.0}});
}

// Covers a comment line, a filter that is off and a line ending in "\r\n". The preamp and the
// filters at 105 Hz and 8000 Hz make three bands; the one at 2000 Hz makes none.
constexpr const char* kProfileText =
    "# measured\n"
    "Preamp: -6.5 dB\n"
    "Filter 1: ON PK Fc 105 Hz Gain -2.1 dB Q 0.70\n"
    "Filter 2: OFF PK Fc 2000 Hz Gain 4 dB Q 1\n"
    "Filter 3: ON HSC Fc 8000 Hz Gain 3.5 dB Q 0.71\r\n";

TEST(GraphNodeProcessing, EachKindChangesTheSoundOnlyWhenItsSettingsDoAndNeverWhenBypassed)
{
    struct Row {
        const char* name;
        const char* className;
        std::function<void(WLNode&)> set;
        bool processing;
    };
    // The less obvious rows: a preamp of 0.50005 is close enough to the neutral 0.5 to count as
    // flat, while 0.6 is not. The volume node is judged by its overdrive, so a gain of 0.3 does
    // not count as processing. A high pass changes the sound even with a gain of 0, unlike a peak.
    // A kind without a rule of its own counts as processing.
    const Row rows[] = {
        {"flat equaliser, neutral preamp", "WL10BandEqualizerNode", [](WLNode&) { }, false},
        {"flat equaliser, preamp 0.6", "WL10BandEqualizerNode",
            [](WLNode& n) { static_cast<WL10BandEqualizerNode&>(n).setPreampGain(float(TNEqualizerPreampGainDB(0.6))); }, true},
        {"flat equaliser, preamp 0.50005", "WL10BandEqualizerNode",
            [](WLNode& n) { static_cast<WL10BandEqualizerNode&>(n).setPreampGain(float(TNEqualizerPreampGainDB(0.50005))); }, false},
        {"equaliser with one band", "WL10BandEqualizerNode", [](WLNode& n) { static_cast<WL10BandEqualizerNode&>(n).setGain(1, 9); }, true},
        {"volume at 1", "WLVolumeNode", [](WLNode& n) { static_cast<WLVolumeNode&>(n).setGain(0.3f); }, false},
        {"volume boosted", "WLVolumeNode", [](WLNode& n) { static_cast<WLVolumeNode&>(n).setOverdrive(2); }, true},
        {"balance centred", "WLBalanceNode", [](WLNode&) { }, false},
        {"balance left", "WLBalanceNode", [](WLNode& n) { static_cast<WLBalanceNode&>(n).setBalance(-0.2f); }, true},
        {"pan centred", "WLPanNode", [](WLNode&) { }, false},
        {"pan right", "WLPanNode", [](WLNode& n) { static_cast<WLPanNode&>(n).setPan(0.5f); }, true},
        {"headphone EQ without bands", "WLHeadphoneEQNode", [](WLNode&) { }, false},
        {"headphone EQ with a flat peak", "WLHeadphoneEQNode",
            [](WLNode& n) { (void)n.updateFromConfig(Value(Dictionary{{"bands", Value(Array{band(0, 100, 0)})}})); }, false},
        {"headphone EQ with a boost", "WLHeadphoneEQNode",
            [](WLNode& n) { (void)n.updateFromConfig(Value(Dictionary{{"bands", Value(Array{band(0, 100, 3)})}})); }, true},
        {"headphone EQ with a high pass", "WLHeadphoneEQNode",
            [](WLNode& n) { (void)n.updateFromConfig(Value(Dictionary{{"bands", Value(Array{band(1, 40, 0)})}})); }, true},
        {"any other kind", "WLSyncNode", [](WLNode&) { }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto node = WLNode::createWithClassName(row.className);
        ASSERT_TRUE(node);
        row.set(*node);
        EXPECT_EQ(TNGraphNodeIsProcessing(*node), row.processing);
        // Has to follow the first check, as it is the same node: bypassing must override the
        // settings that made some of these rows true.
        node->setBypass(true);
        EXPECT_FALSE(TNGraphNodeIsProcessing(*node)) << "bypassed";
    }
}

TEST_F(BuiltInEffects, AnEffectProcessesWhileItsNodeChangesTheSound)
{
    auto eq = effect(kEqualizer10NodeUID);
    auto host = hostWith({eq});
    EXPECT_FALSE(eq->processing()) << "flat, neutral preamp";
    ASSERT_TRUE(eq->node()->setValueAtKeyPath(Value(3.0), "band2Gain"));
    EXPECT_TRUE(eq->processing()) << "a node no graph here runs: the daemon runs its copy";
    // Preparing and stopping the local graph node must not affect the answer, which rests on the
    // node's settings and not on whether it is running here.
    eq->node()->graphNode()->prepare(48000);
    eq->node()->graphNode()->stop();
    EXPECT_TRUE(eq->processing()) << "a local graph stopping it changes nothing";
}

TEST_F(BuiltInEffects, EachKindMakesItsClassNamedForTheKind)
{
    struct Row {
        const char* uid;
        const char* className;
        const char* displayName;
        bool editor;
    };
    // A null display name means that the kind's own name is expected. The two balance kinds share
    // one class and one menu name.
    const Row rows[] = {
        {kEqualizer10NodeUID, "TNEqualizerEffectModel", "10-Band EQ", true},
        {kHeadphoneEQNodeUID, "TNHeadphoneEQModel", nullptr, false},
        {kBalanceNodeUID, "TNBalanceOrTNPanEffectModel", "Balance & Pan", false},
        {kPanNodeUID, "TNBalanceOrTNPanEffectModel", "Balance & Pan", false},
        {kVolumeNodeUID, "TNVolumeOverdriveEffectModel", "Volume Overdrive", false},
        {kDehumNodeUID, "TNEffectModel", nullptr, true},
        {kLowPassFilterNodeUID, "TNEffectModel", nullptr, true},
        {"aufx.dely.Test", "TNAudioUnitEffectModel", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        auto kind = TNEffectDescriptor(row.uid);
        ASSERT_TRUE(kind);
        EXPECT_EQ(TNEffectModel::effectClassName(*kind), row.className);
        auto made = TNEffectModel::makeEffect(kind);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->storableClassName(), row.className);
        EXPECT_EQ(TNEffectDisplayName(*kind), row.displayName ? row.displayName : kind->name());
        EXPECT_EQ(TNEffectHasEditor(*kind), row.editor);
        // The balance and pan class is left out because it starts on the balance node whichever of
        // its kinds was asked for, so the pan row would not match.
        if (std::string(row.className) != "TNBalanceOrTNPanEffectModel") {
            EXPECT_EQ(made->descriptor()->uid(), row.uid) << "the kind's own node";
        }
    }
    // No descriptor gives no effect, so a caller has to check the result.
    EXPECT_FALSE(TNEffectModel::makeEffect(nullptr));
}

TEST_F(BuiltInEffects, OlderEqualizerRecordsMoveTheirFlatSettingsIntoTheNode)
{
    // The older form keeps the bands and preamp flat in "nodeSettings", on a scale where 0.5 is
    // neutral, and names the kind by its older identifier.
    const Dictionary older{{"type", "TNEqualizerEffectModel"}, {"uuid", "5F0C1A4E-6B5B-4C8E-9D0E-0A1B2C3D4E5F"},
        {"version", int64_t(1)}, {"nodeDescriptor", kOlderEqualizer10NodeUID},
        {"nodeSettings", Value(Dictionary{{"band3", 0.75}, {"band9", 0.25}, {"preamp", 0.5}})}};
    const Dictionary migrated = TNEqualizerEffectModel::migratedRecord(older);
    // Within this test the name hides the fixture's settings, whose path the file tests use.
    const Value* settings = migrated.find(Value("nodeSettings"));
    ASSERT_TRUE(settings && settings->dictionary());
    const Value* graph = settings->dictionary()->find(Value("graphNode"));
    ASSERT_TRUE(graph && graph->dictionary()) << "the settings are a node archive now";
    EXPECT_EQ(*migrated.find(Value("nodeDescriptor")), Value(kOlderEqualizer10NodeUID)) << "the stored kind is left";

    // Decoding is given the unmigrated record, so it has to migrate on its own. The older
    // identifier still leads to a WL10BandEqualizerNode.
    auto eq = std::make_shared<TNEqualizerEffectModel>();
    ASSERT_TRUE(eq->decode(older, {LoadContext::load()}));
    auto node = std::dynamic_pointer_cast<WL10BandEqualizerNode>(eq->node()->graphNode());
    ASSERT_TRUE(node);
    // Both bands fit 24 × (value − 0.5): 0.75 gives 6 and 0.25 gives -6. Band 0 is not in the
    // record and reads as 0.
    EXPECT_FLOAT_EQ(*node->gainForBand(3), 6) << "0.75 on the older scale is half the way up";
    EXPECT_FLOAT_EQ(*node->gainForBand(9), -6);
    EXPECT_FLOAT_EQ(*node->gainForBand(0), 0);
    EXPECT_FLOAT_EQ(node->preampGain(), 0) << "0.5 is the neutral preamp";

    struct Row {
        const char* name;
        Dictionary record;
    };
    // The older record with its migrated settings put back in: migrating a second time must change
    // nothing, or settings already converted would be scaled again.
    Dictionary current = older;
    current.set(Value("nodeSettings"), *settings);
    // Each row lacks one thing the migration needs, namely flat settings, a known kind, a
    // dictionary or a stored kind. The record must then come back equal to the one given, without
    // an error.
    const Row unchanged[] = {
        {"settings with a graph node", current},
        {"a kind no descriptor has", Dictionary{{"nodeDescriptor", "com.velmora.Gone"}, {"nodeSettings", Value(Dictionary{{"band3", 0.75}})}}},
        {"settings that are no dictionary", Dictionary{{"nodeDescriptor", kEqualizer10NodeUID}, {"nodeSettings", "band3"}}},
        {"no stored kind", Dictionary{{"nodeSettings", Value(Dictionary{{"band3", 0.75}})}}},
    };
    for (const Row& row : unchanged) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNEqualizerEffectModel::migratedRecord(row.record), row.record);
    }
}

platform::concurrency::Async<void> setBand(std::shared_ptr<TNEffectModel> model, EffectParameterEntity entity, double value)
{
    co_await model->setParameter(entity, value);
}

TEST_F(BuiltInEffects, EqualizerBandParametersAnswerToTheirShortNames)
{
    struct Row {
        const char* given;
        const char* used;
    };
    // "Gain" is added to a bare band name and to nothing else here: "preamp" and "bypass" stay as
    // they are, and a name already in its long form is not extended twice.
    for (const Row& row : {Row{"band3", "band3Gain"}, Row{"band3Gain", "band3Gain"}, Row{"preamp", "preamp"},
             Row{"preampGain", "preampGain"}, Row{"bypass", "bypass"}}) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(TNEqualizerEffectModel::parameterIdentifier(row.given), row.used);
    }

    auto eq = effect(kEqualizer10NodeUID);
    // Both forms find the same parameter, but the entity returned keeps the identifier it was
    // asked for. An unknown band such as "band42" gives no entity.
    std::optional<EffectParameterEntity> longForm = eq->parameter("band3Gain");
    std::optional<EffectParameterEntity> shortForm = eq->parameter("band3");
    ASSERT_TRUE(longForm && shortForm);
    EXPECT_EQ(shortForm->id.parameter, "band3") << "the caller's identifier";
    EXPECT_EQ(shortForm->name, longForm->name);
    EXPECT_FALSE(eq->parameter("band42"));

    // The entity still carries "band3", so setParameter has to translate the short name itself for
    // the 5 to reach the band's gain.
    auto task = platform::concurrency::runTask(setBand, eq, *shortForm, 5.0);
    world.runUntil([&] { return task.isFinished(); });
    auto node = std::dynamic_pointer_cast<WL10BandEqualizerNode>(eq->node()->graphNode());
    EXPECT_FLOAT_EQ(*node->gainForBand(3), 5) << "the short name set the band's gain";
}

TEST_F(BuiltInEffects, ProfileNamesDropEveryCopyOfTheExtension)
{
    struct Row {
        const char* path;
        const char* name;
    };
    // The last extension is removed together with its repeats: "x.txt.txt" becomes "x". A
    // different extension beneath it stays, so "a.txt.json" becomes "a.txt".
    for (const Row& row : {Row{"/p/x.txt.txt", "x"}, Row{"/p/Studio Cans.txt", "Studio Cans"}, Row{"/p/a.json", "a"},
             Row{"/p/plain", "plain"}, Row{"/p/a.txt.json", "a.txt"}}) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(TNHeadphoneEQModel::profileName(URL::fileURL(row.path)), row.name);
    }
}

TEST_F(BuiltInEffects, ImportingTheSameProfileTwiceAddsItOnce)
{
    auto eq = headphoneEQ();
    auto host = hostWith({eq});
    const URL file = writeFile("Studio Cans.txt.txt", kProfileText);
    ASSERT_TRUE(eq->importHeadphoneProfileFrom(file));
    ASSERT_EQ(userProfiles(*eq), 1u);
    auto profile = std::dynamic_pointer_cast<HPEQProfile>(eq->presetGroup()->presets()[0]);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name(), "Studio Cans");
    EXPECT_EQ(profile->url(), "");
    EXPECT_NE(profile->provider(), profile->version());
    auto node = std::dynamic_pointer_cast<WLHeadphoneEQNode>(eq->node()->graphNode());
    ASSERT_EQ(node->bands().size(), 3u) << "the preamp and the two filters that are on";
    // Finds a band by exact frequency, or gives null. Exact comparison works because the
    // frequencies asked for are whole numbers that a float holds precisely.
    auto bandAt = [&](float frequency) {
        auto found = std::find_if(node->bands().begin(), node->bands().end(), [&](const auto& b) { return b->frequency() == frequency; });
        return found == node->bands().end() ? nullptr : *found;
    };
    ASSERT_TRUE(bandAt(100000) && bandAt(105) && bandAt(8000));
    EXPECT_FLOAT_EQ(bandAt(100000)->gain(), -6.5f) << "the preamp as a shelf over the whole range";
    EXPECT_FLOAT_EQ(bandAt(8000)->gain(), 3.5f);
    EXPECT_FALSE(bandAt(2000)) << "a filter that is off";
    EXPECT_EQ(eq->presetSummary(), "Studio Cans");
    EXPECT_EQ(eq->axValueDescription(), "Studio Cans");

    // Empties the node first, so that the three bands found afterwards must come from the second
    // import. That file has another name but the same text, and the summary stays "Studio Cans": a
    // profile is recognised by its settings and not by its file name. The node pointer from before
    // is read again, so the reset and the import have to work on the same graph node.
    eq->resetNodeToDefaultsKeepingGraphNodeUID();
    ASSERT_TRUE(eq->importHeadphoneProfileFrom(writeFile("copy.txt", kProfileText)));
    EXPECT_EQ(userProfiles(*eq), 1u) << "the second import applies the profile it already has";
    EXPECT_EQ(node->bands().size(), 3u);
    EXPECT_EQ(eq->presetSummary(), "Studio Cans");
}

TEST_F(BuiltInEffects, AProfileFileThatCannotBeUsedChangesNothing)
{
    auto eq = headphoneEQ();
    // Starts from one good profile, so that "nothing changed" is checked against real settings and
    // not against an empty node.
    ASSERT_TRUE(eq->importHeadphoneProfileFrom(writeFile("kept.txt", kProfileText)));
    const Dictionary before = eq->presetSettings();
    struct Row {
        const char* name;
        URL url;
        int64_t code;
    };
    // Each kind of failure has its own code. The eleven filter lines are well formed one by one,
    // so it is their number that is refused. The large file is one byte over the bound and is
    // reported as too large rather than corrupt, so its size is judged before its contents.
    const Row rows[] = {
        {"missing", URL::fileURL((std::filesystem::path(settings.path()) / "none.txt").string()), kHeadphoneProfileFileNotFound},
        {"a folder", URL::fileURL(std::filesystem::path(settings.path()).string()), kHeadphoneProfileFileUnreadable},
        {"not a profile", writeFile("notes.txt", "Buy milk\n"), kHeadphoneProfileFileCorrupt},
        {"empty", writeFile("empty.txt", ""), kHeadphoneProfileFileCorrupt},
        {"too many filters", writeFile("many.txt", [] {
             std::string text;
             for (int i = 1; i <= 11; ++i)
                 text += "Filter " + std::to_string(i) + ": ON PK Fc 100 Hz Gain 1 dB Q 1\n";
             return text;
         }()), kHeadphoneProfileFileCorrupt},
        {"a gain out of range", writeFile("loud.json", R"({"filters":[{"type":"PK","frequency":100,"gain":480}]})"),
            kHeadphoneProfileFileCorrupt},
        {"over the size bound", writeFile("big.txt", std::string(kMaxHeadphoneProfileFileSize + 1, '#')),
            kHeadphoneProfileFileTooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::Result<void> imported = eq->importHeadphoneProfileFrom(row.url);
        ASSERT_FALSE(imported);
        EXPECT_EQ(imported.error().code, row.code);
        // The group and the node must both be untouched. All rows share one effect, so anything a
        // failed import left behind would also show in the rows after it.
        EXPECT_EQ(userProfiles(*eq), 1u);
        EXPECT_EQ(eq->presetSettings(), before);
    }
}

TEST_F(BuiltInEffects, TheOpenPanelImportsTheChosenFileAndReportsFailuresButNotCancelling)
{
    auto eq = headphoneEQ();
    using platform::appkit::OpenPanel;
    // The panel's answer has to be scripted before the import asks for it. The outcome arrives on
    // the world's later turns, hence the run until idle after each import.
    OpenPanel::scriptCancellation();
    eq->importHeadphoneProfile();
    world.runUntilIdle();
    EXPECT_EQ(userProfiles(*eq), 0u);
    ASSERT_EQ(OpenPanel::presented().size(), 1u);
    const OpenPanel::Record asked = OpenPanel::presented()[0];
    EXPECT_EQ(asked.presentation, OpenPanel::Presentation::Modal) << "no window to hold a sheet";
    EXPECT_FALSE(asked.canChooseDirectories);
    EXPECT_FALSE(asked.allowsMultipleSelection);
    EXPECT_EQ(asked.allowedContentTypes, (std::vector<std::string>{"public.plain-text", "public.json"}));

    OpenPanel::scriptChoice({writeFile("Over Ears.json", R"({"preamp":-3,"filters":[{"type":"LSC","frequency":105,"gain":4,"q":0.7}]})")});
    eq->importHeadphoneProfile();
    world.runUntilIdle();
    ASSERT_EQ(userProfiles(*eq), 1u);
    EXPECT_EQ(eq->presetGroup()->presets()[0]->name(), "Over Ears");
    // Covers both imports so far: neither the cancelled panel nor the successful file may have
    // reported an error.
    EXPECT_TRUE(MWErrorWindow::shared()->tokens().empty());

    // "XX" is no filter type, so the file has no usable filter and exactly one error is expected.
    OpenPanel::scriptChoice({writeFile("broken.txt", "Filter 1: ON XX Fc 1 Hz\n")});
    eq->importHeadphoneProfile();
    world.runUntilIdle();
    EXPECT_EQ(userProfiles(*eq), 1u);
    EXPECT_EQ(MWErrorWindow::shared()->tokens().size(), 1u) << "a file that is no profile is reported";

    std::weak_ptr<TNHeadphoneEQModel> gone = eq;
    OpenPanel::scriptChoice({writeFile("late.txt", kProfileText)});
    // With a key window present the panel is shown as a sheet, where the first import had to run
    // modally.
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 200));
    window->makeKeyAndOrderFront();
    eq->importHeadphoneProfile();
    EXPECT_EQ(OpenPanel::presented().back().presentation, OpenPanel::Presentation::Sheet);
    // Drops the test's strong reference while the sheet's answer is still pending. The weak
    // pointer can expire only if neither the panel nor its completion keeps the effect alive.
    eq.reset();
    world.runUntilIdle();
    EXPECT_TRUE(gone.expired()) << "the sheet's completion holds the effect weakly";
    window->close();
}

TEST_F(BuiltInEffects, AHeadphoneEQMatchingNoProfileFallsBackToANeutralNodeUnlessBrowsingOrFlat)
{
    const Dictionary bands{{"bands", Value(Array{band(0, 250, 4)})}};
    struct Row {
        const char* name;
        bool browsing;
        bool knownProfile;
        bool flat;
        bool reset;
    };
    // Decoded settings are dropped in the first row alone, where they match no profile, no browser
    // is open and the node is not flat. Each of the other rows changes one of those conditions.
    const Row rows[] = {
        {"unknown settings", false, false, false, true},
        {"a profile of the group", false, true, false, false},
        {"the browser is open", true, false, false, false},
        {"already flat", false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Preset groups are shared beyond a single effect. Without this, "Mine" saved by the
        // second row would still match in the browsing row, which would then pass for the wrong
        // reason.
        TNPresetGroupList::reset();
        auto eq = headphoneEQ();
        auto host = hostWith({eq});
        if (!row.flat)
            eq->setPresetSettings(bands);
        // The profile is made from the settings the effect has now, so the record taken below
        // finds its match in the group.
        if (row.knownProfile)
            eq->presetGroup()->addPresetAndSave(TNPreset::make<HPEQProfile>("Mine", eq->presetSettings()));
        if (row.browsing)
            eq->openProfileBrowser();
        // The record is taken before the node is emptied, so whatever the node holds after
        // decoding comes from the record or from the fallback.
        const Dictionary record = eq->plist({StorageContext::store()});
        eq->resetNodeToDefaultsKeepingGraphNodeUID();
        ASSERT_TRUE(eq->decode(record, {LoadContext::load()}));
        auto node = std::dynamic_pointer_cast<WLHeadphoneEQNode>(eq->node()->graphNode());
        // The sound is changed in just the two rows that keep their bands: the known profile and
        // the open browser.
        EXPECT_EQ(TNGraphNodeIsProcessing(*node), !(row.reset || row.flat));
        EXPECT_TRUE(eq->node()->isEnabled()) << "the node follows the effect's enabled state";
        if (row.reset) {
            EXPECT_EQ(node->uid(), TNEffectModel::kGraphNodePrefix + eq->uid()) << "a reset keeps the graph node's identity";
        }
    }
}

TEST_F(BuiltInEffects, DeletingTheProfileInUseResetsTheEffectAtTheGroupsCommit)
{
    auto eq = headphoneEQ();
    auto host = hostWith({eq});
    ASSERT_TRUE(eq->importHeadphoneProfileFrom(writeFile("mine.txt", kProfileText)));
    auto node = std::dynamic_pointer_cast<WLHeadphoneEQNode>(eq->node()->graphNode());
    ASSERT_TRUE(TNGraphNodeIsProcessing(*node));
    // Replacing the presets only edits the group. The effect's reaction is checked after
    // commitModel, which has to follow.
    ASSERT_TRUE(eq->presetGroup()->replacePresets({}));
    eq->presetGroup()->commitModel();
    EXPECT_FALSE(TNGraphNodeIsProcessing(*node)) << "back to the neutral node";
    EXPECT_EQ(eq->presetSummary(), TNHeadphoneEQModel::kSelectProfileSummary) << "on the manual preset now";
}

TEST_F(BuiltInEffects, TheBrowserRestoresTheNodeOnCancelAndUndoRecordsTakeTheArchiveFromBeforeBrowsing)
{
    auto eq = headphoneEQ();
    auto host = hostWith({eq});
    ASSERT_TRUE(eq->importHeadphoneProfileFrom(writeFile("mine.txt", kProfileText)));
    // Taken before the browser opens, as the state that undo records must carry during the visit.
    const Dictionary before = eq->nodeArchiveDictionary();
    eq->openProfileBrowser();
    EXPECT_TRUE(eq->profileBrowserPresented());
    EXPECT_EQ(eq->browserModel()->beginCount(), 1);
    // Stands for trying out another profile while the browser is open, so the node now differs
    // from the archive taken at opening.
    eq->setPresetSettings(Dictionary{{"bands", Value(Array{band(0, 1000, -9)})}});
    // An undo record carries the archive from before browsing, so a profile merely tried out does
    // not enter it. A record for storing takes the node as it is now.
    EXPECT_EQ(*eq->plist({StorageContext::undo()}).find(Value("nodeArchive")), Value(before));
    EXPECT_NE(*eq->plist({StorageContext::store()}).find(Value("nodeArchive")), Value(before));

    eq->closeEditor();
    EXPECT_FALSE(eq->profileBrowserPresented()) << "closing the editor cancels the browser";
    EXPECT_FALSE(eq->browserModel()->archiveAtOpen());
    // The expected settings pass through a newly made profile, so both sides are compared in the
    // form a profile hands out. The -9 dB band tried in the browser must be gone.
    EXPECT_EQ(eq->presetSettings(), TNPreset::make<HPEQProfile>("x", eq->presetGroup()->presets()[0]->settings())->settings());
}

TEST_F(BuiltInEffects, EachVisitOfTheBrowserReadsTheCatalogueUntilTheNextVisitOrACancel)
{
    auto eq = headphoneEQ();
    auto host = hostWith({eq});
    auto browser = eq->browserModel();
    std::vector<HPEQCatalogueCompletion> reads;
    // The reader keeps each completion instead of answering it, which lets the test finish the
    // reads late and out of order.
    browser->setCatalogueReader([&reads](HPEQCatalogueCompletion done) { reads.push_back(std::move(done)); });
    EXPECT_FALSE(browser->retrievingCatalogue()) << "nothing is read before the first visit";
    EXPECT_FALSE(browser->profileAtOpen());

    // The cast succeeds even for the manual preset, so the class alone does not tell whether there
    // is a profile to keep; profileAtOpen stays null on the first visit.
    auto inEffect = std::dynamic_pointer_cast<HPEQProfile>(eq->currentPreset());
    ASSERT_TRUE(inEffect) << "a headphone EQ's presets are profiles";
    eq->openProfileBrowser();
    EXPECT_TRUE(browser->retrievingCatalogue());
    EXPECT_FALSE(browser->profileAtOpen()) << "the manual preset is no profile to keep";
    eq->closeEditor();
    EXPECT_FALSE(browser->retrievingCatalogue()) << "cancelling stops the read";

    ASSERT_TRUE(eq->importHeadphoneProfileFrom(writeFile("mine.txt", kProfileText)));
    auto imported = std::dynamic_pointer_cast<HPEQProfile>(eq->currentPreset());
    ASSERT_TRUE(imported);
    // Opening twice without closing starts two visits. Together with the first one, reads[0], they
    // make three reads, and reads[2] belongs to the visit now open.
    eq->openProfileBrowser();
    eq->openProfileBrowser();
    EXPECT_EQ(browser->profileAtOpen(), imported) << "the profile in effect when the visit began";
    ASSERT_EQ(reads.size(), 3u) << "every visit reads the catalogue anew";
    const Dictionary catalogue{{"Lab", Value(Dictionary{{"Set 1", Value(Dictionary{{"Cans", Value(Dictionary{{"url", "Lab/Set 1/Cans.json"}})}})}})}};
    // Completes the read of the first, cancelled visit while a later one is waiting. It must
    // neither supply a source nor end the waiting state of the current read.
    reads[0](Value(catalogue));
    EXPECT_FALSE(browser->source()) << "the read of a visit that is over fills no rows";
    EXPECT_TRUE(browser->retrievingCatalogue());
    browser->cancel();
    browser->cancel();
    EXPECT_EQ(reads.size(), 3u) << "a second cancel reads nothing anew";
    EXPECT_FALSE(browser->retrievingCatalogue());
    // This is the latest read, but its visit was cancelled, so being the newest is not enough for
    // a result to be accepted.
    reads[2](Value(catalogue));
    EXPECT_FALSE(browser->source()) << "nor does one that completes after a cancel";
}

TEST_F(BuiltInEffects, OlderStoredHeadphoneSettingsAreUpgradedAndUnusableOnesEndTheDecoding)
{
    struct Row {
        const char* name;
        Dictionary settings;
        bool ok;
        size_t bands;
    };
    // The older form has its own preamp and lower-case "q". Upgrading turns the preamp into a band
    // of its own, so this one band becomes two.
    const Dictionary flat{{"provider", "Lab"}, {"name", "Cans"}, {"preamp", -4.0},
        {"bands", Value(Array{Value(Dictionary{{"type", int64_t(0)}, {"frequency", 300.0}, {"gain", 2.0}, {"q", 1.2}})})}};
    // One "profileSettings" wrapper is opened and a second is refused. Settings in the current
    // form keep their single band, as they have no separate preamp. A bad list or a negative
    // frequency fails the upgrade as a whole; no band is skipped.
    const Row rows[] = {
        {"flat older form", flat, true, 2},
        {"wrapped older form", Dictionary{{"profileSettings", Value(flat)}}, true, 2},
        {"current form", Dictionary{{"bands", Value(Array{band(0, 80, 1)})}}, true, 1},
        {"bands that are no list", Dictionary{{"provider", "Lab"}, {"bands", "none"}}, false, 0},
        {"a band out of range", Dictionary{{"name", "x"}, {"bands", Value(Array{Value(Dictionary{{"frequency", -5.0}})})}}, false, 0},
        {"wrapped twice", Dictionary{{"profileSettings", Value(Dictionary{{"profileSettings", Value(flat)}})}}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto upgraded = upgradedHeadphoneEQSettings(row.settings);
        ASSERT_EQ(upgraded.ok(), row.ok);
        auto eq = headphoneEQ();
        // A failed upgrade has to fail the decoding too, so that unusable settings are not taken
        // for an empty profile.
        platform::Result<void> decoded = eq->decode(Dictionary{{"nodeSettings", Value(row.settings)}}, {LoadContext::load()});
        EXPECT_EQ(decoded.ok(), row.ok);
        // A failed result holds no settings to look into, so the checks below apply to the
        // successful rows.
        if (!row.ok)
            continue;
        const Value* bands = upgraded->find(Value("bands"));
        ASSERT_TRUE(bands && bands->array());
        EXPECT_EQ(bands->array()->size(), row.bands);
    }
    auto upgraded = upgradedHeadphoneEQSettings(flat);
    // The upgrade also renames keys: "provider" becomes "providerName" and "name" becomes
    // "profileName".
    EXPECT_EQ(*upgraded->find(Value("providerName")), Value("Lab"));
    EXPECT_EQ(*upgraded->find(Value("profileName")), Value("Cans"));
}

TEST_F(BuiltInEffects, TheEqualizerAndHeadphoneEQKeepTheirPresetGroupsAndSummaries)
{
    // The group and type names are written out as literals, so a changed name fails here even if
    // the code uses it consistently.
    auto eq = effect(kEqualizer10NodeUID);
    EXPECT_EQ(eq->presetType(), "TN10BandEQPreset");
    EXPECT_EQ(eq->presetGroup()->qxBaseName(), "Equalizer10");
    auto headphones = headphoneEQ();
    EXPECT_EQ(headphones->presetType(), "HPEQProfile");
    EXPECT_EQ(headphones->presetGroup()->qxBaseName(), "Headphone EQ");
    EXPECT_EQ(headphones->presetSummary(), "Select Profile") << "on the manual preset";
    // With the manual preset there is no profile icon to show, yet the browser stays on offer,
    // since that is where a profile is chosen. The equaliser has no such browser.
    EXPECT_FALSE(headphones->presetIconVisible());
    EXPECT_TRUE(headphones->profileBrowserVisible());
    EXPECT_FALSE(eq->profileBrowserVisible());
}

} // namespace
