// VLAUScanTests: the list of available units from the scanner's records, its first scans, folder rescans and hostile scanners.
#include "CatalogueTestWorld.h"
#include "VLAUDescriptor.h"
#include "VLAUScanArchive.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/FileEvents.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Builds a record in the full form with all four keys, used both as scanner output and as the
// expected value when a real scanner's output is compared.
Value record(const char* uid, const char* vendor, const char* name, bool isV3 = false)
{
    return Value(Dictionary {{"uid", uid}, {"vendor", vendor}, {"name", name}, {"isV3", isV3}});
}

// Keeps the list's order, so comparing the result checks the sorting as well as the content.
std::vector<std::string> uidsOf(const VLAUDescriptor::UnitList& units)
{
    std::vector<std::string> uids;
    for (const auto& unit : units)
        uids.push_back(unit->uid());
    return uids;
}

// A scanner of the test's own: a script that notes each run and its arguments
// and prints whatever output the test last gave it.
class ScriptedScanner {
public:
    // Building one already points the process at this script, with an archive of an empty array as
    // its output, so a test that sets no records gets a successful scan without units.
    ScriptedScanner()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "scan-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        setScript("cat '" + (m_folder / "output").string() + "'");
        setRecords({});
    }
    ~ScriptedScanner() { std::filesystem::remove_all(m_folder); }

    // The run is noted before the body starts, so a line in `runs` tells that a scan has begun,
    // not that it has ended; a script that hangs is noted too.
    void setScript(const std::string& body)
    {
        std::filesystem::path script = m_folder / "scanner";
        std::ofstream(script) << "#!/bin/sh\necho \"run $*\" >> '" << (m_folder / "runs").string() << "'\n" << body << "\n";
        // A newly written file is not executable, and the scanner is started as a program.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        VLAUDescriptor::setScannerPath(script.string());
    }
    // Rewrites only the output file. A script that prints this file reads it when it runs, so new
    // records count from the next scan on without a new script.
    void setRecords(std::vector<Value> records)
    {
        Array list;
        for (auto& r : records)
            list.append(std::move(r));
        auto archive = platform::foundation::KeyedArchiver::archivedData(Value(std::move(list)));
        std::ofstream out(m_folder / "output", std::ios::binary);
        out.write(reinterpret_cast<const char*>(archive.value().bytes().data()), std::streamsize(archive.value().size()));
    }
    // Writes the bytes as they are, for output that is no archive.
    void setOutput(const std::string& bytes) { std::ofstream(m_folder / "output", std::ios::binary) << bytes; }
    // Before the first run there is no file, and the result is empty.
    std::vector<std::string> runs() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_folder / "runs");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// Gives each test an empty list cache, a scanner of its own and a world that drives the queues and
// the clock. Since the catalogue's state belongs to the process, whatever a test changes is put
// back at the end.
class ScanTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        VLAUDescriptor::_resetAvailableUnitsForTesting();
        // The folder is named but not created; the test of an install creates it later.
        VLAUDescriptor::setComponentFolders(std::vector<std::string> {(m_scanner.folder() / "Components").string()});
        m_scanner.setScript("cat '" + (m_scanner.folder() / "output").string() + "'");
    }
    void TearDown() override
    {
        // An empty block on the scan queue waits for the scans queued before it, and the world
        // then runs what they posted. Both come before the reset, so that no late scan fills the
        // list again for the next test.
        VLAUDescriptor::scanQueue()->sync([] {});
        m_world.runUntilIdle();
        VLAUDescriptor::_resetAvailableUnitsForTesting();
        VLAUDescriptor::setComponentFolders(std::nullopt);
        VLAUDescriptor::setScannerTimeout(60s);
        // Rescans judged the interned descriptors by the test's records; the
        // built-in units are installed again for the tests that follow.
        for (const auto& descriptor : VLAUDescriptor::_allDescriptors())
            if (descriptor->component())
                descriptor->setIsValidOnDisk(true);
        m_world.runUntilIdle();
    }

    // Runs what the event queue would run for a folder change.
    void folderChanged()
    {
        VLAUDescriptor::fileEventQueue()->async([] { VLAUDescriptor::_componentFolderListChanged(false); });
        m_world.runUntilIdle();
    }
    // The run is noted when the script starts, so seeing it is not enough: the wait on the scan
    // queue lets the scan finish, and the last step delivers its results and notices.
    void waitForRuns(size_t count)
    {
        m_world.runUntil([&] { return m_scanner.runs().size() >= count; });
        VLAUDescriptor::scanQueue()->sync([] {});
        m_world.runUntilIdle();
    }

    platform::testing::World m_world;
    ScriptedScanner m_scanner;
};

