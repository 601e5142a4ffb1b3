// TestUnitEditorsTests: the test units' editors reached through their Cocoa UI, their sizing, the crash when shown,
// and the generic editor of built-in and LV2 units.
#include "platform/AudioToolbox/Editors/AUGenericView.h"
#include "platform/AudioToolbox/Editors/CocoaViewBundle.h"
#include "platform/AudioToolbox/Editors/TestUnitEditors.h"

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Window.h"
#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/AudioToolbox/BuiltInUnits.h"
#include "platform/AudioToolbox/ComponentRegistry.h"
#include "platform/AudioToolbox/UnitFaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace platform::audiotoolbox;
using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Runs the editors the way a host would: a test opens a unit from a registry made for it, follows
// the Cocoa UI property to a bundle, a factory and a view, and checks size, constraints and
// controls. Tests of sizing alone skip the unit and call makeEditor() with null. The fixture owns
// the opened units and restores the shared state, meaning the style and the current registry,
// after each test. The LV2 test stands outside the fixture, needs a plug-in installed on the
// machine and cleans up by itself.
OSType fourCC(const char* text)
{
    return (OSType(uint8_t(text[0])) << 24) | (OSType(uint8_t(text[1])) << 16) | (OSType(uint8_t(text[2])) << 8)
        | OSType(uint8_t(text[3]));
}

class TestEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LV2 is off so that plug-ins installed on the machine cannot change what a search finds.
        m_registry = ComponentRegistry::create({.builtInUnits = true, .lv2Plugins = false, .lv2Path = {}});
        ComponentRegistry::setCurrent(m_registry);
    }
    void TearDown() override
    {
        // The style outlives a test, so it is cleared for the next one. The units go while their
        // registry is still current.
        TestUnitEditors::setStyle(std::nullopt);
        for (AudioUnit unit : m_open)
            (void)AudioComponentInstanceDispose(unit);
        ComponentRegistry::setCurrent(nullptr);
    }

    AudioUnit open(const char* subtype, OSType maker = kBuiltInManufacturer)
    {
        // The code packs the first letter highest: "edit" becomes 0x65646974. Zero flags and mask
        // leave the search to type, subtype and maker.
        AudioComponentDescription search {kAudioUnitType_Effect, fourCC(subtype), maker, 0, 0};
        AudioUnit unit = nullptr;
        // A failure is recorded with the subtype but does not end the test; the caller gets null.
        EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &search), &unit), noErr) << subtype;
        if (unit)
            m_open.push_back(unit);
        return unit;
    }

    // The editor a host makes from the unit's Cocoa UI: bundle, factory class, view.
    static std::shared_ptr<View> cocoaEditor(AudioUnit unit)
    {
        AudioUnitCocoaViewInfo info;
        UInt32 size = sizeof info;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size) != noErr)
            return nullptr;
        // Both references are adopted before either is checked, so that an early return leaks
        // neither.
        auto location = platform::coreaudio::adoptObjectReference(&info.mCocoaAUViewBundleLocation);
        auto className = platform::coreaudio::adoptObjectReference(&info.mCocoaAUViewClass[0]);
        if (!location || !location->string() || !className || !className->string())
            return nullptr;
        auto bundle = CocoaViewBundle::atPath(*location->string());
        auto factory = bundle ? bundle->makeFactory(*className->string()) : nullptr;
        // The size is only a wish; the built-in factory ignores it and each style brings its own.
        return factory ? factory->uiViewForAudioUnit(unit, CGSizeMake(100, 100)) : nullptr;
    }

    std::shared_ptr<ComponentRegistry> m_registry;
    std::vector<AudioUnit> m_open;
};

} // namespace

