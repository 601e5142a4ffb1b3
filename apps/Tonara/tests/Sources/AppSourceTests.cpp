// AppSourceTests: application sources: finding and matching, processes, activity and visibility, special and web-app
// sources, their records and deferred effects, the meter and the volume range.
#include <atomic>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "CPKAudioSourceMenu.h"
#include "SourceTesting.h"
#include "StorableModelSync.h"
#include "TNAppModelSource.h"
#include "TNAudioPolicy.h"
#include "TNAudioUnitPolicy.h"
#include "platform/Foundation/Array.h"
#include "platform/System/RunningApplications.h"

using namespace sourcetesting;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

// A custom name changes neither path nor bundle identifier, so references with and without one
// still mean the same application; the matching tests rely on that.
MWApplicationReferencePtr app(const std::string& bundleID, std::optional<std::string> customName = std::nullopt)
{
    return MWApplicationReference::initWithFileRef(MWFileRef::initWithPath("/Applications/" + bundleID + ".app"), bundleID,
        std::move(customName));
}

// The process is made from the reference it is given, so passing a source's own appRef() yields a
// process that belongs to that source.
TNAudioProcessPtr processOf(const MWApplicationReferencePtr& reference, bool running = true)
{
    TNAudioProcessPtr process = TNAudioProcess::create(reference, std::nullopt, false);
    process->setIsRunning(running);
    return process;
}

// The running applications the workspace reports, counting how often it is asked.
class CountedApplications : public platform::system::RunningApplications {
public:
    std::vector<platform::system::RunningApplication> applications() const override
    {
        ++asked;
        return list;
    }
    std::vector<platform::system::RunningApplication> list;
    // Mutable because applications() is const and still has to count; atomic so that a question
    // from another thread is counted correctly.
    mutable std::atomic<int> asked{0};
};

// Each test runs with its own list of running applications and one kept-alive unit. Both are
// program-wide settings, so the destructor takes them back, or they would leak into the next test.
class AppSourceTest : public SourceTest {
protected:
    AppSourceTest()
    {
        TNModelSource::registerStorableClasses();
        // The member is initialised before the constructor's body runs, so the shared pointer
        // handed over here is already filled.
        platform::system::RunningApplications::setShared(running);
        TNAudioUnitPolicy::setKeepAlive({"aufx.keep.Test"});
    }
    ~AppSourceTest() override
    {
        platform::system::RunningApplications::setShared(nullptr);
        TNAudioUnitPolicy::setKeepAlive({});
        world.advance(2s);  // Past the running applications' cache, for the next test.
    }

    // The last argument turns reuse off: two calls with one bundle identifier give two sources, so
    // rows that share an identifier do not inherit each other's state.
    std::shared_ptr<TNAppModelSource> make(const std::string& bundleID)
    {
        return TNAppModelSource::findOrMake(app(bundleID), std::nullopt, std::nullopt, false);
    }
    // The order of the list is kept, so the tests compare the order of effects as well as their
    // presence.
    static std::vector<std::string> descriptors(const std::vector<std::shared_ptr<PXNodeDescriptor>>& list)
    {
        std::vector<std::string> uids;
        for (const auto& descriptor : list)
            uids.push_back(descriptor->uid());
        return uids;
    }
    static std::vector<std::string> chain(TNModelSource& source)
    {
        std::vector<std::string> uids;
        for (const auto& effect : source.currentEffects())
            uids.push_back(effect->descriptor()->uid());
        return uids;
    }

    // Empty at first, so no application counts as running until a test fills the list.
    std::shared_ptr<CountedApplications> running = std::make_shared<CountedApplications>();
};

