// SourceSectionTests: which sources get a row in each of the popover's three sections against the virtual
// clock, the cached rows, the shared selection order, drops, the row signature, and the hot-key row faces.
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "MainModelTesting.h"
#include "QXModelObserver.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "SourceRowFaces.h"
#include "SourceRowsSignature.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNQXSourceProjection.h"
#include "UserDefaults+TNShortcutsExpanded.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Clock.h"

using mainmodeltesting::MainModelTest;
using namespace std::chrono_literals;

namespace {

// Sets up three projections over the one shared source list, one for each section name. A test
// changes a source and then asks the projections for their rows again.
class SourceSections : public MainModelTest {
protected:
    // Makes an application source and puts it in the list the projections read. Being listed gives
    // no row by itself, so a test still has to add a reason such as setFaved.
    std::shared_ptr<TNAppModelSource> listedApplication(const std::string& name)
    {
        auto source = application(name);
        SourceList::main()->addSubModel(source);
        return source;
    }

    // The cast is by reference, so a row that is not a TNModelSource throws std::bad_cast and
    // fails the test instead of giving a null pointer to read through.
    static std::vector<std::string> names(const std::vector<std::shared_ptr<QXModelBase>>& rows)
    {
        std::vector<std::string> list;
        for (const auto& row : rows)
            list.push_back(dynamic_cast<TNModelSource&>(*row).name());
        return list;
    }
    static std::vector<std::string> names(const std::vector<std::shared_ptr<TNModelSource>>& rows)
    {
        std::vector<std::string> list;
        for (const auto& row : rows)
            list.push_back(row->name());
        return list;
    }

    // All three wrap the same list, so a source whose state changes moves from one section to
    // another without being added again.
    TNQXSourceProjection devices{SourceList::main(), "devices"};
    TNQXSourceProjection applications{SourceList::main(), "applications"};
    TNQXSourceProjection excludedRows{SourceList::main(), "excluded"};
};

// Counts notifications, so a test can tell a setter that stayed silent from one that reported a
// change.
struct ChangeCounter : QXModelObserver {
    void modelDidChange(QXModelBase&) override { ++changes; }
    int changes = 0;
};

} // namespace

// Both checks run at compile time: a projection that could be made without a list and section name
// would stop the build.
static_assert(!std::is_default_constructible_v<TNQXSourceProjection>, "a projection names its list and section");
static_assert(!std::is_constructible_v<TNQXSourceProjection, std::shared_ptr<QXModelBase>>,
    "the face's own initialiser over a model is refused");

// One reason is given and taken back before the next, which proves that it is enough for a row and
// that the row goes with it. The table holds five; the hot key depends on the clock and has the
// test after this one.
TEST_F(SourceSections, AnApplicationHasARowWhileAnyOfItsSixReasonsHolds)
{
    // The VoiceOver reason counts only with this flag set, so that table entry would fail without
    // it.
    SourceList::setRootInitialized(true);
    auto music = listedApplication("Music");
    EXPECT_TRUE(applications.isEmpty()) << "no reason at all";

    struct Reason {
        const char* label;
        std::function<void()> give;
        std::function<void()> take;
    };
    const Reason reasons[] = {
        {"a favourite", [&] { music->setFaved(true); }, [&] { music->setFaved(false); }},
        {"selected under VoiceOver",
            [&] {
                MWSetVoiceOverActive(true);
                SourceList::main()->scope()->selection()->selectOnlyUID(music->uid());
            },
            [&] {
                // Undoes both steps, so the entries after this one start with no selection and
                // VoiceOver off.
                SourceList::main()->scope()->selection()->clear();
                MWSetVoiceOverActive(false);
            }},
        {"playing", [&] { play(*music, true); }, [&] { play(*music, false); }},
        {"its menu open", [&] { music->setMenuPresented(true); }, [&] { music->setMenuPresented(false); }},
        {"an effect's editor open",
            [&] {
                // The effect stays on the source when the reason is taken back and just its
                // popover closes, so the entry also shows that an effect with a closed editor
                // gives no row.
                music->setEffects({TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID))});
                music->currentEffects().front()->rowFace().setPopoverPresented(true);
            },
            [&] { music->currentEffects().front()->rowFace().setPopoverPresented(false); }},
    };
    for (const Reason& reason : reasons) {
        SCOPED_TRACE(reason.label);
        reason.give();
        EXPECT_EQ(names(applications.rows()), std::vector<std::string>{"Music"});
        EXPECT_FALSE(applications.isEmpty());
        reason.take();
        EXPECT_TRUE(applications.rows().empty());
        EXPECT_EQ(SourceList::main()->sources().size(), 1u) << "it stays in the source list";
    }
}