// Collects the list notices and checks each on arrival: the sender has to be the class object,
// since no single descriptor stands for the list, and the thread the main one.
struct ListNotices {
    ListNotices()
        : token(platform::observation::NotificationCenter::defaultCenter().addObserver(
              VLAUValidDescriptorsDidChangeNotification, nullptr, nullptr,
              [this](const platform::observation::Notification& notice) {
                  EXPECT_EQ(notice.object, VLAUDescriptor::classObject());
                  EXPECT_TRUE(platform::dispatch::isMainThread());
                  notices.push_back(notice);
              }))
    {
    }
    std::vector<platform::observation::Notification> notices;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> token;
};

} // namespace

// Nine elements go in and three come out, in their order. A plain string becomes a record with
// only a uid, and whatever has no usable uid is dropped without spoiling the rest.
TEST(VLAUScanArchive, NormalisingTheScannersElements)
{
    Array elements;
    elements.append(Value("aufx.Plai.nstr"));
    elements.append(Value(""));
    elements.append(Value(Dictionary {{"uid", "aufx.Full.reco"}, {"vendor", "V"}, {"name", "N"}, {"isV3", true}}));
    // Unusable fields are left out, not kept blank: the empty vendor and the numeric name vanish,
    // while the string "YES" is read as true.
    elements.append(Value(Dictionary {{"uid", "aufx.Empt.ynam"}, {"vendor", ""}, {"name", 5}, {"isV3", "YES"}}));
    elements.append(Value(Dictionary {{"uid", ""}}));
    elements.append(Value(Dictionary {{"uid", 7}}));
    elements.append(Value(Dictionary {{"vendor", "no uid"}}));
    elements.append(Value(42));
    elements.append(Value(Array {}));
    Value records = VLAUNormalizeScanRecords(Value(std::move(elements)));

    ASSERT_EQ(records.count(), 3u);
    EXPECT_EQ(*records.at(0), Value(Dictionary {{"uid", "aufx.Plai.nstr"}}));
    EXPECT_EQ(*records.at(1), Value(Dictionary {{"uid", "aufx.Full.reco"}, {"vendor", "V"}, {"name", "N"}, {"isV3", true}}));
    EXPECT_EQ(*records.at(2), Value(Dictionary {{"uid", "aufx.Empt.ynam"}, {"isV3", true}}));
}

// The root has to be an array, and a type that records don't use, such as a date, fails the whole
// archive.
TEST(VLAUScanArchive, OnlyAnArchiveOfAnArrayOfPlainValuesIsRead)
{
    auto archived = [](const Value& root) {
        auto data = platform::foundation::KeyedArchiver::archivedData(root);
        return std::vector<uint8_t>(data.value().bytes().begin(), data.value().bytes().end());
    };
    struct Row { const char* name; std::vector<uint8_t> bytes; bool reads; };
    // An empty array and empty output are different answers: the first is a scan that found
    // nothing, the second a scan that failed.
    const Row rows[] = {
        {"an array of records", archived(Value(Array {record("aufx.TnTs.gain", "V", "N")})), true},
        {"an empty array", archived(Value(Array {})), true},
        {"a dictionary root", archived(record("aufx.TnTs.gain", "V", "N")), false},
        {"a date inside", archived(Value(Array {Value(platform::foundation::Date{1.0})})), false},
        {"not an archive", {'h', 'e', 'l', 'l', 'o'}, false},
        {"nothing", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VLAUDecodeScanArchive(row.bytes).ok(), row.reads);
    }
}