TEST_F(AppSourceTest, ANewSourceHasTheVolumeAndEqualiserEffectsUnlessARecordBringsItsOwn)
{
    auto source = TNAppModelSource::create();
    EXPECT_EQ(chain(*source), (std::vector<std::string>{kVolumeNodeUID, kEqualizer10NodeUID}));
    // Four effects are offered but only two are placed in a new chain; balance and headphone
    // equaliser have to be added.
    EXPECT_EQ(descriptors(source->supportedEffects),
        (std::vector<std::string>{kBalanceNodeUID, kHeadphoneEQNodeUID, kEqualizer10NodeUID, kVolumeNodeUID}));
    EXPECT_TRUE(source->hasBoost);
    EXPECT_TRUE(source->hasFave);
    EXPECT_EQ(source->appRef(), TNAppModelSource::placeholderAppRef());

    // The effects key is present with an empty array. That counts as a chain of its own and
    // replaces the volume and equaliser effects a new source starts with.
    Dictionary record{{"type", Value("TNAppModelSource")}, {"version", Value(2)}, {"appReference", app("com.example.player")->plistRepresentation()},
        {"effects", Value(Array{})}};
    auto decoded = StorableModel::make<TNAppModelSource>(Value(record), {LoadContext::load()});
    ASSERT_TRUE(decoded);
    EXPECT_TRUE((*decoded)->currentEffects().empty()) << "the record's own (empty) chain";
    EXPECT_EQ((*decoded)->appRef()->bundleID(), "com.example.player");
}

TEST_F(AppSourceTest, FindingOrMakingASourceForAReference)
{
    auto player = TNAppModelSource::findOrMake(app("com.example.player"), std::nullopt, true, true);
    EXPECT_EQ(TNAppModelSource::findOrMake(app("com.example.player"), std::nullopt, std::nullopt, true), player) << "reused";
    EXPECT_EQ(TNAppModelSource::findOrMake(app("com.example.player", "Renamed"), std::nullopt, std::nullopt, true), player)
        << "custom names do not count for ordinary applications";
    // The application matches as before; only the last argument, false instead of true, makes the
    // result a different source.
    EXPECT_NE(TNAppModelSource::findOrMake(app("com.example.player"), std::nullopt, std::nullopt, false), player) << "made anew";
    EXPECT_TRUE(player->faved()) << "faved unchanged leaves the flag";

    // A uid passed along with reuse does not lead to a second source: the existing one is returned
    // and takes the new uid.
    auto adopted = TNAppModelSource::findOrMake(app("com.example.player"), std::string("NEW-UID"), std::nullopt, true);
    EXPECT_EQ(adopted, player);
    EXPECT_EQ(player->uid(), "NEW-UID");

    // Observing starts only now, so the earlier changes of uid and flag are not in the count.
    Recorder recorder;
    player->addChangeObserver(recorder);
    // Unlike std::nullopt, which leaves the flag alone, false clears it. The flag was true, so
    // this counts as one change; the same call again finds it false already and reports nothing.
    TNAppModelSource::findOrMake(app("com.example.player"), std::nullopt, false, true);
    EXPECT_FALSE(player->faved());
    EXPECT_EQ(recorder.changesOf(player.get()), 1) << "cleared once";
    TNAppModelSource::findOrMake(app("com.example.player"), std::nullopt, false, true);
    EXPECT_EQ(recorder.changesOf(player.get()), 1);

    // Both file references are null. If null files were taken as equal, these two applications
    // would fall together, so the bundle identifiers have to decide.
    auto fileless = TNAppModelSource::findOrMake(MWApplicationReference::initWithFileRef(nullptr, "com.example.one", std::nullopt),
        std::nullopt, std::nullopt, true);
    auto other = TNAppModelSource::findOrMake(MWApplicationReference::initWithFileRef(nullptr, "com.example.two", std::nullopt),
        std::nullopt, std::nullopt, true);
    EXPECT_NE(fileless, other) << "two bundle identifiers are two applications, with or without files";

    auto siri = CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppSiri);
    auto voiceOver = CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppVoiceOver);
    ASSERT_TRUE(siri && voiceOver);
    // matchingRef only looks up and makes nothing, so finding these two shows that the special
    // sources exist without having been asked for.
    auto siriSource = TNAppModelSource::matchingRef(siri);
    auto voiceOverSource = TNAppModelSource::matchingRef(voiceOver);
    ASSERT_TRUE(siriSource && voiceOverSource);
    EXPECT_NE(siriSource, voiceOverSource) << "special references are told apart by their custom names";
    EXPECT_EQ(siriSource->uid(), TNAudioPolicy::specialSources().at(std::string(CPKSpecialAppSiri))) << "a fixed uid";
    EXPECT_EQ(TNAppModelSource::findOrMake(siri, std::nullopt, std::nullopt, true), siriSource);
}