TEST_F(SourceSections, AHotKeyKeepsItsApplicationsRowFifteenSecondsOnTheVirtualClock)
{
    auto music = listedApplication("Music");
    // The stamp comes from the source's own clock, which world.advance moves, so the test needs no
    // real waiting.
    music->lastHotkeyTrigger = TNModelSource::Clock::now();
    EXPECT_EQ(names(applications.rows()), std::vector<std::string>{"Music"});
    system.world.advance(14900ms);
    EXPECT_EQ(names(applications.rows()), std::vector<std::string>{"Music"}) << "within the window";
    // 14.9 s plus 0.2 s makes 15.1 s since the trigger, just past the fifteen. The row goes when
    // the projection is asked again.
    system.world.advance(200ms);
    EXPECT_TRUE(applications.rows().empty()) << "after it, once the rows are asked for again";

    // The trigger lies 60 s ahead, so the time since it is negative and counts as inside the
    // window.
    music->lastHotkeyTrigger = TNModelSource::Clock::now() + 60s;
    EXPECT_FALSE(applications.isEmpty()) << "a date in the future counts";
}

// Three conditions must hold together: VoiceOver on, the source selected and the models list
// started. The test changes one at a time.
TEST_F(SourceSections, VoiceOverSelectionCountsOnlyOnceTheModelsListStarted)
{
    auto music = listedApplication("Music");
    MWSetVoiceOverActive(true);
    SourceList::main()->scope()->selection()->selectOnlyUID(music->uid());
    EXPECT_TRUE(applications.isEmpty()) << "the models list is still starting";
    // The selection made before the start is not repeated; setting the flag is enough for it to
    // count.
    SourceList::setRootInitialized(true);
    EXPECT_FALSE(applications.isEmpty());
    // The source stays selected here, so the row is lost through VoiceOver alone.
    MWSetVoiceOverActive(false);
    EXPECT_TRUE(applications.isEmpty()) << "without VoiceOver the selection is no reason";
}

TEST_F(SourceSections, DevicesGetTheirSectionAndExcludedApplicationsOnlyWhilePlaying)
{
    auto output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    auto input = deviceSource<TNInputDeviceModelSource>(system.microphone(), "Input");
    SourceList::main()->addSubModel(output);
    SourceList::main()->addSubModel(input);
    EXPECT_TRUE(applications.isEmpty()) << "only device sources";
    EXPECT_EQ(names(devices.rows()), (std::vector<std::string>{"Output", "Input"}));

    auto music = listedApplication("Music");
    music->setFaved(true);
    // Exclusion outweighs the favourite. Excluded and silent, the source has a row in neither
    // section, though it is still listed.
    music->setIsExcluded(true);
    EXPECT_TRUE(applications.isEmpty()) << "a favourite that is excluded";
    EXPECT_TRUE(excludedRows.isEmpty()) << "an excluded application that is not playing";
    // Playing is a reason in the applications section too, but an excluded source that plays gets
    // its row among the excluded ones instead.
    play(*music, true);
    EXPECT_EQ(names(excludedRows.rows()), std::vector<std::string>{"Music"});
    EXPECT_TRUE(applications.isEmpty());
    EXPECT_EQ(names(devices.rows()), (std::vector<std::string>{"Output", "Input"})) << "applications never among devices";
}