TEST_F(TestEditorsTest, EachStyleIsWhatTheCustomEditorUnitShows)
{
    struct Row {
        TestEditorStyle style;
        CGSize size;
        bool ownConstraints;
        size_t controls;
    };
    // Only the two styles held by constraints turn the autoresizing mask off, and the style that
    // never loads adds none of the three controls.
    const Row rows[] = {
        {TestEditorStyle::Fixed, kFixedTestEditorSize, false, 3},
        {TestEditorStyle::Resizable, kResizableTestEditorSize, true, 3},
        {TestEditorStyle::Pinned, kPinnedTestEditorSize, true, 3},
        {TestEditorStyle::NeverLoads, CGSizeMake(0, 0), false, 0},
    };
    AudioUnit unit = open("edit");
    ASSERT_NE(unit, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.style));
        TestUnitEditors::setStyle(row.style);
        auto editor = std::dynamic_pointer_cast<TestUnitEditorView>(cocoaEditor(unit));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->style(), row.style);
        EXPECT_EQ(editor->title(), "Tonara Tests: Custom Editor");
        EXPECT_TRUE(CGSizeEqualToSize(editor->frame().size, row.size));
        EXPECT_EQ(!editor->constraints().empty(), row.ownConstraints);
        EXPECT_EQ(!editor->translatesAutoresizingMaskIntoConstraints(), row.ownConstraints);
        EXPECT_EQ(editor->subviews().size(), row.controls);
        EXPECT_FALSE(editor->wasShown());
        if (row.controls == 0)
            continue;
        // Its details button shows and hides the details.
        editor->detailsButton()->performClick();
        EXPECT_TRUE(editor->showsDetails());
        editor->detailsButton()->performClick();
        EXPECT_FALSE(editor->showsDetails());
        // One click on and one click off: each counts, so the total is 2 while the details end
        // hidden.
        EXPECT_EQ(editor->detailsToggles(), 2);
    }
}

TEST_F(TestEditorsTest, UnknownBundlesAndClassesGiveNoFactory)
{
    EXPECT_EQ(CocoaViewBundle::atPath("/usr/lib/tonara/Elsewhere.bundle"), nullptr);
    auto builtIn = CocoaViewBundle::atPath(kBuiltInEditorBundle);
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn->makeFactory("NoSuchFactory"), nullptr);
    EXPECT_NE(builtIn->makeFactory(kBuiltInEditorClass), nullptr);
}

TEST_F(TestEditorsTest, TheStyleComesFromTheEnvironmentUnlessATestSetsOne)
{
    struct Row {
        const char* variable;
        TestEditorStyle expected;
    };
    const Row rows[] = {
        {nullptr, TestEditorStyle::Fixed},
        {"Resizable", TestEditorStyle::Resizable},
        {"NeverLoads", TestEditorStyle::NeverLoads},
        {"Pinned", TestEditorStyle::Pinned},
        {"resizable", TestEditorStyle::Fixed},   // Names are exact.
        {"", TestEditorStyle::Fixed},
    };
    TestUnitEditors::setStyle(std::nullopt);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable ? row.variable : "(unset)");
        if (row.variable)
            setenv("TONARA_AU_EDITOR_STYLE", row.variable, 1);
        else
            unsetenv("TONARA_AU_EDITOR_STYLE");
        // style() reads the variable anew at each call, which lets one process go through all the
        // rows.
        EXPECT_EQ(TestUnitEditors::style(), row.expected);
    }
    // The variable and the set style differ, so the result shows which one wins.
    setenv("TONARA_AU_EDITOR_STYLE", "NeverLoads", 1);
    TestUnitEditors::setStyle(TestEditorStyle::Resizable);
    EXPECT_EQ(TestUnitEditors::style(), TestEditorStyle::Resizable);
    // TearDown() clears the style but not the variable.
    unsetenv("TONARA_AU_EDITOR_STYLE");
}

TEST_F(TestEditorsTest, TheFixedEditorTakesBackAnyOtherSizeAndKeepsItsControlsInPlace)
{
    auto editor = TestUnitEditors::makeEditor(TestEditorStyle::Fixed, nullptr);
    std::vector<CGRect> before;
    for (const auto& control : editor->subviews())
        before.push_back(control->frame());
    // One size is off in width alone, one in height alone and one is smaller both ways.
    for (CGSize asked : {CGSizeMake(460, 260), CGSizeMake(420, 300), CGSizeMake(10, 10)}) {
        SCOPED_TRACE(asked.width * 1000 + asked.height);
        editor->setFrameSize(asked);
        EXPECT_TRUE(CGSizeEqualToSize(editor->frame().size, kFixedTestEditorSize));
        // The meter is the control whose width is computed, and it has to stay 296 whatever was
        // asked.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_TRUE(CGRectEqualToRect(editor->subviews()[i]->frame(), before[i]));
    }
}

