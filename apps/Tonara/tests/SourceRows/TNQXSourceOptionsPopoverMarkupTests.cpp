// TNQXSourceOptionsPopoverMarkupTests: the options popover's controls on their keys, which of them each kind of
// source shows, the switches writing through the source's keys, the Advanced disclosure shared by every source,
// bypass flipped and committed (also by Option-Command-B), the reset's selection anchored at the source, the meter
// strategy menu with its check mark, and the key equivalent's glyphs.
#include "TNQXSourceOptionsPopoverMarkup.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "QXBuilderRenderer.h"
#include "QXMarkupPrinter.h"
#include "QXModelObserver.h"
#include "QXSelection.h"
#include "QXView.h"
#include "SourceList.h"
#include "SourceRowFaces.h"
#include "SourceRowsTesting.h"
#include "TNAppModelSource.h"
#include "TNDeviceModelSource.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNSourceRowKeys.h"

using namespace sourcerows;
using platform::observation::AnyValue;

namespace {

// The printed text keeps the quotes around string values, so a mark such as "\"menuBar\"" matches
// that whole key and not a part of a longer name.
std::string subtreeText(const QXMarkupNode& node)
{
    return QXMarkupPrinter::nodeText(node);
}

// False stands for two cases here: the key holds false, or its value is no Boolean and get<bool>()
// gives null. A test that must tell them apart checks the pointer itself.
bool flag(TNModelSource& source, const char* key)
{
    const AnyValue value = source.valueForKey(key);
    const bool* answer = value.get<bool>();
    return answer && *answer;
}

// The source list and the Advanced setting are shared by the whole process, so each test has to
// leave both as it found them. The constructor saves the setting; the destructor puts it back and
// empties the list.
class OptionsPopover : public ::testing::Test {
protected:
    OptionsPopover()
    {
        // The markup and the row keys are installed before a test makes its first source, since
        // the tests read and write those keys by name.
        installApplicationMarkup();
        TNInstallSourceRowKeys();
        advancedWere = TNQXSourceRowFace::optionsAdvancedExpanded();
    }
    ~OptionsPopover() override
    {
        TNQXSourceRowFace::setOptionsAdvancedExpanded(advancedWere);
        // Removing the sources may queue work, so the queue is drained afterwards. The world is a
        // member and is destroyed only after this body, so it can still run that work.
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
    }

    // The source joins the main source list, which gives it the selection that the anchoring test
    // needs. It stays there until the fixture's destructor empties the list.
    std::shared_ptr<TNAppModelSource> application(const std::string& name)
    {
        auto source = TNAppModelSource::create();
        source->setName(name);
        SourceList::main()->addSubModel(source);
        return source;
    }

    platform::testing::World world;
    bool advancedWere = false;
};

} // namespace

TEST_F(OptionsPopover, ItsControlsBindTheSourcesKeysUnderTheRowFace)
{
    const std::vector<QXMarkupNode> content = TNQXSourceOptionsPopoverMarkup::markup();
    // An assertion and not an expectation, because front() on an empty vector would be undefined.
    ASSERT_EQ(content.size(), 1u);
    const std::string text = subtreeText(content.front());
    EXPECT_NE(text.find("\"rowFace\""), std::string::npos) << "the face model of the content";
    // Each section is printed on its own, so a control that moved to another section fails here
    // even though the popover as a whole still holds it.
    const struct {
        const char* section;
        QXMarkupNode node;
        std::vector<const char*> marks;
    } sections[] = {
        {"general", TNQXSourceOptionsPopoverMarkup::generalSection(),
            {"\"canShowInMenuBar\"", "\"menuBar\"", "sourceOptionsMenuBarLabel", "sourceOptionsMenuBarTitle", "\"meterUsesToggle\"",
                "meteringEnabledForOptions", "meterStrategySummary", "Meters:"}},
        {"shortcuts", TNQXSourceOptionsPopoverMarkup::shortcutsSection(), {"Global Shortcuts", "AXHeading", "hotkeys.rows", "QXHotkeyRecorderView"}},
        {"advanced", TNQXSourceOptionsPopoverMarkup::advancedSection(),
            {"Advanced", "rowFace.optionsAdvancedExpanded", "optionsAdvancedVisible", "AXDisclosureTriangle", "effectsOptionVisible",
                "\"disableEffects\"", "Bypass Effects", "qxNotificationFocusID", "supportsFallbackCapture", "forceStereoMixdownMode",
                "Use Fallback Capture Mode", "Reset to Defaults…", "resetOptionsDisabled", "\"⌥\"", "\"⌘\"", "\"B\""}},
    };
    for (const auto& section : sections) {
        SCOPED_TRACE(section.section);
        const std::string shown = subtreeText(section.node);
        for (const char* mark : section.marks)
            EXPECT_NE(shown.find(mark), std::string::npos) << mark;
    }
    const std::string toggle = subtreeText(TNQXSourceOptionsPopoverMarkup::optionsToggle());
    EXPECT_NE(toggle.find("QXMarkupPopoverHostView"), std::string::npos);
    EXPECT_NE(toggle.find("rowFace.optionsPresented"), std::string::npos);

    const QXMarkupNode row = QXMarkupNode::spacer();
    // The result counts the row itself plus one node per glyph: no key equivalent gives 1, and "⌥"
    // with "B" gives 1 + 2 = 3.
    EXPECT_EQ(TNQXSourceOptionsPopoverMarkup::keyEquivalentGlyphs(row, std::nullopt).size(), 1u) << "the row alone";
    EXPECT_EQ(TNQXSourceOptionsPopoverMarkup::keyEquivalentGlyphs(row, std::vector<std::string> {"⌥", "B"}).size(), 3u);
}

