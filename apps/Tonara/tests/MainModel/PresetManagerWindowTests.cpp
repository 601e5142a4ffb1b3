// PresetManagerWindowTests: the preset manager's markup built through the application's start-up and bound to a
// manager: a row per preset, named through its row model and following the group; no shortcut cell nor switch for
// an effect's presets; the empty state over an empty list; the shortcut cell's keyboard, key equivalent or recorder.
#include "TNQXPresetManagerMarkup.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HotKeyComboArchive.h"
#include "MWHotKeyCombo.h"
#include "MainModelTesting.h"
#include "ModelsList.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXHotkeyRecorderView.h"
#include "QXKeyEquivalentGlyphsView.h"
#include "QXListAccessibilityRowView.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "TNHotkey.h"
#include "TNPresetGroup.h"
#include "TNQXListView.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXPresetManagerRowModel.h"
#include "TNQXWindow.h"
#include "TNQuickConfig.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Bundle.h"

using platform::appkit::View;

namespace {

// The window, the markup's frame host and the content's frame all take this size, so the layout
// runs at the size the markup was built for.
constexpr CGSize kSize{420, 350};

// The views of `root`'s tree whose class is `className`, in tree order.
std::vector<std::shared_ptr<QXView>> viewsOfClass(View& root, const std::string& className)
{
    // The class name must match exactly, and a match that is not a QXView is passed over. The
    // shared pointers keep the views found alive even if the tree changes later.
    std::vector<std::shared_ptr<QXView>> found;
    vlForViewAndSubviews(root, [&](View& view) {
        if (view.className() == className)
            if (auto markup = std::dynamic_pointer_cast<QXView>(view.shared_from_this()))
                found.push_back(std::move(markup));
    });
    return found;
}

bool shown(const View& view)
{
    // A hidden ancestor is enough to make this false, even when the view's own flag is clear.
    return !view.isHiddenOrHasHiddenAncestor();
}

class PresetManagerWindowTest : public mainmodeltesting::MainModelTest {
protected:
    PresetManagerWindowTest()
    {
        (void)platform::appkit::Application::shared();
        // Resources looked up through the main bundle now come from the built application. The
        // path is global to the process, so the destructor clears it again.
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNInstallApplicationMarkup();
        ModelsList::registerStorableClass();
    }
    ~PresetManagerWindowTest() override
    {
        // The window is null if the test never called show(). Closing comes first, then the queue
        // is drained, so work left behind by the window still finds the application's bundle path
        // in place.
        if (window)
            window->close();
        system.world.runUntilIdle();
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
    }

