// Presets as a node shows them: matching values, the menu, the stored form and deleting with confirmation.
#include "PXPresetsViewModel.h"
#include "QXSelection.h"
#include "MWConditionalAlert.h"
#include "PresetsTestSupport.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

using platform::foundation::Dictionary;
using Value = platform::foundation::Value;
using Kind = PXPresetMenuItem::Kind;

namespace {

// Attaching to the handler as super model is what connects the view model to the node; its group,
// values and presets are then found through that link.
std::shared_ptr<PXPresetsViewModel> attachedViewModel(const std::shared_ptr<FakePresetHandler>& handler)
{
    auto viewModel = std::make_shared<PXPresetsViewModel>();
    viewModel->attachToSuperModel(handler);
    return viewModel;
}

} // namespace

TEST(PresetValues, NearlyEqualValuesMatchAndTheNameIsLeftOut)
{
    struct Case {
        const char* what;
        Value values;
        bool matches;
    };
    const PXPreset preset("Loud", Dictionary{{"gain", 0.8}, {"muted", false}, {"bands", platform::foundation::Array{Value(1.0), Value(2.0)}}});
    // Numbers are compared with a small tolerance and across types: 0.8f widened to double is
    // about 0.800000012 and still matches 0.8, while 0.81 does not, and false equals 0. Text is
    // not converted, so "0.8" fails. Dictionaries need the same keys apart from "name", and arrays
    // the same length.
    const Case cases[] = {
        {"same", Dictionary{{"gain", 0.8}, {"muted", false}, {"bands", platform::foundation::Array{Value(1.0), Value(2.0)}}}, true},
        {"only the name differs", Dictionary{{"gain", 0.8}, {"muted", false}, {"name", "Other"}, {"bands", platform::foundation::Array{Value(1.0), Value(2.0)}}}, true},
        {"through a float", Dictionary{{"gain", double(0.8f)}, {"muted", 0}, {"bands", platform::foundation::Array{Value(1.0f), Value(2)}}}, true},
        {"another gain", Dictionary{{"gain", 0.81}, {"muted", false}, {"bands", platform::foundation::Array{Value(1.0), Value(2.0)}}}, false},
        {"a key missing", Dictionary{{"gain", 0.8}, {"muted", false}}, false},
        {"a band more", Dictionary{{"gain", 0.8}, {"muted", false}, {"bands", platform::foundation::Array{Value(1.0), Value(2.0), Value(3.0)}}}, false},
        {"text for a number", Dictionary{{"gain", "0.8"}, {"muted", false}, {"bands", platform::foundation::Array{Value(1.0), Value(2.0)}}}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(preset.areValuesEqualTo(row.values), row.matches);
    }
}

TEST(PresetValues, TheStoredFormHoldsNameAndValues)
{
    const auto preset = PXPreset::initWithPlist(Dictionary{{"presetName", "Loud"}, {"presetValues", Dictionary{{"gain", 1.0}}}});
    EXPECT_EQ(preset->name(), "Loud");
    EXPECT_EQ(preset->vlSaveToPlist(), Value(Dictionary{{"presetName", "Loud"}, {"presetValues", Dictionary{{"gain", 1.0}}}}));
    // Entries of the wrong type are replaced by an empty name and an empty dictionary, so a
    // damaged stored form still yields a usable preset instead of null.
    const auto damaged = PXPreset::initWithPlist(Dictionary{{"presetName", 3}, {"presetValues", "x"}});
    EXPECT_EQ(damaged->name(), "");
    EXPECT_EQ(damaged->values(), Value(Dictionary()));
    // Each call makes a separate preset with its own uid, so two manual presets cannot be matched
    // by uid.
    EXPECT_NE(PXPreset::manualPreset()->uid(), PXPreset::manualPreset()->uid());
}

TEST_F(PresetsTest, TheDisplayValueNamesTheMatchingPresetOrManual)
{
    handler->builtins = {{"Half", 0.5}, {"Full", 1.0}};
    auto viewModel = attachedViewModel(handler);
    // A reference into the view model, which therefore has to outlive every use of `group` below.
    auto& group = *viewModel->group();
    EXPECT_EQ(group.displayName(), "Volume Presets");
    EXPECT_EQ(viewModel->presetsDisplayValue(), "Half");

    // 0.3 is neither 0.5 nor 1.0, so no preset matches. The group's manual preset then takes over
    // the node's current values and becomes the last preset.
    handler->values = Dictionary{{"gain", 0.3}};
    EXPECT_EQ(viewModel->presetsDisplayValue(), "Manual");
    EXPECT_EQ(viewModel->lastPreset(), group.manualPreset());
    EXPECT_EQ(group.manualPreset()->values(), handler->values);

    // A user preset of the same values comes before a built-in one.
    handler->currentName = "Mine";
    auto mine = group.createPreset();
    // Icon markup is put before the name in the display value, separated by a space.
    mine->setIconMarkup("<icon/>");
    handler->values = Dictionary{{"gain", 0.3}};
    EXPECT_EQ(viewModel->presetsDisplayValue(), "<icon/> Mine");
    handler->values = Dictionary{{"gain", 1.0}};
    EXPECT_EQ(viewModel->presetsDisplayValue(), "Full");
}

TEST_F(PresetsTest, ChoosingAPresetAppliesItToTheNode)
{
    handler->builtins = {{"Full", 1.0}};
    auto viewModel = attachedViewModel(handler);
    // Setting the value hands the preset to the handler, which applies it once and so ends up with
    // the preset's gain.
    viewModel->setPresetsValue(viewModel->group()->defaultPresets().front());
    EXPECT_EQ(handler->applied, 1);
    EXPECT_EQ(*handler->values.find("gain"), Value(1.0));
    EXPECT_TRUE(viewModel->hasPresets());
}

TEST_F(PresetsTest, TheMenuListsManualThenBuiltInThenUserPresets)
{
    auto viewModel = attachedViewModel(handler);
    // Flattens the menu into strings for comparison: a separator becomes "-", and a disabled item
    // gets " (off)" after its title.
    auto titles = [](const std::vector<PXPresetMenuItem>& items) {
        std::vector<std::string> result;
        for (const auto& item : items)
            result.push_back(item.kind == Kind::Separator ? "-" : item.title + (item.enabled ? "" : " (off)"));
        return result;
    };
    EXPECT_FALSE(viewModel->hasPresets());
    // Saving is possible without any presets, but there is nothing to edit yet, so that item is
    // off. The separator and headings for built-in and user presets appear only with their
    // sections.
    EXPECT_EQ(titles(viewModel->presetsMenuItems()),
        (std::vector<std::string>{"Manual", "-", "Save as Preset…", "Edit User Presets… (off)"}));

    handler->builtins = {{"Half", 0.5}};
    viewModel = attachedViewModel(handler);
    // A file another program wrote is in the menu: building it syncs first.
    writePlist(fileNamed("Found"), Dictionary{{"gain", 0.1}});
    const auto items = viewModel->presetsMenuItems();
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Manual", "-", "Built-In Presets (off)", "Half", "-", "User Presets (off)", "Found",
                                 "-", "Save as Preset…", "Edit User Presets…"}));
    // Index 3 is "Half", after "Manual", a separator and the section heading. The headings are
    // disabled items that merely label their section, and a preset's item carries the preset
    // object itself.
    EXPECT_EQ(items[3].indentation, 1);
    EXPECT_EQ(items[3].representedObject, viewModel->group()->defaultPresets().front());
    EXPECT_EQ(items.back().action, "_editPresetsAction:");
}