TEST_F(SourceSections, RowsAreReusedWhileNothingChangedAndShortenedInPlace)
{
    std::vector<std::shared_ptr<TNAppModelSource>> apps;
    for (const char* name : {"A", "B", "C"}) {
        apps.push_back(listedApplication(name));
        apps.back()->setFaved(true);
    }
    // Keeps the address of the projection's own buffer. Comparing it later tells a list that was
    // kept from one that was built anew, which the names alone cannot show.
    const std::vector<std::shared_ptr<QXModelBase>>& first = applications.rows();
    const auto* storage = first.data();
    EXPECT_EQ(applications.rows().data(), storage) << "the same list, untouched";
    EXPECT_EQ(names(applications.rows()), (std::vector<std::string>{"A", "B", "C"}));

    // Without C the rows A, B are still the start of the cached list A, B, C, so the end is cut
    // off and the buffer stays.
    apps[2]->setFaved(false);
    EXPECT_EQ(applications.rows().data(), storage) << "the last source left: shortened in place";
    EXPECT_EQ(names(applications.rows()), (std::vector<std::string>{"A", "B"}));

    // Now the first row differs, B where A was, so cutting the end is not enough. Just the names
    // are checked, as a new buffer's address proves nothing.
    apps[0]->setFaved(false);
    EXPECT_EQ(names(applications.rows()), std::vector<std::string>{"B"}) << "a new list from the first difference";
}