// If such a plain reference replaced the one a special source holds, the custom name would go with
// it, and the source could no longer be found by its special reference.
TEST_F(AppSourceTest, APlainReferenceOfASpecialApplicationLeavesEverySpecialSourceSpecial)
{
    for (std::string_view identifier : {CPKSpecialAppVoiceOver, CPKSpecialAppSiri, CPKSpecialAppFinder}) {
        SCOPED_TRACE(std::string(identifier));
        auto special = CPKAudioSourceMenu::appRefForSpecialApp(identifier);
        ASSERT_TRUE(special);
        // Names are copied before the plain reference is used, since reading them from the source
        // afterwards would compare a changed name with itself.
        std::vector<std::pair<std::shared_ptr<TNAppModelSource>, std::string>> before;
        for (const auto& source : TNAppModelSource::specialApps())
            before.emplace_back(source, source->name());
        // As the process refresh asks for an engine process of that application: no custom name.
        auto plain = MWApplicationReference::initWithFileRef(special->fileRef(), special->bundleID(), std::nullopt);
        // Which source comes back is left open; what counts is the state of the special ones
        // afterwards.
        ASSERT_TRUE(TNAppModelSource::findOrMake(plain, std::nullopt, std::nullopt, true));
        // All special sources are checked, not just the one whose application was asked for,
        // because a wrong match could alter a neighbour. Being found again by its own reference
        // shows that each is still reachable.
        for (const auto& [source, name] : before) {
            ASSERT_TRUE(source->appRef()->customName()) << name << " lost its special reference";
            EXPECT_EQ(source->name(), name);
            EXPECT_EQ(TNAppModelSource::matchingRef(source->appRef()), source);
        }
    }
}

TEST_F(AppSourceTest, ActivityAndVisibility)
{
    struct Row {
        const char* label;
        const char* bundleID;
        bool faved, excluded, tapActive;
        std::vector<std::pair<bool, bool>> processes;  // Running, recently active.
        bool hotkeyNow;
        bool active, visible;
    };
    // Ordinary sources need a running process and an active tap. A favourite of an ignored
    // application needs no process: its tap decides whether it is active, and it stays visible
    // when the tap is quiet. For an excluded source only recent activity counts, so the row with a
    // running process and an active tap still expects false. A recent hot key shows a source
    // without making it active.
    const Row rows[] = {
        {"running, tap active", "com.example.a", false, false, true, {{true, false}}, false, true, true},
        {"running, tap quiet", "com.example.a", false, false, false, {{true, false}}, false, false, false},
        {"no processes, tap active", "com.example.a", false, false, true, {}, false, false, false},
        {"favourite of an ignored application, tap active", "com.apple.dock", true, false, true, {}, false, true, true},
        {"favourite of an ignored application, tap quiet", "com.apple.dock", true, false, false, {}, false, false, true},
        {"excluded, only recently active", "com.example.a", false, true, false, {{false, true}}, false, true, true},
        {"excluded, running but not recently active", "com.example.a", false, true, true, {{true, false}}, false, false, false},
        {"a hot key acted just now", "com.example.a", false, false, false, {}, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = make(row.bundleID);
        source->setFaved(row.faved);
        source->setIsExcluded(row.excluded);
        giveTapActivity(*source, row.tapActive);
        world.runUntilIdle();
        std::vector<TNAudioProcessPtr> list;
        for (auto [isRunning, recently] : row.processes) {
            auto process = processOf(source->appRef(), isRunning);
            process->setRecentlyActive(recently);
            list.push_back(process);
        }
        source->setProcesses(list);
        // Stamped last, with the clock type the source itself declares, so that the trigger is as
        // fresh as can be when visible() is asked.
        if (row.hotkeyNow)
            source->lastHotkeyTrigger = TNModelSource::Clock::now();
        EXPECT_EQ(source->isActive(), row.active);
        EXPECT_EQ(source->visible(), row.visible);
    }
}

TEST_F(AppSourceTest, AnOpenEditorOrAMenuKeepsASourceShown)
{
    auto source = make("com.example.a");
    // The starting point: with no process, no tap activity and nothing open, the source is hidden,
    // so each later true has a single cause.
    EXPECT_FALSE(source->visible());
    source->currentEffects()[0]->rowFace().setPopoverPresented(true);
    EXPECT_TRUE(source->visible());
    // Closed before the menu opens; otherwise the editor could be what keeps the source visible in
    // the last check.
    source->currentEffects()[0]->rowFace().setPopoverPresented(false);
    source->setMenuPresented(true);
    EXPECT_TRUE(source->visible());
}

TEST_F(AppSourceTest, TheVoiceOverSourceHostsNoEffectsNoMenuBarItemAndAsksBeforeMuting)
{
    auto source = make("com.example.a");
    // Switched on first, so that the false below shows the VoiceOver reference taking the menu bar
    // item away, not merely a default.
    source->setMenuBar(true);
    source->setAppRef(CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppVoiceOver));
    EXPECT_FALSE(source->hostsFX);
    EXPECT_FALSE(source->menuBar());
    // The rejection is optional, and here it carries the source's name, so it has to be present
    // before it is dereferenced.
    ASSERT_TRUE(source->volumeController()->VOMuteRejection);
    EXPECT_EQ(*source->volumeController()->VOMuteRejection, source->name());
}

