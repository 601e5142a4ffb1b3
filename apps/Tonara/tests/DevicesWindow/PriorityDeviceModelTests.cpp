// PriorityDeviceModelTests: the preferred device order sheet's model: the rows of a pane, pane and switch changes
// stored at once and synced once 0.05 s later, drags that renumber, forgetting, the delete key, the pane's texts.
#include "TNQXPriorityDeviceModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HDXDevice+TNDeviceNames.h"
#include "PreferredDeviceOrderStore.h"
#include "PriorityDeviceOrderTesting.h"
#include "QXSelection.h"
#include "TNQXPriorityDeviceRowModel.h"
#include "UserDefault.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"
#include "platform/Combine/Publisher.h"

using namespace priority_order_test;
using platform::foundation::Value;
using Devices = std::vector<DevicePtr>;

namespace {

// Drives the order model through its public calls and checks the rows it builds, the lists and
// numbers it stores, and how many writes and change notices an action costs. The fixture remembers
// five outputs and subscribes to the shared preferences, so a test zeroes the write count after
// its set-up and reads it after the action. Tests sync the model to build its rows, and move time
// by hand where a sync is delayed. Shown order and stored order are compared separately, since a
// drag may change one without the other.
class ChangeCounter : public QXModelObserver {
public:
    void modelDidChange(QXModelBase&) override { ++changes; }
    int changes = 0;
};

// A text view that agrees to become first responder, so that the delete key test can put the focus
// in a text being edited.
class EditingText : public platform::appkit::TextView {
public:
    using TextView::TextView;
    bool acceptsFirstResponder() const override { return true; }
};

// The model is a member with an initializer, so it exists before the constructor body remembers
// the devices. Tests therefore sync it before they read rows.
class PriorityDeviceModel : public PriorityOrderTest {
protected:
    PriorityDeviceModel()
    {
        remember({"Speakers", "Headphones", "Studio", "Garage", "Attic"});
        // This counts announcements of the shared preferences as a whole, not just those the model
        // causes. Set-up steps can count too, hence the zeroing right before a measured step.
        m_writes = TNPreferences::shared()->objectWillChange.publisher().sink([this](platform::combine::Void) { ++writes; });
    }
    ~PriorityDeviceModel() override
    {
        // storeOrder hides Headphones. Undoing it here also covers a test that a failed ASSERT
        // ended early, and it happens before the base destructor forgets the known devices.
        for (const char* uid : {"Speakers", "Headphones"})
            setHiddenFromUI(*output(uid), false);
    }

    // Puts name, place and count in one string, such as "Studio 1/4", so a single comparison
    // catches a wrong order as well as a row that was not renumbered.
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (const auto& row : model->deviceItems())
            names.push_back(row->name() + " " + std::to_string(row->listPosition()) + "/" + std::to_string(row->listCount()));
        return names;
    }
    // Finds the first row with this name. A missing row records a failure and gives null, so
    // callers that use the result at once must name a row the last sync produced.
    std::shared_ptr<TNQXPriorityDeviceRowModel> row(const std::string& name) const
    {
        for (const auto& each : model->deviceItems()) {
            if (each->name() == name)
                return each;
        }
        ADD_FAILURE() << "no row " << name;
        return nullptr;
    }
    // Replaces the selection. The identifiers come from the present rows, so the model must have
    // been synced first.
    void select(const std::vector<std::string>& names)
    {
        model->selection()->clear();
        for (const std::string& name : names)
            model->selection()->addUID(row(name)->uid());
    }
    // Reads the order from the preferences, not from the model, to tell what was stored from what
    // is shown.
    static std::vector<std::string> storedNames(Pane pane)
    {
        std::vector<std::string> names;
        for (const DevicePtr& device : storedPriorityList(pane))
            names.push_back(device->displayName());
        return names;
    }
    // Speakers placed first; the rest unplaced. The stored output list: Studio, then Headphones (hidden).
    void storeOrder()
    {
        output("Speakers")->setOverride(Value(5.0), "TNDeviceSortPriority");
        ASSERT_TRUE(TNPreferences::shared()->setPriorityOutputs({output("Studio"), output("Headphones")}));
        // Hidden after it was stored, so the list still names Headphones and the rows have to
        // leave it out.
        setHiddenFromUI(*output("Headphones"), true);
    }