// Of six records two are listed: the repeated uid counts once, "aufx.appl" lacks a part, the
// generator is not among the requested types and the numeric uid is no string. The list follows
// the order of the records.
TEST_F(ScanTest, RecordsThatCannotBeListedAreSkipped)
{
    Array records;
    for (const char* uid : {"aufx.TnTs.gain", "aufx.TnTs.gain", "aufx.appl", "aumu.TnTs.clik", "augn.appl.afpl"})
        records.append(Value(Dictionary {{"uid", uid}}));
    records.append(Value(Dictionary {{"uid", 12}}));
    auto list = VLAUDescriptor::_makeUnitsList({kAudioUnitType_Effect, kAudioUnitType_MusicDevice}, Value(std::move(records)));
    EXPECT_EQ(uidsOf(list), (std::vector<std::string> {"aufx.TnTs.gain", "aumu.TnTs.clik"}));
}

// The first lookup scans while its caller waits, and later lookups by type, uid or name use the
// cached list. No notice is posted, as the caller gets the list as its result.
TEST_F(ScanTest, TheFirstLookupScansOnceWithoutNotice)
{
    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain"), record("aumu.TnTs.clik", "Tonara Tests", "Click")});
    ListNotices notices;
    auto units = VLAUDescriptor::availableUnits();
    // The vendors are equal, so the names decide: Click comes before Stereo Gain, whatever the
    // records' order.
    EXPECT_EQ(uidsOf(units), (std::vector<std::string> {"aumu.TnTs.clik", "aufx.TnTs.gain"}));
    EXPECT_EQ(uidsOf(VLAUDescriptor::availableUnits({kAudioUnitType_Effect})), (std::vector<std::string> {"aufx.TnTs.gain"}));
    EXPECT_EQ(VLAUDescriptor::availableUnitsMapUID().size(), 2u);
    EXPECT_EQ(VLAUDescriptor::unitWithName("Click")->uid(), "aumu.TnTs.clik");
    // Lookup by name is exact in case, unlike the search.
    EXPECT_EQ(VLAUDescriptor::unitWithName("click"), nullptr);
    m_world.runUntilIdle();
    // The script writes "run " and then its arguments, so the trailing space means there were
    // none; only rescans pass one.
    EXPECT_EQ(m_scanner.runs(), (std::vector<std::string> {"run "}));
    EXPECT_TRUE(notices.notices.empty());
}

// Registering a monitor returns before the scan ends. The list then reaches the block and the
// notice on the main thread.
TEST_F(ScanTest, TheFirstMonitorScansInTheBackgroundAndAnnounces)
{
    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain")});
    // The delay keeps the scan going long enough for the checks below to meet the time without a
    // list.
    m_scanner.setScript("sleep 0.2; cat '" + (m_scanner.folder() / "output").string() + "'");
    ListNotices notices;
    std::vector<std::vector<std::string>> heard;
    auto token = VLAUDescriptor::monitorAvailableAudioUnits({kAudioUnitType_Effect, kAudioUnitType_MusicEffect},
        [&](const VLAUDescriptor::UnitList& units) {
            EXPECT_TRUE(platform::dispatch::isMainThread());
            heard.push_back(uidsOf(units));
        });
    // Until the first scan ends there is no list, and the empty map is not kept.
    EXPECT_TRUE(VLAUDescriptor::availableUnits().empty());
    EXPECT_TRUE(VLAUDescriptor::availableUnitsMapUID().empty());

    m_world.runUntil([&] { return !heard.empty(); });
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>> {{"aufx.TnTs.gain"}}));
    ASSERT_EQ(notices.notices.size(), 1u);
    // The notice carries uids as strings, not descriptors.
    EXPECT_EQ(*notices.notices[0].userInfo.find(VLAUAvailableUnitsKey), Value(Array {Value("aufx.TnTs.gain")}));
    EXPECT_EQ(VLAUDescriptor::availableUnitsMapUID().size(), 1u);
    // Generators were never put into the list.
    EXPECT_TRUE(VLAUDescriptor::availableUnits({kAudioUnitType_Generator}).empty());

    // A block registered later hears the cached list once; a foreign token stops nothing.
    int lateCalls = 0;
    // The late block is served from the cache, which the unchanged number of runs at the end
    // confirms.
    auto late = VLAUDescriptor::monitorAvailableAudioUnits([&](const VLAUDescriptor::UnitList&) { ++lateCalls; });
    VLAUDescriptor::stopMonitoringAvailableAudioUnits(
        std::make_shared<const VLAUDescriptor::MonitorBlock>([](const VLAUDescriptor::UnitList&) {}));
    m_world.runUntilIdle();
    EXPECT_EQ(lateCalls, 1);
    EXPECT_EQ(m_scanner.runs().size(), 1u);
}

