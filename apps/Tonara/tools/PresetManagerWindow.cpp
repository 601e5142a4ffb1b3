// PresetManagerWindow: a fixture group, its manager, and the manager's markup built, bound and laid out in a window
// of the markup's size.
#include "PresetManagerWindow.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

#include "HotKeyComboArchive.h"
#include "MWHotKeyCombo.h"
#include "ModelsList.h"
#include "QXBuilderRenderer.h"
#include "TNQXListView.h"
#include "QXView.h"
#include "TNPreset.h"
#include "TNPresetGroup.h"
#include "TNQXPresetManagerMarkup.h"
#include "TNQXPresetManagerModel.h"
#include "TNHotkey.h"
#include "TNQXWindow.h"
#include "TNQuickConfig.h"

namespace tools {

namespace {

// The manager's own size, as its markup gives it.
constexpr CGSize kManagerSize{420, 350};
// A key code as initWithKeyCode takes it, not a character code.
constexpr int64_t kKeyK = 40;

// Only the quick configurations set a preset type; the effect presets keep the one a new group
// has. The presets are collected in a list first and given to the group in one replacement, in the
// order of the names.
std::shared_ptr<TNPresetGroup> fixtureGroup(ManagedPresets kind)
{
    auto group = TNPresetGroup::make();
    TNPresetList presets;
    if (kind == ManagedPresets::QuickConfigs) {
        group->setPresetType(TNQuickConfig::kStorableClassName);
        for (const char* name : {"Work", "Podcast", "Evening"}) {
            auto config = TNQuickConfig::create();
            config->setName(name);
            presets.push_back(config);
        }
        // The first with its shortcut, Option-Command-K: its cell shows the key equivalent, the others the keyboard.
        if (auto combo = MWHotKeyCombo::initWithKeyCode(kKeyK, platform::appkit::kEventModifierFlagOption | platform::appkit::kEventModifierFlagCommand))
            if (auto data = archivedPlistRepresentation(*combo)) {
                // Reached only when both the combination and its archive were made; otherwise the
                // first configuration simply stays without a shortcut and the fixture is still
                // complete.
                const auto bytes = data->bytes();
                // The static cast holds because this branch puts nothing but TNQuickConfig objects
                // in the list.
                auto& hotkey = *std::static_pointer_cast<TNQuickConfig>(presets.front())->shortcut();
                hotkey.active = true;
                hotkey.setData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            }
    } else {
        for (const char* name : {"Bright", "Warm", "Vocal Boost", "Late Night"})
            presets.push_back(TNPreset::make(name, {}));
    }
    group->replacePresets(std::move(presets));
    return group;
}

} // namespace

// Registers the classes, makes the group and its manager, builds the markup, binds it and lays it
// out, in that order. A failed build and a root of the wrong type return different error codes, 1
// and 2.
platform::Result<PresetManagerWindow> presetManagerWindow(ManagedPresets kind)
{
    // The group's undo snapshots and stores encode its presets, Vedid Uvazods among them.
    ModelsList::registerStorableClass();
    TNPreset::registerStorableClasses();
    // This one flag chooses the title and both options of the markup, and goes negated to the
    // manager, so the model and its view are set up for the same kind.
    const bool configs = kind == ManagedPresets::QuickConfigs;
    auto group = fixtureGroup(kind);
    // Nothing of the fixture is stored: the manager's store after a commit does nothing.
    auto manager = TNQXPresetManagerModel::make(group, configs ? TNQXPresetManagerModel::kQuickConfigsTitle : "Equalizer Presets",
        false, !configs, [] { return platform::Result<void>(); });
    TNQXWindow::registerWindowClass();
    auto window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, kManagerSize.width, kManagerSize.height));
    // create() was given the window's frame, while the markup's size is meant for the content, so
    // the content size is set on its own.
    window->setContentSize(kManagerSize);
    window->setTitle(manager->title());
    // The markup sits in a host of the same fixed 420 by 350, which gives the built tree its outer
    // size.
    const QXMarkupNode host = QXMarkupNode::frameHost(kManagerSize.width, kManagerSize.height, false,
        {presetManagerMarkup(configs, configs)});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
    if (!made)
        return platform::Error{"PresetManagerWindow", 1, "the manager: " + made.error().message};
    auto view = std::dynamic_pointer_cast<QXView>(made.value());
    if (!view)
        return platform::Error{"PresetManagerWindow", 2, "the manager is not a markup view"};
    // Binding comes before the layout pass at the end, so the layout works on content that already
    // has its model.
    vlAttachViewsToModel(*view, manager);
    view->setFrame(CGRectMake(0, 0, kManagerSize.width, kManagerSize.height));
    window->contentView()->addSubview(view);
    view->vlLayoutFlexNow();
    return PresetManagerWindow{std::move(window), std::move(group), std::move(manager), view};
}

// Reads the names from the views, not from the group, so the result tells what the binding
// actually put on screen. Without a list in the content it is empty.
std::vector<std::string> shownRowNames(const PresetManagerWindow& manager)
{
    std::shared_ptr<TNQXListView> list;
    // The first list met in the walk is kept; the walk goes on, but later lists are passed over.
    vlForViewAndSubviews(*manager.content, [&](platform::appkit::View& view) {
        if (!list)
            if (auto* found = dynamic_cast<TNQXListView*>(&view))
                list = std::static_pointer_cast<TNQXListView>(found->shared_from_this());
    });
    std::vector<std::pair<CGFloat, std::string>> rows;
    if (!list)
        return {};
    for (const auto& row : list->subviews()) {
        if (row->isHidden())
            continue;
        std::string name;
        // A row with no text in such a field keeps an empty name and still counts, so the result
        // has one entry for each visible row. If several fields match, the last one met wins.
        vlForViewAndSubviews(*row, [&](platform::appkit::View& view) {
            auto* field = dynamic_cast<QXView*>(&view);
            if (field && field->className() == "QXEditableTextFieldInput")
                if (auto value = field->vlViewValue(); value && value->string())
                    name = *value->string();
        });
        rows.emplace_back(row->frame().origin.y, name);
    }
    // Subviews need not be stored in the order they appear, so the rows are sorted by their top
    // edge, and by name where two tops are equal. Rows stored as Podcast at 28 and Work at 0 come
    // out as Work, Podcast.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (auto& [top, name] : rows)
        names.push_back(std::move(name));
    return names;
}

} // namespace tools