    std::shared_ptr<TNQXPriorityDeviceModel> model = TNQXPriorityDeviceModel::create();
    int writes = 0;

private:
    // Holds the subscription behind the write count. As the last member it is destroyed first,
    // before the counter its callback changes.
    platform::combine::AnyCancellable m_writes;
};

TEST_F(PriorityDeviceModel, RowsFollowTheStoredOrderWithTheSwitchOnAndThePriorityWithItOff)
{
    storeOrder();
    struct Row {
        bool sorting;
        std::vector<std::string> rows;
    };
    // Headphones is hidden, which leaves four rows. With the switch off the stored list has no
    // say: Speakers leads with its priority of 5.0, and the unplaced three go by name, which sends
    // Studio from first to last.
    const Row rows[] = {
        // Stored devices still offered, in stored order, then the other candidates by priority and name.
        {true, {"Studio 1/4", "Speakers 2/4", "Attic 3/4", "Garage 4/4"}},
        {false, {"Speakers 1/4", "Attic 2/4", "Garage 3/4", "Studio 4/4"}},
    };
    for (const Row& each : rows) {
        SCOPED_TRACE(each.sorting);
        // The switch is changed behind the model's back here, so the following sync is what makes
        // the model take it up.
        setPriorityOrderingEnabled(Pane::output, each.sorting);
        model->sync();
        EXPECT_EQ(rowNames(), each.rows);
        EXPECT_EQ(model->sortingEnabled(), each.sorting);
        EXPECT_EQ(model->pane(), Pane::output);
    }
    // The pointers are compared, so a second sync must keep the same row object and not build an
    // equal one.
    const auto studio = row("Studio");
    model->sync();
    EXPECT_EQ(row("Studio"), studio) << "rows are kept by device";
}

TEST_F(PriorityDeviceModel, TwoSwitchTogglesInsideTheDelayWriteTwiceAndSyncOnce)
{
    // The first build happens before the observer is added, so its notice is not counted.
    model->sync();
    ChangeCounter counter;
    model->addChangeObserver(counter);
    writes = 0;
    model->setSortingEnabled(true);
    // The first toggle alone would sync at 50 ms. The second, at 30 ms, moves that to 80 ms: at 79
    // ms there are still two changes, at 80 ms there are three.
    world.advance(std::chrono::milliseconds(30));
    model->setSortingEnabled(false);
    EXPECT_EQ(writes, 2) << "each toggle is stored at once";
    EXPECT_EQ(counter.changes, 2);
    world.advance(std::chrono::milliseconds(49));
    EXPECT_EQ(counter.changes, 2) << "the first sync was put off by the second toggle";
    world.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(counter.changes, 3) << "one sync";
    // A long further wait shows that the first toggle's sync was dropped and not merely delayed.
    world.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(counter.changes, 3);
    EXPECT_FALSE(model->syncScheduled());
    // The model holds on to a local object and outlives it, so the observer has to be taken off
    // before the test returns.
    model->removeObserver(counter);
}

TEST_F(PriorityDeviceModel, PaneChoicesAndTheAnimationOfTheirRebuilds)
{
    model->sync();
    EXPECT_FALSE(model->qxAnimatesItemChange()) << "the first build has nothing to animate from";
    model->sync();
    EXPECT_TRUE(model->qxAnimatesItemChange()) << "a refresh of the same pane animates";

    writes = 0;
    model->choosePane(Pane::output);
    EXPECT_FALSE(model->syncScheduled()) << "the shown pane syncs at once";
    EXPECT_EQ(writes, 0) << "and the pane is not written";

    // Another pane is stored straight away, while the rows follow only after the 50 ms delay.
    model->choosePane(Pane::input);
    EXPECT_EQ(TNPreferences::shared()->priorityDeviceSheetPane(), Pane::input);
    EXPECT_TRUE(model->inputPaneSelected());
    EXPECT_TRUE(model->syncScheduled());
    world.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Microphone 1/1"}));
    EXPECT_FALSE(model->qxAnimatesItemChange()) << "a pane switch replaces the list without animation";
    EXPECT_TRUE(row("Microphone")->microphoneIconVisible());
}