    // Builds the chain from the group to the manager to the bound views. With `configs` true it
    // stands for the quick configs' window, otherwise for an effect's presets.
    void show(TNPresetList presets, bool configs)
    {
        group = TNPresetGroup::make();
        if (configs)
            group->setPresetType(TNQuickConfig::kStorableClassName);
        group->replacePresets(std::move(presets));
        // The flag `!configs` goes together with the order the tests expect: an effect's presets
        // come out by name, while quick configs keep the order given, "Work" before "Home".
        manager = TNQXPresetManagerModel::make(group, configs ? TNQXPresetManagerModel::kQuickConfigsTitle : "Equalizer Presets",
            false, !configs, [] { return platform::Result<void>(); });
        window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, kSize.width, kSize.height));
        const QXMarkupNode host = QXMarkupNode::frameHost(kSize.width, kSize.height, false, {presetManagerMarkup(configs, configs)});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
        ASSERT_TRUE(made.ok()) << made.error().message;
        // The renderer hands back a general view, and the flex layout below needs a QXView, so a
        // root of another kind stops the set-up here.
        content = std::dynamic_pointer_cast<QXView>(*made);
        ASSERT_TRUE(content);
        // The model is attached before the first layout, so that layout already runs over bound
        // views.
        vlAttachViewsToModel(*content, manager);
        content->setFrame(CGRectMake(0, 0, kSize.width, kSize.height));
        window->contentView()->addSubview(content);
        content->vlLayoutFlexNow();
        window->makeKeyAndOrderFront();
        // Updates queued by the binding and by the window coming forward are finished before a
        // test reads the rows.
        system.world.runUntilIdle();
    }

    // The shown rows, top to bottom.
    std::vector<std::shared_ptr<QXView>> rows()
    {
        // The manager's list is the application's list view, whatever class of it the markup names.
        std::vector<std::shared_ptr<View>> lists;
        vlForViewAndSubviews(*content, [&](View& view) {
            if (dynamic_cast<TNQXListView*>(&view))
                lists.push_back(view.shared_from_this());
        });
        // With no list, or more than one, the answer is no rows rather than a guess at which list
        // is meant.
        if (lists.size() != 1)
            return {};
        std::vector<std::shared_ptr<QXView>> shownRows;
        for (const auto& row : lists.front()->subviews())
            if (!row->isHidden())
                if (auto markup = std::dynamic_pointer_cast<QXView>(row))
                    shownRows.push_back(markup);
        // The order of subviews need not be the order on screen, so rows are sorted by their top
        // edge. The frames are read as they are now: a test that moves rows must first let the
        // glide end.
        std::sort(shownRows.begin(), shownRows.end(), [](const auto& a, const auto& b) { return a->frame().origin.y < b->frame().origin.y; });
        return shownRows;
    }
    std::vector<std::string> names()
    {
        // Each row gives one entry, its first text field's string. A row without a field, or whose
        // value is no string, gives "?", so the count still equals the number of rows.
        std::vector<std::string> shownNames;
        for (const auto& row : rows()) {
            auto fields = viewsOfClass(*row, "QXEditableTextFieldInput");
            auto value = fields.empty() ? std::nullopt : fields.front()->vlViewValue();
            shownNames.push_back(value && value->string() ? *value->string() : "?");
        }
        return shownNames;
    }

    // Members are destroyed in reverse order, so the content and the window go before the manager
    // and the group they show.
    std::shared_ptr<TNPresetGroup> group;
    std::shared_ptr<TNQXPresetManagerModel> manager;
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<QXView> content;
};

} // namespace

TEST_F(PresetManagerWindowTest, TheListShowsARowPerPresetThroughItsRowModelAndFollowsTheGroup)
{
    // "Warm" is given first, so only a list that sorts by name can show "Bright" above it.
    show({TNPreset::make("Warm", {}), TNPreset::make("Bright", {})}, false);
    EXPECT_EQ(names(), (std::vector<std::string>{"Bright", "Warm"})) << "in name order";
    // The group is in name order as well: "Bright", given second, is its first preset. The
    // row-model check below pairs this preset with the first row and depends on that.
    auto bright = group->presets().front();
    auto first = rows().front();
    auto hosts = viewsOfClass(*first, "QXMarkupAccessibilityHostView");
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts.front()->vlHelper().model(), presetManagerFace(bright)) << "the row binds the preset's row model";
    EXPECT_TRUE(viewsOfClass(*content, "QXHotkeyRecorderView").empty()) << "no shortcut cell for an effect's presets";
    EXPECT_TRUE(viewsOfClass(*content, "TNQXSwitchView").empty()) << "no menu-bar switch either";

    // The name is changed through the row model, not the preset, so the edit has to travel back to
    // the group's order before the list can move the row from first to last.
    presetManagerFace(bright)->setName("Zesty");
    // Past the rows' glide to their new places.
    system.world.advance(std::chrono::seconds(2));
    EXPECT_EQ(names(), (std::vector<std::string>{"Warm", "Zesty"})) << "renamed and sorted again";

    // This is a copy of the list; the group does not change until replacePresets takes it.
    TNPresetList more = group->presets();
    more.push_back(TNPreset::make("Airy", {}));
    group->replacePresets(more);
    group->commitModel();
    system.world.advance(std::chrono::seconds(2));
    EXPECT_EQ(names(), (std::vector<std::string>{"Airy", "Warm", "Zesty"}));

    // The label is looked up while presets are still listed, since it exists but is hidden. The
    // iterator stays good for the second check because this vector is not changed in between.
    auto emptyLabels = viewsOfClass(*content, "TNQXLabelView");
    auto empty = std::find_if(emptyLabels.begin(), emptyLabels.end(), [](const auto& label) {
        auto value = label->vlViewValue();
        return value && value->string() && *value->string() == "No Presets";
    });
    ASSERT_NE(empty, emptyLabels.end());
    EXPECT_FALSE(shown(**empty)) << "the empty state waits for an empty group";
    group->replacePresets({});
    group->commitModel();
    system.world.advance(std::chrono::seconds(2));
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(shown(**empty));
}