TEST_F(AppSourceTest, AWebAppSourceHasNoControlsNoEffectsAndNeverRestoresAStoredDevice)
{
    // Nothing but the bundle identifier makes this a web-app source; it is built by the same
    // helper as the ordinary one below.
    auto source = make("com.google.Chrome.app.mail");
    EXPECT_TRUE(source->controlsDisabled());
    EXPECT_FALSE(source->hostsFX);
    source->setControlsDisabled(false);
    EXPECT_TRUE(source->controlsDisabled()) << "writing it has no effect";
    // The counter tells whether the device selection was handed a record at all. Comparing the
    // selected device would prove little, since the source is decoding its own record.
    int decodesBefore = source->deviceSelection()->decodes;
    Dictionary record = source->plist({StorageContext::store()});
    ASSERT_TRUE(source->decode(record, {LoadContext::load()}));
    EXPECT_EQ(source->deviceSelection()->decodes, decodesBefore);

    // The counterpart: an ordinary source passes its record on exactly once, which shows that the
    // unchanged count above is not just a counter that stands still.
    auto ordinary = make("com.example.a");
    decodesBefore = ordinary->deviceSelection()->decodes;
    ASSERT_TRUE(ordinary->decode(ordinary->plist({StorageContext::store()}), {LoadContext::load()}));
    EXPECT_EQ(ordinary->deviceSelection()->decodes, decodesBefore + 1);
    // Both ways of bringing in a record must honour the ignored setting. The count stays at the
    // one decode made before the loop, while decode itself still succeeds.
    for (const LoadContext& ignoring : {LoadContext::load({IgnoredConfigSettings::applicationRedirects}),
             LoadContext::quickConfig({IgnoredConfigSettings::applicationRedirects})}) {
        SCOPED_TRACE(ignoring.kind == LoadContext::Kind::load ? "loaded" : "applied");
        ASSERT_TRUE(ordinary->decode(ordinary->plist({StorageContext::store()}), {ignoring}));
        EXPECT_EQ(ordinary->deviceSelection()->decodes, decodesBefore + 1) << "redirects ignored";
    }
    world.runUntilIdle();
}

TEST_F(AppSourceTest, RecordsStoreTheReferenceAndTheFavouriteAndMatchByApplication)
{
    auto source = make("com.example.player");
    source->setFaved(true);
    Dictionary record = source->plist({StorageContext::store()});
    EXPECT_EQ(*record.find("appReference"), source->appRef()->plistRepresentation());
    EXPECT_EQ(record.find("faved")->boolean(), true);

    // The uuid is replaced so that a match can come only from the application reference.
    Dictionary stranger = record;
    stranger.set("uuid", Value("OTHER"));
    EXPECT_TRUE(source->isMatchFor(stranger)) << "the same application";
    stranger.set("appReference", app("com.example.player", "Custom")->plistRepresentation());
    EXPECT_TRUE(source->isMatchFor(stranger)) << "whatever its custom name";
    stranger.set("appReference", app("com.example.other")->plistRepresentation());
    EXPECT_FALSE(source->isMatchFor(stranger));
    // With a foreign uuid and no reference, nothing is left to match by, and the answer is no
    // rather than an error.
    stranger.remove(Value("appReference"));
    EXPECT_FALSE(source->isMatchFor(stranger));

    // The source was made a favourite above, yet the record for defaults says false: in that
    // context the flag comes from the list of default applications, not from the source.
    EXPECT_EQ(source->plist({StorageContext::defaults()}).find("faved")->boolean(), false)
        << "by default only the default applications are favourites";
    EXPECT_EQ(make("com.spotify.client")->plist({StorageContext::defaults()}).find("faved")->boolean(), true);

    auto siri = TNAppModelSource::matchingRef(CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppSiri));
    // The uuid is again a foreign one, so a special source too is recognised by its reference, and
    // an ordinary source does not claim the record.
    Dictionary special{{"uuid", Value("ELSEWHERE")}, {"appReference", siri->appRef()->plistRepresentation()}};
    EXPECT_TRUE(siri->isMatchFor(special));
    EXPECT_FALSE(source->isMatchFor(special));
}