TEST_F(PriorityDeviceModel, DragsRenumberAndClearThePickOfTheirRoleOnly)
{
    setPriorityOrderingEnabled(Pane::output, true);
    model->sync();
    // The sync seeded the empty output list from the system: Speakers.
    ASSERT_EQ(rowNames(), (std::vector<std::string> {"Speakers 1/5", "Attic 2/5", "Garage 3/5", "Headphones 4/5", "Studio 5/5"}));
    // Both roles pick the same device, so the checks below show that a pick is cleared by role and
    // not by device.
    systemDevicePicks()[PriorityDeviceKey::output()] = output("Speakers");
    systemDevicePicks()[PriorityDeviceKey::soundEffects()] = output("Speakers");
    writes = 0;

    // Drop indexes are gaps counted before the move. Attic is at index 1, so gap 2 is the one
    // right after it and the order stays the same.
    model->qxMoveForDrop({row("Attic")}, nullptr, 2, std::nullopt);
    EXPECT_EQ(writes, 0) << "onto its own place: nothing changes";
    // The list still holds just the seeded entry: a drag without effect does not fill in the other
    // four.
    EXPECT_EQ(storedNames(Pane::output), (std::vector<std::string> {"Speakers"}));

    // The dragged rows are passed as Studio, Garage but land as Garage, Studio: they keep the
    // order they had in the list, not that of the argument.
    model->qxMoveForDrop({row("Studio"), row("Garage")}, nullptr, 0, std::nullopt);
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Garage 1/5", "Studio 2/5", "Speakers 3/5", "Attic 4/5", "Headphones 5/5"}));
    EXPECT_TRUE(model->qxAnimatesItemChange());
    EXPECT_EQ(storedNames(Pane::output), (std::vector<std::string> {"Garage", "Studio", "Speakers", "Attic", "Headphones"}));
    // Numbers run down from the row count, so a higher number means an earlier place: with five
    // rows the first gets 5.0 and the last 1.0.
    EXPECT_EQ(output("Garage")->overrideForKey("TNDeviceSortPriority"), Value(5.0));
    EXPECT_EQ(output("Headphones")->overrideForKey("TNDeviceSortPriority"), Value(1.0));
    EXPECT_FALSE(systemDevicePicks().contains(PriorityDeviceKey::output()));
    EXPECT_TRUE(systemDevicePicks().contains(PriorityDeviceKey::soundEffects())) << "another role's pick stays";

    // Rows in an order equal to the stored list: rows change, nothing is written.
    ASSERT_TRUE(TNPreferences::shared()->setPriorityOutputs(storedPriorityList(Pane::output)));
    // Renumbering five rows gives whole numbers, so 0.5 is a marker: if it survives the drop, no
    // numbers were written.
    output("Garage")->setOverride(Value(0.5), "TNDeviceSortPriority");
    writes = 0;
    // Garage is at index 0 and gap 1 touches its lower edge, so this is another drop onto its own
    // place.
    model->qxMoveForDrop({row("Garage")}, nullptr, 1, std::nullopt);
    EXPECT_EQ(rowNames()[0], "Garage 1/5") << "a drop before itself changes nothing";
    EXPECT_EQ(output("Garage")->overrideForKey("TNDeviceSortPriority"), Value(0.5));
    EXPECT_EQ(writes, 0);
}