TEST_F(PresetsTest, SavingAsAPresetWritesTheCurrentValuesAndOpensItForEditing)
{
    auto viewModel = attachedViewModel(handler);
    handler->values = Dictionary{{"gain", 0.7}};
    viewModel->_makePresetAction();
    ASSERT_EQ(handler->edited.size(), 1u);
    // The new preset becomes the last one before it is opened, so the editor and the view model
    // refer to the same object.
    EXPECT_EQ(handler->edited[0], viewModel->lastPreset());
    EXPECT_EQ(*readPlist(fileNamed("Untitled Preset")).find("gain"), Value(0.7));
    viewModel->_editPresetsAction();
    // Null stands for opening the editor without a particular preset, unlike the save above, which
    // passes the new one.
    EXPECT_EQ(handler->edited.back(), nullptr);
}

TEST_F(PresetsTest, DeletingAsksFirstAndOnlyTheFirstButtonDeletes)
{
    struct Case {
        const char* what;
        int response;
        bool suppressed;
        bool deleted;
        size_t alerts;
    };
    // The response is the index of the button, with 0 for the first. In the last row the question
    // is suppressed, so no alert appears and the preset is deleted at once.
    const Case cases[] = {
        {"Delete Preset", 0, false, true, 1},
        {"Cancel", 1, false, false, 1},
        {"not asked again", 0, true, true, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Clears what the row before left behind, so the number of alerts is counted for this row
        // alone.
        platform::appkit::Application::shared().reset();
        platform::appkit::Application::shared().setAlertResponse(row.response);
        // The setting says whether the alert is shown, the opposite of `suppressed`, hence the
        // negation.
        MWConditionalAlertSetIsShown("deleteBuiltinPresetWarningShown", !row.suppressed);
        auto group = PXPresetsGroup::initWithHandler(handler);
        auto preset = std::make_shared<PXBuiltinPreset>("Loud", Dictionary{{"gain", 1.0}});
        group->addSubModel(preset);
        auto window = platform::appkit::Window::create<platform::appkit::Window>(CGRectMake(0, 0, 100, 100));
        // Setting the button is the press itself, and the value passed is the window that the
        // confirmation is attached to as a sheet.
        preset->setDeleteBtn(window);
        // The answer to the sheet arrives through queued work, so the result is checked after the
        // queue has run dry.
        world.runUntilIdle();
        EXPECT_EQ(group->countOfSubModels(), row.deleted ? 0u : 1u);
        EXPECT_EQ(window->alphaValue(), 1);
        const auto alerts = platform::appkit::Application::shared().alerts();
        ASSERT_EQ(alerts.size(), row.alerts);
        if (!alerts.empty()) {
            EXPECT_EQ(alerts[0].messageText, "Are you sure you want to delete the preset “Loud”?");
            EXPECT_EQ(alerts[0].informativeText, "This cannot be undone.");
            EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Delete Preset", "Cancel"}));
            EXPECT_TRUE(alerts[0].asSheet);
        }
        // The cancelled row still holds its preset, so the group is emptied before the next row
        // builds a new one.
        group->removeAllSubModels();
    }
}

// A window that runs `onEvent` while an event sent to it is being handled.
class HandlingWindow : public platform::appkit::Window {
public:
    HandlingWindow(Key key, CGRect frame) : Window(key, frame) { }
    void sendEvent(const platform::appkit::Event& event) override
    {
        // Runs before the base class handles the event, while the application is still dispatching
        // it. The check matters because calling an empty std::function throws.
        if (onEvent)
            onEvent();
        Window::sendEvent(event);
    }
    std::function<void()> onEvent;
};

TEST_F(PresetsTest, TheDoneButtonIsNeverOnAndClosesTheWindowOfTheEventBeingHandled)
{
    using platform::appkit::Event;
    using platform::appkit::EventType;
    auto group = PXPresetsGroup::initWithHandler(handler);
    auto presets = platform::appkit::Window::create<HandlingWindow>(CGRectMake(0, 0, 200, 100));
    auto other = platform::appkit::Window::create<HandlingWindow>(CGRectMake(300, 0, 200, 100));
    presets->orderFront();
    other->orderFront();
    EXPECT_FALSE(group->doneBtn());
    // Setting the button acts as a press and stores nothing, so it reads false both before and
    // after.
    group->setDoneBtn(Value(true));
    EXPECT_TRUE(presets->isVisible() && other->isVisible()) << "no event is being handled: nothing closes";

    // The press now comes from inside the dispatch of a mouse event addressed to `presets` by
    // window number. `other` was ordered front last, so this also shows that the event's window is
    // chosen and not the frontmost one.
    presets->onEvent = [&] { group->setDoneBtn(Value(true)); };
    platform::appkit::Application::shared().sendEvent(
        Event::mouseEvent(EventType::LeftMouseUp, {10, 10}, 0, 0, presets->windowNumber(), 1, 0));
    EXPECT_FALSE(presets->isVisible());
    EXPECT_TRUE(other->isVisible()) << "only the event's window closes";
    EXPECT_FALSE(group->doneBtn());
    // Nothing else closes this window, so it is taken off the screen before the test ends.
    other->orderOut();
}

TEST_F(PresetsTest, TheWindowsDeleteButtonRemovesTheSelectedPresets)
{
    writePlist(fileNamed("A"), Dictionary{{"gain", 0.1}});
    writePlist(fileNamed("B"), Dictionary{{"gain", 0.2}});
    auto group = PXPresetsGroup::initWithHandler(handler);
    // The button has three readings: no value while nothing is selected, false once something is,
    // and true when set as a press.
    EXPECT_EQ(group->deleteBtn(), std::nullopt);
    group->selection()->addUID(group->presetForName("A")->uid());
    EXPECT_EQ(group->deleteBtn(), false);
    // Editing a preset takes it out of the selection.
    group->presetForName("A")->setIsEditing(true);
    EXPECT_EQ(group->deleteBtn(), std::nullopt);
    group->presetForName("A")->setIsEditing(false);
    // Ending the edit did not put "A" back in the selection, so "B" is the one preset selected and
    // the press below removes it alone.
    group->selection()->addUID(group->presetForName("B")->uid());
    group->setDeleteBtn(true);
    EXPECT_EQ(names(*group), (std::vector<std::string>{"A"}));
    // The press takes the preset off the list; its file goes with the sync, which is called here
    // directly instead of waiting for the delayed one.
    group->sync();
    EXPECT_FALSE(std::filesystem::exists(fileNamed("B")));
}