TEST_F(AppSourceTest, ARecordOfTheApplicationItselfCostsOnlyThatRecord)
{
    auto existing = make("com.example.player");
    // Volume is included so that the test can see which records took effect: 0.3, 0.5 and 0.6 can
    // be told apart afterwards.
    auto recordFor = [](const std::string& bundleID, const std::string& uuid, double volume) {
        return Value(Dictionary{{"type", Value("TNAppModelSource")}, {"uuid", Value(uuid)}, {"version", Value(2)},
            {"appReference", app(bundleID)->plistRepresentation()}, {"volume", Value(volume)}});
    };
    std::vector<std::shared_ptr<TNModelSource>> sources{existing};
    // One record for a source already in the list, one that must be refused, and one for an
    // application without a source. The refused record stands in the middle, so the third shows
    // that syncing carries on past a failure.
    SyncReport report = syncModels(sources,
        {recordFor("com.example.player", existing->uid(), 0.3), recordFor(TNAppModelSource::kOwnBundleID, "SELF", 0.5),
            recordFor("com.example.other", "OTHER", 0.6)},
        {LoadContext::load()});
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].uuid, "SELF");
    EXPECT_EQ(report.failures[0].error.message, "Invalid app ref");
    // The existing source and the one made for OTHER; the refused record leaves no half-made
    // source behind.
    ASSERT_EQ(sources.size(), 2u);
    // Still the same object, updated in place, so anything holding a pointer to it sees the new
    // volume.
    EXPECT_EQ(sources[0], existing);
    EXPECT_EQ(existing->volumeController()->volume(), 0.3);
    EXPECT_EQ(sources[1]->uid(), "OTHER");
    EXPECT_EQ(sources[1]->volumeController()->volume(), 0.6);
    world.runUntilIdle();
}