TEST_F(SourceSections, LeadingRowsStopAtTheirLimit)
{
    for (const char* name : {"A", "B", "C", "D", "E"})
        listedApplication(name)->setFaved(true);
    EXPECT_EQ(names(applications.leadingRows(3)), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(names(applications.leadingRows(1)), std::vector<std::string>{"A"});
    EXPECT_EQ(applications.leadingRows(0).size(), 5u) << "0 gathers every row";
    // A negative limit works like 0 and sets no limit, so all five favourites come back.
    EXPECT_EQ(applications.leadingRows(-1).size(), 5u);
}

TEST_F(SourceSections, EverySectionWalksTheOneDisplayedOrderAndDropsGoToTheirSection)
{
    auto output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    SourceList::main()->addSubModel(output);
    auto shown = listedApplication("Shown");
    shown->setFaved(true);
    auto hidden = listedApplication("Hidden");
    auto away = listedApplication("Away");
    away->setIsExcluded(true);
    play(*away, true);
    // The order runs through devices, applications and excluded ones. Hidden is in the source list
    // but has no row, so it has no place here.
    const std::vector<std::shared_ptr<QXModelBase>> expected{output, shown, away};
    for (TNQXSourceProjection* section : {&devices, &applications, &excludedRows}) {
        SCOPED_TRACE(section->section());
        EXPECT_EQ(section->qxSelectionOrderForList(std::nullopt), expected);
        // The list name passed in makes no difference, even one that matches no section.
        EXPECT_EQ(section->qxSelectionOrderForList(std::string("anything")), expected);
        // The order given to one section holds rows of the others: the devices projection also
        // returns Shown and Away.
        EXPECT_TRUE(section->qxSelectionOrderIncludesUnlistedRows());
    }

    // Hidden starts neither favourite nor excluded, so either drop taking effect would show in one
    // of the two flags.
    devices.qxInsertForDrop({hidden}, 0, std::nullopt);
    applications.qxInsertForDrop({hidden}, 0, std::string("devices"));
    EXPECT_FALSE(hidden->faved()) << "a drop on the devices list, or naming another section, changes nothing";
    EXPECT_FALSE(hidden->isExcluded());
    // With no section named, the drop goes to the projection's own section, and for the excluded
    // one that means excluding the source.
    excludedRows.qxInsertForDrop({shown}, 0, std::nullopt);
    EXPECT_TRUE(shown->isExcluded()) << "the projection's own section";
}

TEST_F(SourceSections, TheSignatureIgnoresRenamesBeyondTheThirdRowOfASection)
{
    std::vector<std::shared_ptr<TNAppModelSource>> apps;
    for (const char* name : {"A", "B", "C", "D"}) {
        apps.push_back(listedApplication(name));
        apps.back()->setFaved(true);
    }
    // The position in this array becomes the section number in the signature: applications stand
    // at index 1, so their rows carry section 1.
    const std::array<TNQXSourceProjection*, 3> sections{&devices, &applications, &excludedRows};
    const SourceRowsSignature before = SourceRowsSignature::make(sections);
    ASSERT_EQ(before.rows.size(), 4u);
    EXPECT_EQ(before.rows[2].summaryName, std::optional<std::string>("C"));
    // Names are kept for the first three rows of a section. The fourth, at index 3, has none, so
    // renaming D below leaves the signature equal.
    EXPECT_EQ(before.rows[3].summaryName, std::nullopt);
    EXPECT_EQ(before.rows[0].section, 1);
    EXPECT_EQ(before.rows[0].height, 40);

    apps[3]->setName("Renamed");
    EXPECT_EQ(SourceRowsSignature::make(sections), before) << "the fourth row";
    apps[2]->setName("Renamed");
    EXPECT_NE(SourceRowsSignature::make(sections), before) << "the third row";
    // Puts the name back and checks that the signature is equal again, so the steps below start
    // from the same baseline.
    apps[2]->setName("C");
    ASSERT_EQ(SourceRowsSignature::make(sections), before);

    apps[3]->setIsExpanded(true);
    EXPECT_NE(SourceRowsSignature::make(sections), before) << "a new height";
    // Closes the row first, so that the next difference comes from the row leaving and not from
    // its height.
    apps[3]->setIsExpanded(false);
    apps[3]->setFaved(false);
    EXPECT_NE(SourceRowsSignature::make(sections), before) << "a row left";
    apps[3]->setFaved(true);
    SourceList::main()->setSources({apps[1], apps[0], apps[2], apps[3]});
    EXPECT_NE(SourceRowsSignature::make(sections), before) << "another order";
    // Puts the first order back, so the last difference comes from the selection alone.
    SourceList::main()->setSources({apps[0], apps[1], apps[2], apps[3]});
    SourceList::main()->scope()->selection()->selectOnlyUID(apps[3]->uid());
    EXPECT_NE(SourceRowsSignature::make(sections), before) << "a new selection";
}

TEST_F(SourceSections, HotKeyRowsTellOfTheirListOnlyWhenItChanges)
{
    auto music = application("Music");
    TNQXRowsFace face(music);
    ChangeCounter counter;
    face.addChangeObserver(counter);
    auto hotkey = std::make_shared<TNHotkey>();
    auto row = std::make_shared<TNQXSourceHotkeyRowModel>(hotkey);
    // Going from no rows to one counts as a change; setting the same row again does not, so the
    // count stays at 1.
    face.setRows({row});
    face.setRows({row});
    EXPECT_EQ(counter.changes, 1) << "the same rows again";
    face.setRows({});
    EXPECT_EQ(counter.changes, 2);
    // The counter is declared after the face and destroyed before it, so it has to be removed
    // while both exist.
    face.removeObserver(counter);

    // Takes either the hot key itself or the row that wraps it and gives back the same hot key;
    // another kind of model or null gives null.
    EXPECT_EQ(TNQXSourceHotkeyRowModel::hotkeyFrom(hotkey), hotkey);
    EXPECT_EQ(TNQXSourceHotkeyRowModel::hotkeyFrom(row), hotkey);
    EXPECT_EQ(TNQXSourceHotkeyRowModel::hotkeyFrom(music), nullptr);
    EXPECT_EQ(TNQXSourceHotkeyRowModel::hotkeyFrom(nullptr), nullptr);
}

TEST_F(SourceSections, TheHotKeyFooterStateReadsFalseUntilTheDefaultsHoldIt)
{
    const std::shared_ptr<platform::defaults::UserDefaults> standard = platform::defaults::standardUserDefaults();
    EXPECT_FALSE(shortcutsExpanded(*standard)) << "absent";
    ASSERT_TRUE(standard->setObject(kTNShortcutsExpandedKey, platform::foundation::Value(true)));
    EXPECT_TRUE(shortcutsExpanded(*standard));
    // The string replaces a stored true, so the false below comes from the value's type and not
    // from a missing key. Text is not converted to a Boolean.
    ASSERT_TRUE(standard->setObject(kTNShortcutsExpandedKey, platform::foundation::Value("yes")));
    EXPECT_FALSE(shortcutsExpanded(*standard)) << "no Boolean";
}