TEST_F(PriorityDeviceModel, DraggingIntoTheStoredOrderWritesNeitherNumbersNorList)
{
    // The stored order differs from the shown one because the switch is off. Moving Garage above
    // Attic is the one step that makes the two equal.
    ASSERT_TRUE(TNPreferences::shared()->setPriorityOutputs({output("Garage"), output("Attic"), output("Headphones"), output("Speakers"), output("Studio")}));
    model->sync();
    ASSERT_EQ(rowNames(), (std::vector<std::string> {"Attic 1/5", "Garage 2/5", "Headphones 3/5", "Speakers 4/5", "Studio 5/5"}))
        << "with the switch off, by priority and name";
    writes = 0;
    model->qxMoveForDrop({row("Garage")}, nullptr, 0, std::nullopt);
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Garage 1/5", "Attic 2/5", "Headphones 3/5", "Speakers 4/5", "Studio 5/5"}));
    EXPECT_EQ(writes, 0);
    // The rows have moved, yet Garage has no number: when the new order matches the stored list,
    // the numbers are left out as well.
    EXPECT_EQ(output("Garage")->overrideForKey("TNDeviceSortPriority"), std::nullopt);
}

TEST_F(PriorityDeviceModel, ForgettingTheSelectedUnreachableDevicesInOneStep)
{
    // VoiceOver is turned on for the announcement read at the end; the base fixture turns it off
    // again.
    MWSetVoiceOverActive(true);
    model->sync();
    // Unplugged devices stay in the list because they are remembered, so there are still five rows
    // below.
    unplug("Attic");
    unplug("Garage");
    select({"Speakers"});
    EXPECT_FALSE(model->forgetSelected()) << "a reachable device cannot be forgotten";
    EXPECT_EQ(model->deviceItems().size(), 5u);

    // In a mixed selection the reachable device is passed over and does not stop the other two
    // from being forgotten.
    select({"Attic", "Speakers", "Garage"});
    EXPECT_TRUE(model->forgetSelected());
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Speakers 1/3", "Headphones 2/3", "Studio 3/3"}));
    EXPECT_EQ(model->selection()->selectedUIDs(), (std::vector<std::string> {row("Speakers")->uid()}))
        << "the rows that went leave the selection";
    // Forgetting leaves a priority of -1.0 behind. The two checks look at different keys, one for
    // the ordinary order and one for sound effects.
    EXPECT_EQ(output("Attic")->overrideForKey("TNDeviceSortPriority"), Value(-1.0));
    EXPECT_EQ(output("Garage")->overrideForKey("TNDeviceSFXSortPriority"), Value(-1.0));
    world.advance(std::chrono::milliseconds(100));
    // Both names share one announcement; there is not one for each device.
    EXPECT_EQ(announcements(), (std::vector<std::string> {"Forgot Attic and Garage"}));
}

TEST_F(PriorityDeviceModel, TheDeleteKeysRefusals)
{
    using platform::appkit::Window;
    model->sync();
    unplug("Attic");
    const std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 540, 390));
    auto text = std::make_shared<EditingText>(CGRectMake(0, 0, 100, 20));
    window->contentView()->addSubview(text);
    // Sets just the type, key code and modifiers, and leaves the other event fields at their
    // defaults.
    auto key = [](uint16_t code, platform::appkit::EventModifierFlags flags) {
        platform::appkit::Event event {};
        event.type = platform::appkit::EventType::KeyDown;
        event.keyCode = code;
        event.modifierFlags = flags;
        return event;
    };
    struct Row {
        const char* what;
        uint16_t code;
        platform::appkit::EventModifierFlags flags;
        std::vector<std::string> selected;
        bool editing;
        bool taken;
    };
    // The order of the cases matters. The last one really forgets Attic, and the refusals before
    // it need Attic to be in the list still.
    const Row rows[] = {
        {"Return is no delete key", platform::appkit::kVK_Return, 0, {"Attic"}, false, false},
        {"Shift", platform::appkit::kVK_Delete, platform::appkit::kEventModifierFlagShift, {"Attic"}, false, false},
        {"Control", platform::appkit::kVK_Delete, platform::appkit::kEventModifierFlagControl, {"Attic"}, false, false},
        {"Option", platform::appkit::kVK_ForwardDelete, platform::appkit::kEventModifierFlagOption, {"Attic"}, false, false},
        {"a text view being edited", platform::appkit::kVK_Delete, 0, {"Attic"}, true, false},
        {"nothing unreachable selected", platform::appkit::kVK_Delete, 0, {"Speakers"}, false, false},
        {"Command forgets", platform::appkit::kVK_Delete, platform::appkit::kEventModifierFlagCommand, {"Attic"}, false, true},
    };
    for (const Row& each : rows) {
        SCOPED_TRACE(each.what);
        // Null takes the focus away from the text view, so the editing case does not affect the
        // cases after it.
        window->makeFirstResponder(each.editing ? std::static_pointer_cast<platform::appkit::Responder>(text) : nullptr);
        select(each.selected);
        EXPECT_EQ(model->handleDeleteKey(key(each.code, each.flags), *window), each.taken);
    }
    EXPECT_EQ(rowNames(), (std::vector<std::string> {"Speakers 1/4", "Garage 2/4", "Headphones 3/4", "Studio 4/4"}));

    // A sheet attached to the window takes the key from the list.
    unplug("Garage");
    // Garage is unreachable and selected and no modifier is held, so the attached sheet is the one
    // thing left to refuse the key.
    select({"Garage"});
    window->beginSheet(Window::create(CGRectMake(0, 0, 200, 100)));
    EXPECT_FALSE(model->handleDeleteKey(key(platform::appkit::kVK_ForwardDelete, 0), *window));
}