TEST_F(AppSourceTest, EffectsOfAnApplicationThatIsNotRunningWaitUntilItRuns)
{
    Dictionary plain = effect(kEqualizer10NodeUID)->plist({StorageContext::store()});
    Dictionary instrument = TNEffectModel::makeEffect(TNEffectDescriptor("aumu.synt.Test"))->plist({StorageContext::store()});
    Dictionary kept = TNEffectModel::makeEffect(TNEffectDescriptor("aufx.keep.Test"))->plist({StorageContext::store()});
    // A copy of the plain equaliser record with its editor marked as open, so this is the only
    // difference between the two.
    Dictionary editing = plain;
    editing.set("popoverState", Value(Dictionary{{"isShown", Value(true)}}));
    struct Row {
        const char* label;
        Dictionary effect;
        double volume;
        bool faved;
        LoadContext context;
        bool deferred;
    };
    // Only the first row defers. Each of the others changes one thing about it (the volume, the
    // effect, the favourite flag or the context), and that one thing is enough to have the effects
    // built at once.
    const Row rows[] = {
        {"plain equaliser, volume 0.8", plain, 0.8, false, LoadContext::load(), true},
        {"volume above unity", plain, 1.2, false, LoadContext::load(), false},
        {"an instrument unit", instrument, 0.8, false, LoadContext::load(), false},
        {"a kept-alive unit", kept, 0.8, false, LoadContext::load(), false},
        {"an open editor", editing, 0.8, false, LoadContext::load(), false},
        {"a favourite", plain, 0.8, true, LoadContext::load(), false},
        {"not a load", plain, 0.8, false, LoadContext::undoRedo(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Dictionary record{{"type", Value("TNAppModelSource")}, {"version", Value(2)}, {"appReference", app("com.example.idle")->plistRepresentation()},
            {"effects", Value(Array{Value(row.effect)})}, {"volume", Value(row.volume)}, {"faved", Value(row.faved)}};
        auto made = StorableModel::make<TNAppModelSource>(Value(record), {row.context});
        ASSERT_TRUE(made);
        EXPECT_EQ((*made)->hasDeferredEffects(), row.deferred);
        // While the effects wait, the chain is empty: the default volume and equaliser effects do
        // not fill the gap.
        EXPECT_EQ((*made)->currentEffects().empty(), row.deferred);
        world.runUntilIdle();
    }

    Dictionary record{{"type", Value("TNAppModelSource")}, {"version", Value(2)}, {"appReference", app("com.example.idle")->plistRepresentation()},
        {"effects", Value(Array{Value(plain)})}};
    auto source = *StorableModel::make<TNAppModelSource>(Value(record), {LoadContext::load()});
    ASSERT_TRUE(source->hasDeferredEffects());
    // The effects are built within this call; no queued work is run between it and the checks.
    source->setProcesses({processOf(source->appRef())});
    EXPECT_FALSE(source->hasDeferredEffects()) << "its processes arriving build them";
    // The chain is the one from the record, a single equaliser, without the volume effect a new
    // source would have.
    EXPECT_EQ(chain(*source), std::vector<std::string>{kEqualizer10NodeUID});

    running->list = {{42, "com.example.idle", std::nullopt, std::nullopt, "Idle"}};
    // The answer that nothing runs is remembered for about a second. Without this step the new
    // list would go unseen and the effects would wait again.
    world.advance(2s);
    auto runningSource = *StorableModel::make<TNAppModelSource>(Value(record), {LoadContext::load()});
    EXPECT_FALSE(runningSource->hasDeferredEffects()) << "a running application builds its effects at once";
    world.runUntilIdle();
}

TEST_F(AppSourceTest, LoadingTheModelsFileTwiceInASecondAsksForTheRunningApplicationsOnce)
{
    Dictionary plain = effect(kEqualizer10NodeUID)->plist({StorageContext::store()});
    // Three records, so that asking once per record would show up as three and not as one.
    std::vector<Value> records;
    for (const char* bundleID : {"com.example.one", "com.example.two", "com.example.three"})
        records.push_back(Value(Dictionary{{"type", Value("TNAppModelSource")}, {"version", Value(2)},
            {"appReference", app(bundleID)->plistRepresentation()}, {"effects", Value(Array{Value(plain)})}}));
    // The count is compared with its value here, so questions asked while the records were
    // prepared do not matter.
    int before = running->asked.load();
    // Each load gets its own empty list, so the second makes its sources afresh rather than
    // updating those of the first.
    std::vector<std::shared_ptr<TNModelSource>> first, second;
    (void)syncModels(first, records, {LoadContext::load()});
    world.advance(500ms);
    (void)syncModels(second, records, {LoadContext::load()});
    EXPECT_EQ(running->asked.load() - before, 1);
    // 500 ms and 600 ms make 1100 ms since the first load, just past the second for which an
    // answer is kept.
    world.advance(600ms);
    std::vector<std::shared_ptr<TNModelSource>> third;
    (void)syncModels(third, records, {LoadContext::load()});
    EXPECT_EQ(running->asked.load() - before, 2) << "asked again once the second passed";
    world.runUntilIdle();
}

TEST_F(AppSourceTest, TheMeterRunsForPlayingSourcesAndForUnitsThatMakeSound)
{
    struct Row {
        const char* label;
        const char* bundleID;
        bool faved;
        const char* unit;  // Appended to the chain when given.
        bool processes, tapActive;
        TNMeterActivationStrategy option;
        bool meter;
    };
    using S = TNMeterActivationStrategy;
    // Without a special unit, the meter needs a process, an active tap and a strategy other than
    // disabled, and a favourite of an ignored application gets none even then. A generator, an
    // instrument or a kept-alive unit turns it on with neither process nor tap.
    const Row rows[] = {
        {"playing", "com.example.a", false, nullptr, true, true, S::alwaysActive, true},
        {"disabled", "com.example.a", false, nullptr, true, true, S::disabled, false},
        {"tap quiet", "com.example.a", false, nullptr, true, false, S::alwaysActive, false},
        {"no processes", "com.example.a", false, nullptr, false, true, S::alwaysActive, false},
        {"favourite of an ignored application", "com.apple.dock", true, nullptr, true, true, S::alwaysActive, false},
        {"favourite of an ignored application with a generator", "com.apple.dock", true, "augn.tone.Test", false, false,
            S::alwaysActive, true},
        {"an instrument without processes", "com.example.a", false, "aumu.synt.Test", false, false, S::passive, true},
        {"a kept-alive unit", "com.example.a", false, "aufx.keep.Test", false, false, S::alwaysActive, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = make(row.bundleID);
        source->setFaved(row.faved);
        source->setMeterActivationStrategy(row.option);
        giveTapActivity(*source, row.tapActive);
        world.runUntilIdle();
        if (row.processes)
            source->setProcesses({processOf(source->appRef())});
        if (row.unit) {
            // The unit is appended to a copy and the whole list set again, so the effects the
            // source already had stay in front of it.
            TNEffectList list = source->currentEffects();
            list.push_back(TNEffectModel::makeEffect(TNEffectDescriptor(row.unit)));
            source->setEffects(list);
        }
        EXPECT_EQ(source->shouldEnableMeter(), row.meter);
        EXPECT_EQ(source->meterShouldBeEnabled(), row.meter);
        // Of the three options only disabled comes out as passive. Passive itself, used in the
        // instrument row, comes out as alwaysActive.
        EXPECT_EQ(source->effectiveMeterActivationStrategy(), row.option == S::disabled ? S::passive : S::alwaysActive);
    }
}

TEST_F(AppSourceTest, TheRangeFollowsTheBoostTheSourceCarriesAfterARemovalAndItsUndo)
{
    auto source = make("com.example.a");
    auto boost = source->boostEffect();
    ASSERT_TRUE(boost);
    boost->selectOverdrive("3x");
    world.runUntilIdle();
    // The limit is a bound of its own. Set to 10 it is out of the way, so that only the range
    // given by the boost can hold the volume back.
    source->volumeController()->setLimit(10);
    source->volumeController()->setVolume(2.5);
    ASSERT_EQ(source->volumeController()->volume(), 2.5);
    // Taken while the boost is at 3x and the volume at 2.5, this is the state the undo has to
    // return to.
    const Dictionary before = source->plist({StorageContext::undo()});

    // Without a boost the range ends at 1.0, and a volume of 2.5 may not stay outside it, so it is
    // lowered within this call.
    boost->removeFromParent();
    EXPECT_EQ(source->volumeController()->volume(), 1.0) << "pulled down with the boost gone";
    EXPECT_EQ(source->volumeController()->rangeMax(), 1.0);

    ASSERT_TRUE(source->decode(before, {LoadContext::undoRedo()}));
    world.runUntilIdle();
    // The source is asked for its boost again, since the earlier pointer belongs to the effect
    // that was removed.
    ASSERT_TRUE(source->boostEffect());
    EXPECT_EQ(source->volumeController()->rangeMax(), 3.0) << "the undone removal gives the range back";

    source->boostEffect()->removeFromParent();
    // Read after the removal, so the list no longer holds the old boost and the new one will be
    // its only one.
    TNEffectList chain = source->currentEffects();
    auto again = std::dynamic_pointer_cast<TNVolumeOverdriveEffectModel>(effect(kVolumeNodeUID));
    // The level is chosen before the effect joins the chain, so the range has to be taken from the
    // boost as it is added and not only from a later change of level.
    again->selectOverdrive("2x");
    chain.push_back(again);
    source->setEffects(chain);
    world.runUntilIdle();
    EXPECT_EQ(source->volumeController()->rangeMax(), 2.0) << "a boost added again sets the range";
    source->volumeController()->setVolume(1.8);
    EXPECT_EQ(source->volumeController()->volume(), 1.8);
}

TEST_F(AppSourceTest, TheVolumeReachesAboveUnityOnlyAsFarAsTheBoostEffectAllows)
{
    struct Row {
        const char* label;
        std::optional<double> overdrive;
        bool enabled;
        bool hasEffect;
        double maximum;
    };
    // The maximum is a whole number from 1.0 to 4.0: 2.6 comes down to 2.0 instead of being
    // rounded to 3.0, 7.0 stops at 4.0 and 0.5 is lifted to 1.0. With the effect absent or
    // disabled, or its parameter not set, the range ends at 1.0.
    const Row rows[] = {
        {"2.6", 2.6, true, true, 2.0},
        {"3.0", 3.0, true, true, 3.0},
        {"7.0", 7.0, true, true, 4.0},
        {"0.5", 0.5, true, true, 1.0},
        {"missing parameter", std::nullopt, true, true, 1.0},
        {"disabled", 3.0, false, true, 1.0},
        {"no boost effect", std::nullopt, true, false, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = make("com.example.a");
        // Replacing the whole chain with one equaliser is what removes the default boost.
        if (!row.hasEffect)
            source->setEffects({effect(kEqualizer10NodeUID)});
        // Skipped when there is no boost. When there is one but the row gives no overdrive, the
        // parameter is left as the new effect has it.
        if (auto boost = source->boostEffect()) {
            if (row.overdrive)
                boost->setNodeOverdrive(static_cast<float>(*row.overdrive));
            boost->setEnabled(row.enabled);
        }
        EXPECT_EQ(source->volumeController()->rangeMax(), row.maximum);
        // Limit and requested volume are both 10, above every maximum in the table, so the value
        // read back is the range's upper end itself.
        source->volumeController()->setLimit(10);
        source->volumeController()->setVolume(10);
        EXPECT_EQ(source->volumeController()->volume(), row.maximum) << "the slider stops there";
    }
}

// Unlike the test before, this one never raises the limit: choosing a level must be enough for the
// user's own volume to reach the factor.
TEST_F(AppSourceTest, ABoostLetsTheVolumeGoAsHighAsItsFactorWithNothingElseRaised)
{
    const std::pair<const char*, double> rows[] = {{"2x", 2.0}, {"3x", 3.0}, {"4x", 4.0}};
    for (const auto& [level, factor] : rows) {
        SCOPED_TRACE(level);
        auto source = make("com.example.a");
        auto boost = source->boostEffect();
        ASSERT_TRUE(boost);
        boost->selectOverdrive(level);
        world.runUntilIdle();
        source->volumeController()->setUserSetVolume(factor);
        EXPECT_EQ(source->volumeController()->volume(), factor);
        EXPECT_EQ(source->volumeController()->tapVolume(), factor) << "the gain graph control applies";
        // One above the factor, so for 3x a request of 4.0 has to come back as 3.0.
        source->volumeController()->setUserSetVolume(factor + 1);
        EXPECT_EQ(source->volumeController()->volume(), factor) << "no further than the boost";
    }
}

TEST_F(AppSourceTest, ProcessesAreWrittenOnTheMainThreadAndReadAnywhere)
{
    // The death check below runs while other threads exist: the child runs
    // this program afresh rather than a fork of it, which the thread
    // sanitizer cannot follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto source = make("com.example.a");
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // The thread uses this function's locals by reference, so it has to be joined before they go
    // out of scope.
    std::thread reader([&] {
        // As graph control reads while it builds graphs.
        while (!done.load()) {
            (void)source->processes().size();
            (void)source->playsOnUnlistedOutput();
            (void)source->captureReferences();
            ++reads;
        }
    });
    // List lengths run through 0, 1, 2 and 3 again and again, so the reader meets growing,
    // shrinking and empty lists.
    for (int round = 0; round < 200; ++round) {
        std::vector<TNAudioProcessPtr> list;
        for (int count = 0; count < round % 4; ++count)
            list.push_back(processOf(source->appRef()));
        source->setProcesses(list);
    }
    // All rounds may be over before the reader has started; waiting for ten reads makes sure that
    // it really did read.
    while (reads.load() < 10)
        std::this_thread::yield();
    done = true;
    reader.join();
    // The last round is number 199, and 199 % 4 is 3, so three processes remain.
    EXPECT_EQ(source->processes().size(), 199u % 4);
    // The write happens on a thread started inside the checked statement, so it is the child
    // process that ends, and its message must contain the given text.
    EXPECT_DEATH(std::thread([&] { source->setProcesses({}); }).join(), "written on the main thread only");
}

} // namespace