TEST_F(TestEditorsTest, TheNeverLoadingEditorNeverGrows)
{
    auto editor = TestUnitEditors::makeEditor(TestEditorStyle::NeverLoads, nullptr);
    editor->setFrameSize(CGSizeMake(300, 200));
    EXPECT_TRUE(CGSizeEqualToSize(editor->frame().size, CGSizeMake(0, 0)));
}

// A container holds the editor at a low priority, as a host's clip view does;
// the editor's own constraints bound what it takes.
TEST_F(TestEditorsTest, TheResizableEditorsConstraintsBoundTheSizeItTakesInAContainer)
{
    auto editor = TestUnitEditors::makeEditor(TestEditorStyle::Resizable, nullptr);
    auto clip = View::create(CGRectMake(0, 0, 400, 320));
    clip->addSubview(editor);
    for (auto attribute : {LayoutAttribute::Width, LayoutAttribute::Height}) {
        auto tie = LayoutConstraint::make(editor, attribute, LayoutRelation::Equal, clip, attribute, 1, 0);
        // Lowered before the tie is activated, so it never competes with the editor's own limits
        // as an equal.
        tie->setPriority(250);
        tie->setActive(true);
    }
    struct Row {
        CGSize clip;
        CGSize editor;
    };
    // A clip 1 wide leaves the editor at 200 and one 10000 wide stops it at 800. Height has a
    // lower limit of 300 and no upper one, so 10000 passes through.
    const Row rows[] = {
        {{1, 320}, {kResizableTestEditorMinimumWidth, 320}},
        {{10000, 320}, {kResizableTestEditorMaximumWidth, 320}},
        {{500, 1}, {500, kResizableTestEditorMinimumHeight}},
        {{500, 10000}, {500, 10000}},
        {{640, 480}, {640, 480}},
    };
    // subviews()[1] is the meter, the second view the editor adds; at an editor width of 200 it is
    // 76 wide, at 800 it is 676.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clip.width * 100000 + row.clip.height);
        clip->setFrameSize(row.clip);
        clip->layoutSubtreeIfNeeded();
        EXPECT_DOUBLE_EQ(editor->frame().size.width, row.editor.width);
        EXPECT_DOUBLE_EQ(editor->frame().size.height, row.editor.height);
        // Its meter spans what it is given.
        EXPECT_DOUBLE_EQ(editor->subviews()[1]->frame().size.width, row.editor.width - 124);
    }
}