TEST_F(PresetManagerWindowTest, TheShortcutCellShowsTheKeyboardTheKeyEquivalentOrTheRecorder)
{
    auto work = TNQuickConfig::create();
    work->setName("Work");
    auto combo = MWHotKeyCombo::initWithKeyCode(40, platform::appkit::kEventModifierFlagOption | platform::appkit::kEventModifierFlagCommand);
    ASSERT_TRUE(combo);
    // The shortcut takes its combination as bytes, so the combo is archived first and the bytes
    // copied into a vector. "Home" gets none, which makes it the row without a shortcut.
    auto archived = archivedPlistRepresentation(*combo);
    ASSERT_TRUE(archived.ok());
    const auto bytes = archived->bytes();
    work->shortcut()->active = true;
    work->shortcut()->setData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    auto home = TNQuickConfig::create();
    home->setName("Home");
    show({work, home}, true);
    ASSERT_EQ(names(), (std::vector<std::string>{"Work", "Home"}));
    // One switch in the whole content, although there are two rows: it belongs to the window and
    // not to a row.
    EXPECT_EQ(viewsOfClass(*content, "TNQXSwitchView").size(), 1u) << "the menu-bar switch";

    // The three flags are compared together, so a test states both which part is shown and that
    // the other two are not.
    struct Cell {
        bool keyboard, equivalent, recorder;
        bool operator==(const Cell&) const = default;
    };
    auto cellOf = [&](size_t row) {
        // The record button's glyphs come first; the recorder's face has glyphs of its own.
        auto glyphs = viewsOfClass(*rows().at(row), "QXKeyEquivalentGlyphsView");
        auto recorders = viewsOfClass(*rows().at(row), "QXHotkeyRecorderView");
        // Taking the front of an empty vector would be undefined, so the lambda records a failure
        // and leaves. The all-false cell it returns equals none of the cells expected below.
        if (glyphs.empty() || recorders.size() != 1) {
            ADD_FAILURE() << glyphs.size() << " glyph views, " << recorders.size() << " recorders";
            return Cell{false, false, false};
        }
        // The keyboard symbol is the glyphs' sibling in the record button.
        auto keyboard = glyphs.front()->superview()->subviews().front();
        return Cell{shown(*keyboard), shown(*glyphs.front()), shown(*recorders.front())};
    };
    EXPECT_EQ(cellOf(0), (Cell{false, true, false})) << "a registered shortcut shows its key equivalent";
    EXPECT_EQ(cellOf(1), (Cell{true, false, false})) << "none: the keyboard";
    auto glyphs = viewsOfClass(*rows().at(0), "QXKeyEquivalentGlyphsView");
    EXPECT_EQ(glyphs.front()->vlViewValue(), platform::foundation::Value(work->shortcut()->keyEquivalent()));

    // Only "Home" starts recording. The queue has to run before the cell is read, because the
    // views follow the shortcut on a later turn.
    TNQXPresetManagerModel::beginShortcutRecording(*home->shortcut());
    system.world.runUntilIdle();
    EXPECT_EQ(cellOf(1), (Cell{false, false, true})) << "recording: the recorder in the record button's place";
    // Recording ends without a combination having been entered, so the cell goes back to the
    // keyboard and not to a key equivalent.
    home->shortcut()->setIsRecording(false);
    system.world.runUntilIdle();
    EXPECT_EQ(cellOf(1), (Cell{true, false, false}));
}