// Vendors are compared first, then names. A comparison that minds case would split "Alpha" from
// "alpha" and give Sor4, Sor2, Sor3, Sor1; here the three share one vendor, and their names alpha,
// Beta, zeta set the order.
TEST_F(ScanTest, VendorsAndNamesSortWithoutRegardToCase)
{
    m_scanner.setRecords({
        record("aufx.Sor1.aaaa", "beta", "One"),
        record("aufx.Sor2.aaaa", "Alpha", "zeta"),
        record("aufx.Sor3.aaaa", "alpha", "Beta"),
        record("aufx.Sor4.aaaa", "Alpha", "alpha"),
    });
    EXPECT_EQ(uidsOf(VLAUDescriptor::availableUnits()),
        (std::vector<std::string> {"aufx.Sor4.aaaa", "aufx.Sor3.aaaa", "aufx.Sor2.aaaa", "aufx.Sor1.aaaa"}));
}

// Vendor and name are both searched: "MAKER" finds the first unit by its vendor, and "er" finds
// both units. An empty text matches nothing, not everything.
TEST_F(ScanTest, SearchIgnoresCaseAndDiacritics)
{
    m_scanner.setRecords({record("aufx.Srch.aaaa", "Mäker", "Délay"), record("aufx.Srch.bbbb", "Other", "Reverb")});
    struct Row { const char* text; std::vector<std::string> uids; };
    const Row rows[] = {
        {"delay", {"aufx.Srch.aaaa"}},
        {"MAKER", {"aufx.Srch.aaaa"}},
        {"er", {"aufx.Srch.aaaa", "aufx.Srch.bbbb"}},
        {"", {}},
        {"nothing", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(uidsOf(VLAUDescriptor::descriptorsMatchingSearchString(row.text)), row.uids);
    }
}

TEST_F(ScanTest, AVersion3UnitIsInternedButNotListedWithoutSupport)
{
    // Set before the first lookup, since support is taken into account when the list is built.
    VLAUDescriptor::setEnableVersion3Support(false);
    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain"), record("aufx.Vthr.v3v3", "Vthree", "Unit", true)});
    EXPECT_EQ(uidsOf(VLAUDescriptor::availableUnits()), (std::vector<std::string> {"aufx.TnTs.gain"}));
    // Being left out of the list does not stop the unit from being interned with the record's
    // flag.
    auto interned = VLAUDescriptor::_cachedDescriptorWithUID("aufx.Vthr.v3v3");
    ASSERT_NE(interned, nullptr);
    EXPECT_TRUE(interned->isV3());
    // Drops the list built without support before support is turned on again, so that no later
    // lookup gets it from the cache.
    VLAUDescriptor::_resetAvailableUnitsForTesting();
    VLAUDescriptor::setEnableVersion3Support(true);
}

// The wait runs from the change that came too early, not from the last scan: a change at 2 s is
// looked at again at 7 s, although 5 s after the first scan would be 5 s.
TEST_F(ScanTest, FolderChangesRescanAtMostEveryFiveSeconds)
{
    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain")});
    folderChanged();  // 0 s: rescans at once.
    waitForRuns(1);
    m_world.advance(2s);
    folderChanged();  // 2 s: looked at again at 7 s.
    // Reaches 6.999 s, a millisecond short of the second look. The wait on the scan queue then
    // makes sure that a scan started too soon would be seen.
    m_world.advance(4999ms);
    VLAUDescriptor::scanQueue()->sync([] {});
    EXPECT_EQ(m_scanner.runs().size(), 1u);
    m_world.advance(1ms);
    waitForRuns(2);
    EXPECT_EQ(m_scanner.runs(), (std::vector<std::string> {"run --kill-registrar", "run --kill-registrar"}));
    // Nothing has changed since, so no further scan follows: rescans answer changes and do not
    // repeat by themselves.
    m_world.advance(10s);
    VLAUDescriptor::scanQueue()->sync([] {});
    EXPECT_EQ(m_scanner.runs().size(), 2u);
}

// A rescan judges the descriptors that are already interned: those without a record become invalid
// with code 6000, and a record makes them valid again and clears the code.
TEST_F(ScanTest, ARemovedUnitBecomesInvalidAndItsReturnValidAgain)
{
    // Both are interned before any scan, so that the rescan has them to judge.
    auto mono = VLAUDescriptor::initWithUid("aufx.TnTs.mono");
    auto click = VLAUDescriptor::initWithUid("aumu.TnTs.clik");
    ASSERT_TRUE(mono->validOnDisk());
    // Only effects are asked for, and no block is needed to start the first scan.
    VLAUDescriptor::monitorAvailableAudioUnits({kAudioUnitType_Effect}, nullptr);
    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain")});
    folderChanged();
    waitForRuns(2);  // The first scan and the rescan.
    EXPECT_FALSE(mono->validOnDisk());
    EXPECT_EQ(mono->lastLoadError(), 6000);
    EXPECT_FALSE(click->validOnDisk()) << "records of every type count, listed or not";

    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain"),
        record("aufx.TnTs.mono", "Tonara Tests", "Mono Gain"), record("aumu.TnTs.clik", "Tonara Tests", "Click")});
    // Gets past the five seconds between rescans, so the next change is acted on at once.
    m_world.advance(5s);
    folderChanged();
    waitForRuns(3);
    EXPECT_TRUE(mono->validOnDisk());
    EXPECT_EQ(mono->lastLoadError(), 0);
    EXPECT_TRUE(click->validOnDisk());
    // Click is valid again but not listed, as the list holds only the effects asked for above.
    EXPECT_EQ(uidsOf(VLAUDescriptor::availableUnits()), (std::vector<std::string> {"aufx.TnTs.mono", "aufx.TnTs.gain"}));
}

