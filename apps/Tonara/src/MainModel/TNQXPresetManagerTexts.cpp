// TNQXPresetManagerTexts: T1 to T8, and the manager's key handlers in its window.
#include "TNQXPresetManagerTexts.h"

#include <unicode/unistr.h>

#include "TNHotkey.h"
#include "TNPreset.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXPresetManagerRowModel.h"
#include "TNQXWindow.h"
#include "TNQuickConfig.h"
#include "platform/AppKit/View.h"

namespace {

constexpr const char* kOpenQuote = "\u201C";
constexpr const char* kCloseQuote = "\u201D";

// Curly quotes around the row's current name; a row without a preset gives an empty pair.
std::string quoted(const TNQXPresetManagerRowModel& row)
{
    return kOpenQuote + row.name() + kCloseQuote;
}

// The word comes from the manager that the row refers to now; once that manager is gone it falls
// back to "preset".
std::string typeOf(const TNQXPresetManagerRowModel& row)
{
    auto manager = row.manager();
    return manager ? manager->typeName() : std::string("preset");
}

// The system's capitalisation of the whole text: every word's first letter.
std::string capitalised(const std::string& text)
{
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // With no break iterator passed, ICU finds the words itself under the default locale. Title
    // case also lowers the letters after the first.
    unicode.toTitle(nullptr);
    std::string result;
    // This call appends, so the result has to start empty.
    unicode.toUTF8String(result);
    return result;
}

bool isQuickConfig(const TNQXPresetManagerRowModel& row)
{
    return std::dynamic_pointer_cast<TNQuickConfig>(row.preset()) != nullptr;
}

} // namespace

std::string presetManagerIconTitle(const TNQXPresetManagerRowModel& row)
{
    return quoted(row) + " icon";
}

std::string presetManagerIconToolTip(const TNQXPresetManagerRowModel& row)
{
    return "Select an icon for this " + typeOf(row);
}

// Only the type word is capitalised: "Preset name" or "Config name".
std::string presetManagerNameFieldTitle(const TNQXPresetManagerRowModel& row)
{
    return capitalised(typeOf(row)) + " name";
}

std::string presetManagerDeleteTitle(const TNQXPresetManagerRowModel& row)
{
    return "Delete " + quoted(row);
}

std::string presetManagerShortcutTitle(const TNQXPresetManagerRowModel& row)
{
    return quoted(row) + " keyboard shortcut";
}

// For a preset named Bright: "Interact to rename “Bright” or change its icon", with " or shortcut"
// added only when the row has one to change.
std::string presetManagerRowHelp(const TNQXPresetManagerRowModel& row)
{
    std::string help = "Interact to rename " + quoted(row) + " or change its icon";
    if (isQuickConfig(row))
        help += " or shortcut";
    return help;
}

// The Escape hint shows only during recording; when recording ends, the next call gives the
// VoiceOver hint again.
std::string presetManagerShortcutHelp(const TNQXPresetManagerRowModel& row)
{
    if (isQuickConfig(row) && row.recording())
        return "Type the new shortcut, or press Escape to cancel";
    return "VO\u2014Space Bar to record a shortcut for " + quoted(row);
}

// The "s" is added after capitalising: "No Presets", "No Configs".
std::string presetManagerEmptyText(const TNQXPresetManagerModel& manager)
{
    return "No " + capitalised(manager.typeName()) + "s";
}

// The view must already be in a TNQXWindow; otherwise nothing is installed and nothing is
// reported. Both handlers replace the ones the window had.
void installPresetManagerKeyHandlers(const std::shared_ptr<TNQXPresetManagerModel>& manager, platform::appkit::View& view)
{
    auto window = std::dynamic_pointer_cast<TNQXWindow>(view.window());
    if (!window || !manager)
        return;
    // The window keeps these handlers, so they hold the manager weakly; after it is gone they
    // return false and the keys take their usual way.
    std::weak_ptr<TNQXPresetManagerModel> weak = manager;
    window->appKeyDownHandler = [weak](const platform::appkit::Event& event, platform::appkit::Window& shown) {
        auto model = weak.lock();
        if (!model)
            return false;
        // Undo is asked first, and a key it handles, even with just a beep, never reaches the
        // deletion.
        return model->handleUndoKey(event, shown) || model->handleDeleteKey(event, shown);
    };
    // Offers Delete on the key-equivalent path too, where Command combinations arrive;
    // handleDeleteKey accepts Command.
    window->appKeyEquivalentHandler = [weak](const platform::appkit::Event& event, platform::appkit::Window& shown) {
        auto model = weak.lock();
        return model && model->handleDeleteKey(event, shown);
    };
}