TEST_F(PriorityDeviceModel, TheTextsOfEachPane)
{
    struct Row {
        Pane pane;
        const char* list;
        const char* empty;
        const char* switchTitle;
        const char* explanation;
    };
    // Texts are compared character by character. The sound effects explanation has a straight
    // apostrophe where the other two have a curly one.
    const Row rows[] = {
        {Pane::output, "Preferred default output device list", "No audio default output devices found",
            "Adjust output based on preferred device order",
            "When enabled, Tonara will automatically set the system\u2019s default output to the first available device from the list below."},
        {Pane::input, "Preferred default input device list", "No audio default input devices found",
            "Adjust input based on preferred device order",
            "When enabled, Tonara will automatically set the system\u2019s default input to the first available device from the list below."},
        {Pane::soundEffects, "Preferred sound effects device list", "No audio sound effects devices found",
            "Adjust sound effects based on preferred device order",
            "When enabled, Tonara will automatically set the system's sound effects to play via the first available device from the list below."},
    };
    for (const Row& each : rows) {
        SCOPED_TRACE(int(each.pane));
        // The pane is set in the preferences and not through choosePane, so the sync that follows
        // is what brings the new texts.
        TNPreferences::shared()->setPriorityDeviceSheetPane(each.pane);
        model->sync();
        EXPECT_EQ(model->listTitle(), each.list);
        EXPECT_EQ(model->emptyStateText(), each.empty);
        EXPECT_EQ(model->switchTitle(), each.switchTitle);
        EXPECT_EQ(model->explanation(), each.explanation);
        // The switch's value is read right after the setter, without waiting for the delayed sync.
        for (const bool on : {true, false}) {
            model->setSortingEnabled(on);
            EXPECT_EQ(model->switchValue(), on ? "On" : "Off");
        }
    }
}

TEST_F(PriorityDeviceModel, AnEmptyPaneAndClosing)
{
    // Hiding the five remembered outputs leaves the sound effects pane with no candidate.
    for (const char* uid : {"Speakers", "Headphones", "Studio", "Garage", "Attic"})
        setHiddenFromUI(*output(uid), true);
    TNPreferences::shared()->setPriorityDeviceSheetPane(Pane::soundEffects);
    model->sync();
    EXPECT_TRUE(model->deviceItemsEmpty());
    // Speakers and Headphones are missing here because the fixture's destructor shows them again.
    for (const char* uid : {"Studio", "Garage", "Attic"})
        setHiddenFromUI(*output(uid), false);

    // Presented first, so that close has a state to change.
    TNPreferences::shared()->setPriorityDeviceSheetPresented(true);
    model->close();
    EXPECT_FALSE(TNPreferences::shared()->priorityDeviceSheetPresented());
}

} // namespace