TEST_F(ScanTest, AnInstallInAWatchedFolderIsAnnounced)
{
    std::filesystem::path components = m_scanner.folder() / "Components";
    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain")});
    std::vector<std::vector<std::string>> heard;
    auto token = VLAUDescriptor::monitorAvailableAudioUnits([&](const VLAUDescriptor::UnitList& units) {
        heard.push_back(uidsOf(units));
    });
    // Waits for the first list, so that the next one heard comes from the install.
    m_world.runUntil([&] { return heard.size() == 1; });
    auto stream = VLAUDescriptor::_folderWatchStream();
    ASSERT_NE(stream, nullptr);

    // The components folder did not exist: it is awaited, then watched whole.
    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain"),
        record("aufx.TnTs.mono", "Tonara Tests", "Mono Gain")});
    std::filesystem::create_directories(components / "Mono.lv2");
    // The file event arrives in real time, while the stream's latency runs on the world's clock.
    // Moving the clock before an event is pending would deliver nothing.
    m_world.runUntil([&] { return stream->pendingCount() > 0; });
    m_world.advance(100ms);  // The stream's latency.
    waitForRuns(2);
    m_world.runUntil([&] { return heard.size() == 2; });
    EXPECT_EQ(heard[1], (std::vector<std::string> {"aufx.TnTs.mono", "aufx.TnTs.gain"}));
    EXPECT_EQ(m_scanner.runs().back(), "run --kill-registrar");
}