TEST_F(TestEditorsTest, AnEditorComingIntoAWindowIsShownAndCrashesOnlyWhereATestSaysSo)
{
    AudioUnit unit = open("edit");
    ASSERT_NE(unit, nullptr);
    auto editor = std::dynamic_pointer_cast<TestUnitEditorView>(cocoaEditor(unit));
    ASSERT_NE(editor, nullptr);
    auto window = Window::create(CGRectMake(0, 0, 500, 400));
    window->contentView()->addSubview(editor);
    EXPECT_TRUE(editor->wasShown());

    // The first editor is already in a window, so the crash needs one that has still to enter.
    auto crashing = TestUnitEditors::makeEditor(TestEditorStyle::Resizable, unit);
    // The block runs in a child process: neither the crash step set there nor the added view
    // reaches this one. Should no crash come, the exit with code 0 fails the expected SIGSEGV.
    EXPECT_EXIT(
        {
            UnitFaults::setCrashStep(UnitStep::EditorOpen);
            window->contentView()->addSubview(crashing);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Out of a window, an armed editor is harmless.
    UnitFaults::setCrashStep(UnitStep::EditorOpen);
    auto offScreen = TestUnitEditors::makeEditor(TestEditorStyle::Fixed, unit);
    // The container itself has no window, so the editor never gets as far as the crash check.
    View::create()->addSubview(offScreen);
    // TearDown() leaves the crash step alone, so it is disarmed here for the tests that follow.
    UnitFaults::setCrashStep(std::nullopt);
}

TEST_F(TestEditorsTest, TheGenericEditorShowsEveryParameterOfABuiltInUnit)
{
    struct Row {
        const char* subtype;
        size_t rows;
        const char* firstName;
    };
    // A unit with no parameters still gets a view, 40 high for its one line of text.
    const Row rows[] = {
        {"gain", 1, "Gain"},
        {"host", 9, "Not a number"},
        {"1to2", 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subtype);
        AudioUnit unit = open(row.subtype);
        ASSERT_NE(unit, nullptr);
        auto generic = AUGenericView::create(unit);
        ASSERT_NE(generic, nullptr);
        EXPECT_EQ(generic->className(), "AUGenericView");
        ASSERT_EQ(generic->rows().size(), row.rows);
        if (row.firstName) {
            EXPECT_EQ(generic->rows()[0].name, row.firstName);
        }
        EXPECT_DOUBLE_EQ(generic->frame().size.height,
            2 * AUGenericView::kMargin + AUGenericView::kRowHeight * double(std::max<size_t>(row.rows, 1)));
    }
    AudioUnit gain = open("gain");
    auto generic = AUGenericView::create(gain);
    // The view was made before this change, so reading -12 back shows that values come from the
    // unit and not from the rows.
    ASSERT_EQ(AudioUnitSetParameter(gain, 0, kAudioUnitScope_Global, 0, -12, 0), noErr);
    EXPECT_EQ(generic->valueOf(0), -12.0f);
    EXPECT_DOUBLE_EQ(generic->rows()[0].minimum, -96);
    EXPECT_DOUBLE_EQ(generic->rows()[0].maximum, 24);
    // The long name comes whole from the full name string, not cut to the C name.
    AudioUnit hostile = open("host");
    EXPECT_EQ(AUGenericView::create(hostile)->rows()[5].name, std::string(60, 'L'));

    // A unit that has gone reads no values; no unit makes no editor.
    ASSERT_EQ(AudioComponentInstanceDispose(gain), noErr);
    // Taken off the list, or TearDown() would dispose of it a second time.
    std::erase(m_open, gain);
    EXPECT_EQ(generic->valueOf(0), std::nullopt);
    EXPECT_EQ(AUGenericView::create(nullptr), nullptr);
}

TEST(TestEditorsLV2, TheGenericEditorShowsAnLV2PluginsParameters)
{
    std::filesystem::path bundle;
    // The package's file list names one path per line; the line that ends in the bundle's
    // directory gives its place on this machine.
    std::ifstream list("/var/lib/dpkg/info/swh-lv2.list");
    for (std::string line; std::getline(list, line);) {
        if (line.ends_with("/amp-swh.lv2"))
            bundle = line;
    }
    if (bundle.empty() || !std::filesystem::exists(bundle / "manifest.ttl")) {
        // Where the variable is set, a missing plug-in counts as a failure; elsewhere the test is
        // only skipped.
        if (std::getenv("TONARA_REQUIRE_LV2_PLUGINS"))
            ADD_FAILURE() << "swh-lv2 is not installed (scripts/setup.sh installs it)";
        GTEST_SKIP() << "swh-lv2 is not installed";
    }
    // The LV2 path takes the directory that holds bundles, hence the parent of the bundle found.
    auto registry = ComponentRegistry::create(
        {.builtInUnits = false, .lv2Plugins = true, .lv2Path = bundle.parent_path().string()});
    ComponentRegistry::setCurrent(registry);
    const ComponentRecord* amp = nullptr;
    for (AudioComponent component : registry->components()) {
        if (component->lv2URI == "http://plugin.org.uk/swh-plugins/amp")
            amp = component;
    }
    ASSERT_NE(amp, nullptr);
    ASSERT_FALSE(amp->parameters.empty());
    AudioComponentDescription search = amp->description;
    AudioUnit unit = nullptr;
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &search), &unit), noErr);
    auto generic = AUGenericView::create(unit);
    ASSERT_NE(generic, nullptr);
    // Equal counts mean that the unit described every parameter, since create() drops the ones it
    // cannot.
    ASSERT_EQ(generic->rows().size(), amp->parameters.size());
    EXPECT_EQ(generic->rows()[0].name, amp->parameters[0].name);
    ASSERT_EQ(AudioUnitSetParameter(unit, amp->parameters[0].identifier, kAudioUnitScope_Global, 0, 6, 0), noErr);
    EXPECT_EQ(generic->valueOf(amp->parameters[0].identifier), 6.0f);
    // An LV2 plug-in names no Cocoa editor: the generic one is what a host shows.
    UInt32 size = 0;
    EXPECT_NE(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &size, nullptr), noErr);
    (void)AudioComponentInstanceDispose(unit);
    // No fixture does it here: the default registry has to come back for later tests.
    ComponentRegistry::setCurrent(nullptr);
}