TEST_F(OptionsPopover, EachKindOfSourceShowsTheOptionsThatApplyToIt)
{
    struct Row {
        const char* kind;
        std::shared_ptr<TNModelSource> source;
        bool meterSwitch, fallback;
    };
    // Excluding an application changes neither of the two flags: its row expects the same answers
    // as the plain application.
    auto excluded = application("Excluded");
    excluded->setIsExcluded(true);
    // Whether the menu-bar option shows is the source's own flag from its kind's traits ("canShowInMenuBar").
    const Row rows[] = {
        {"application", application("Music"), true, false},
        {"excluded application", excluded, true, false},
        {"output", std::make_shared<TNOutputDeviceModelSource>(), true, false},
        {"input", std::make_shared<TNInputDeviceModelSource>(), false, false},
        {"sound effects", std::make_shared<TNFXDeviceModelSource>(), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(flag(*row.source, "meterUsesToggle"), row.meterSwitch) << "the pop-up of strategies otherwise";
        EXPECT_EQ(flag(*row.source, "supportsFallbackCapture"), row.fallback) << "hidden until its preference is on";
    }
}

TEST_F(OptionsPopover, TheSwitchesWriteThroughTheSourcesKeysAndRefuseOtherValues)
{
    auto music = application("Music");
    EXPECT_TRUE(music->setValueForKey(AnyValue(true), "menuBar"));
    EXPECT_TRUE(music->menuBar());
    // A Boolean key over a setting with more than two states: false writes the disabled strategy
    // and true writes alwaysActive, as the two checks below show.
    EXPECT_TRUE(music->setValueForKey(AnyValue(false), "meteringEnabledForOptions"));
    EXPECT_EQ(music->meterActivationStrategy(), TNMeterActivationStrategy::disabled);
    EXPECT_TRUE(music->setValueForKey(AnyValue(true), "meteringEnabledForOptions"));
    EXPECT_EQ(music->meterActivationStrategy(), TNMeterActivationStrategy::alwaysActive);
    EXPECT_TRUE(music->setValueForKey(AnyValue(true), "disableEffects"));
    EXPECT_TRUE(music->disableEffects());
    // A refused write must both answer false and leave the old value, which is why menuBar is read
    // again: it still holds the true written at the start.
    EXPECT_FALSE(music->setValueForKey(AnyValue(std::string("yes")), "menuBar")) << "no Boolean";
    EXPECT_TRUE(music->menuBar());
    EXPECT_FALSE(music->setValueForKey(AnyValue(true), "optionsPopoverTitle")) << "a text is read only";

    // Bypass was left on by the write above, so the first toggle must turn it off and the second
    // turn it on again.
    TNQXSourceOptionsPopoverMarkup::toggleBypassEffects(*music);
    EXPECT_FALSE(music->disableEffects());
    TNQXSourceOptionsPopoverMarkup::toggleBypassEffects(*music);
    EXPECT_TRUE(music->disableEffects());
}

TEST_F(OptionsPopover, TheAdvancedPartIsOneSettingThatEveryRowFaceTellsOf)
{
    auto music = application("Music");
    auto radio = application("Radio");
    // Set to a known value first, because the setting outlives each test. From here the two
    // toggles go from false to true and back to false.
    TNQXSourceRowFace::setOptionsAdvancedExpanded(false);
    struct Counter : QXModelObserver {
        void modelDidChange(QXModelBase&) override { ++told; }
        int told = 0;
    } counter;
    // The observer sits on Radio's face while the value is read through Music, so the test shows
    // that a change reaches a face nobody addressed. Only "more than 0" is asked for, as the
    // number of notices is not part of the rule.
    radio->rowFace()->addChangeObserver(counter);
    TNQXSourceOptionsPopoverMarkup::toggleAdvancedOptions();
    EXPECT_TRUE(TNQXSourceRowFace::optionsAdvancedExpanded());
    const AnyValue shown = music->valueForKeyPath("rowFace.optionsAdvancedExpanded");
    ASSERT_NE(shown.get<bool>(), nullptr) << "the popover's chevron reads it through the source";
    EXPECT_TRUE(*shown.get<bool>());
    EXPECT_GT(counter.told, 0) << "another source's face tells of it";
    TNQXSourceOptionsPopoverMarkup::toggleAdvancedOptions();
    EXPECT_FALSE(TNQXSourceRowFace::optionsAdvancedExpanded());
    // The counter is a local, but Radio stays in the source list until the fixture's destructor,
    // which sets the shared setting once more. An observer left behind could then be told after
    // its life has ended.
    radio->rowFace()->removeObserver(counter);
}

TEST_F(OptionsPopover, TheMeterMenuOffersTheSourcesStrategiesAndChecksTheOneInEffect)
{
    auto microphone = std::make_shared<TNInputDeviceModelSource>();
    // Passive is the middle strategy of the three, so a check mark that always fell on the first
    // or last item would not pass.
    microphone->setMeterActivationStrategy(TNMeterActivationStrategy::passive);
    auto delegate = std::make_shared<TNMenuDelegate>();
    auto menu = TNMenu::makeBackingMenu("Meters", [microphone] { return TNQXSourceOptionsPopoverMarkup::meterStrategyMenu(microphone); });
    menu->setDelegate(delegate);
    // Called by hand in place of opening the menu on screen. The items are read between this call
    // and menuDidClose, while the menu counts as open.
    delegate->menuWillOpen(*menu);
    std::vector<std::pair<std::string, bool>> shown;
    // Separators are skipped, so the comparison covers only the titles, their order and their
    // check marks.
    for (const auto& item : menu->items())
        if (!item->isSeparatorItem())
            shown.push_back({item->title(), item->state() == platform::appkit::MenuItemState::On});
    delegate->menuDidClose(*menu);
    const std::vector<std::pair<std::string, bool>> expected {{"Active", false}, {"Passive", true}, {"Disabled", false}};
    EXPECT_EQ(shown, expected);
}

TEST_F(OptionsPopover, OptionCommandBInThePopoverFlipsBypassAndAResetAnchorsTheSelectionAtTheSource)
{
    auto music = application("Music");
    const QXMarkupNode host = QXMarkupNode::frameHost(340, 200, true, {TNQXSourceOptionsPopoverMarkup::advancedSection()});
    // The section goes the whole way from markup to compiled dictionary to real view, because a
    // key equivalent can only be tried on views in a window.
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
    ASSERT_TRUE(made.ok());
    auto view = std::dynamic_pointer_cast<QXView>(made.value());
    view->setFrame(CGRectMake(0, 0, 340, 200));
    vlAttachViewsToModel(*view, music);
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 340, 200), platform::appkit::kWindowStyleMaskBorderless);
    window->contentView()->addSubview(view);
    // The layout and the queued work are finished before the first key event, so that the event
    // meets views that are in place and bound to Music.
    view->vlLayoutFlexNow();
    world.runUntilIdle();
    // Key code 11 is the B key. Only the modifier flags vary between the calls, so a different
    // answer can come only from them.
    const auto key = [&window](uint64_t flags) {
        return platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, {}, flags, 0, window->windowNumber(), "b", "b", false, 11);
    };
    constexpr uint64_t kOption = platform::appkit::kEventModifierFlagOption, kCommand = platform::appkit::kEventModifierFlagCommand;
    EXPECT_FALSE(music->disableEffects());
    EXPECT_TRUE(window->performKeyEquivalent(key(kOption | kCommand)));
    EXPECT_TRUE(music->disableEffects()) << "as a click on the switch";
    // Two things are checked for Command-B: the window does not take the event, and bypass keeps
    // the value that the full shortcut gave it.
    EXPECT_FALSE(window->performKeyEquivalent(key(kCommand))) << "Command-B alone is not the bypass";
    EXPECT_TRUE(music->disableEffects());
    window->close();

    auto radio = application("Radio");
    std::shared_ptr<QXSelection> selection = music->selection();
    ASSERT_NE(selection, nullptr) << "the source list's selection";
    // Both sources start out selected, so the call has to drop Radio as well as make Music the
    // anchor. With Music alone selected, a call that only set the anchor would pass too.
    selection->setSelectedUIDs({radio->uid(), music->uid()});
    TNQXSourceOptionsPopoverMarkup::selectSourceAsAnchor(*music);
    EXPECT_EQ(selection->selectedUIDs(), std::vector<std::string> {music->uid()});
    EXPECT_EQ(selection->anchorUID(), music->uid());
}