// A scan that can't be read must not be taken for one that found nothing, which would make all
// interned units invalid.
TEST_F(ScanTest, AFailedRescanChangesNothing)
{
    m_scanner.setRecords({record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain")});
    EXPECT_EQ(VLAUDescriptor::availableUnits().size(), 1u);
    m_scanner.setOutput("garbage");
    auto gain = VLAUDescriptor::unitWithUid("aufx.TnTs.gain");
    folderChanged();
    // The second run shows that the rescan did take place; without it an unchanged list would
    // prove nothing.
    waitForRuns(2);
    EXPECT_EQ(VLAUDescriptor::availableUnits().size(), 1u);
    EXPECT_TRUE(gain->validOnDisk());
}

// Each kind of failure gives no value, not an empty array, so that callers can tell a failed scan
// from an empty one.
TEST_F(ScanTest, HostileScannersGiveNoRecords)
{
    struct Row { const char* name; std::string script; };
    // In the last two rows `exec` turns the shell itself into the sleeping process, so no child is
    // left behind it. The last row closes its output first: the end of the output alone doesn't
    // mean that the scanner has exited.
    const Row rows[] = {
        {"garbage", "echo garbage"},
        {"no output", "printf ''"},
        {"it exits at once", "exit 3"},
        {"it hangs", "exec sleep 30"},
        {"it closes its output and stays", "exec >&-; exec sleep 30"},
    };
    VLAUDescriptor::setScannerTimeout(300ms);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_scanner.setScript(row.script);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(VLAUDescriptor::_scanComponentInfo(), std::nullopt);
        // A loose limit, far above the 300 ms timeout for slow machines but well under the 30 s
        // sleep, so waiting for the script to end by itself would fail.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
    VLAUDescriptor::setScannerPath(std::nullopt);
    EXPECT_EQ(VLAUDescriptor::_scanComponentInfo(), std::nullopt);
}

// A first lookup blocks its own thread for as long as the scanner runs; lookups by uid on other
// threads have to go on meanwhile.
TEST_F(ScanTest, LookupsGoOnWhileTheFirstScanHangs)
{
    m_scanner.setScript("exec sleep 30");
    // Long enough for the lookups below to finish during the scan, and short enough to end the
    // test soon.
    VLAUDescriptor::setScannerTimeout(2s);
    auto gain = VLAUDescriptor::initWithUid("aufx.TnTs.gain");  // Interned without a lookup.
    std::atomic<bool> scanned {false};
    std::thread first([&] {
        EXPECT_TRUE(VLAUDescriptor::availableUnits().empty());
        scanned = true;
    });
    m_world.runUntil([&] { return m_scanner.runs().size() == 1; });
    // The class lock is free while the scanner runs.
    EXPECT_EQ(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), gain);
    EXPECT_NE(VLAUDescriptor::initWithUid("aufx.Look.upok"), nullptr);
    // Still false, so the two lookups above were answered while the scan was running.
    EXPECT_FALSE(scanned);
    first.join();
    EXPECT_TRUE(scanned);
    // The failed first scan leaves a cached, empty list, so it counts as done.
    EXPECT_TRUE(VLAUDescriptor::_hasCachedAvailableUnits());
}

// Runs the real scanner program in place of the script and compares its records with the form the
// other tests use, so the two sides can't drift apart unnoticed.
TEST_F(ScanTest, TheScannersOwnOutputReadsBack)
{
    VLAUDescriptor::setScannerPath(std::string(FARUNIT_SCANNER_PROGRAM));
    // With the LV2 search path set to an empty folder, plug-ins installed on the machine stay out
    // of the records. The variable is removed before the first check that could end the test
    // early.
    std::filesystem::create_directories(m_scanner.folder() / "lv2");
    ::setenv("LV2_PATH", (m_scanner.folder() / "lv2").c_str(), 1);
    auto records = VLAUDescriptor::_scanComponentInfoKillRegistrar(true);
    ::unsetenv("LV2_PATH");
    ASSERT_TRUE(records);
    ASSERT_GE(records->count(), 2u);
    EXPECT_EQ(*records->at(0), record("aufx.TnTs.gain", "Tonara Tests", "Stereo Gain"));
    // Only the first record's place is fixed; the version 3 unit may stand anywhere in the list.
    bool sawV3 = false;
    for (size_t i = 0; i < records->count(); ++i)
        sawV3 = sawV3 || *records->at(i) == record("aufx.TnTs.v3gn", "Tonara Tests", "Gain v3", true);
    EXPECT_TRUE(sawV3);
}
