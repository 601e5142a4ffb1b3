/*
 * Exposes row state to observers under string keys, with setters that refuse values of the wrong
 * type. Faces of source rows enter a shared registry when constructed and leave it when destroyed.
 * The expanded state of the advanced options lives in the user defaults rather than in a face, so
 * a change to it is announced through that registry to the live faces. All of this belongs to the
 * main thread, though setRows() also has a path that stores without notifying.
 */
#include "SourceRowFaces.h"

#include "TNModelSource.h"

#include <algorithm>
#include <utility>

#include "MWDebugCenter.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Defaults/StandardDefaults.h"

namespace {

// Main thread, as the faces.
std::vector<TNQXSourceRowFace*>& liveRowFaces()
{
    // Never destroyed, so a face that ends during process exit can still take itself out.
    static auto* faces = new std::vector<TNQXSourceRowFace*>();
    return *faces;
}

} // namespace

TNQXSourceRowFace::TNQXSourceRowFace(const std::shared_ptr<QXModelBase>& model) : TNQXPopoverRootFace(model)
{
    using platform::observation::AnyValue;
    setRegisteringClass("TNQXSourceRowFace");
    registerKey(
        "optionsPresented", [this] { return AnyValue(optionsPresented()); },
        [this](const AnyValue& value) {
            // A value that is not a Boolean changes nothing, and the false result reports the
            // refusal.
            const bool* presented = value.get<bool>();
            if (presented)
                setOptionsPresented(*presented);
            return presented != nullptr;
        },
        false);
    // The accessors capture no face: every row face reads and writes the same stored setting.
    registerKey(
        kOptionsAdvancedExpandedKey, [] { return AnyValue(optionsAdvancedExpanded()); },
        [](const AnyValue& value) {
            const bool* expanded = value.get<bool>();
            if (expanded)
                setOptionsAdvancedExpanded(*expanded);
            return expanded != nullptr;
        },
        false);
    registerKey(
        "effectDropActive", [this] { return AnyValue(effectDropActive); },
        [this](const AnyValue& value) {
            const bool* active = value.get<bool>();
            if (active)
                effectDropActive = *active;
            return active != nullptr;
        },
        false);
    registerKey("source", [this] { return AnyValue(source()); });
    liveRowFaces().push_back(this);
}

std::shared_ptr<TNModelSource> TNQXSourceRowFace::source() const
{
    // Null when the model is gone or is not a source.
    return std::dynamic_pointer_cast<TNModelSource>(model());
}

TNQXSourceRowFace::~TNQXSourceRowFace()
{
    std::erase(liveRowFaces(), this);
}

TNQXRowsFace::TNQXRowsFace(const std::shared_ptr<QXModelBase>& model) : m_model(model)
{
    setRegisteringClass("TNQXRowsFace");
    registerKey("rows", [this] { return platform::observation::AnyValue(m_rows); }, nullptr, false);
}

void TNQXRowsFace::setRows(std::vector<std::shared_ptr<QXModelBase>> rows)
{
    // Compared before the exchange, which moves the new rows away.
    const bool changed = rows != m_rows;
    // The old rows go after the store: a row's end may read this face.
    std::vector<std::shared_ptr<QXModelBase>> old = std::exchange(m_rows, std::move(rows));
    // Off the main thread the rows are stored but no change is announced.
    if (changed && platform::dispatch::isMainThread())
        modelChanged();
}

TNQXSourceHotkeyRowModel::TNQXSourceHotkeyRowModel(std::shared_ptr<TNHotkey> hotkey) : m_model(std::move(hotkey))
{
    setRegisteringClass("TNQXSourceHotkeyRowModel");
    // Both keys answer the same hotkey object.
    registerKey("hotkey", [this] { return platform::observation::AnyValue(m_model); }, nullptr, false);
    registerKey("model", [this] { return platform::observation::AnyValue(m_model); }, nullptr, false);
}

// Accepts either a hotkey or the row wrapping one, so callers need not know which they hold;
// anything else, null included, gives null.
std::shared_ptr<TNHotkey> TNQXSourceHotkeyRowModel::hotkeyFrom(const std::shared_ptr<QXModelBase>& object)
{
    if (auto hotkey = std::dynamic_pointer_cast<TNHotkey>(object))
        return hotkey;
    if (auto row = std::dynamic_pointer_cast<TNQXSourceHotkeyRowModel>(object))
        return row->hotkey();
    return nullptr;
}

bool TNQXSourceRowFace::optionsAdvancedExpanded()
{
    std::optional<platform::foundation::Value> stored
        = platform::defaults::standardUserDefaults()->objectForKey(kOptionsAdvancedExpandedKey);
    // A missing value or one that is not a Boolean reads as collapsed.
    return stored && stored->boolean().value_or(false);
}

void TNQXSourceRowFace::setOptionsAdvancedExpanded(bool expanded)
{
    const std::shared_ptr<platform::defaults::UserDefaults> defaults = platform::defaults::standardUserDefaults();
    const platform::foundation::Value value(expanded);
    std::optional<platform::foundation::Value> stored = defaults->objectForKey(kOptionsAdvancedExpandedKey);
    // An identical stored value means no write and no announcement. With nothing stored yet, even
    // false is written.
    if (stored && stored->isIdenticalTo(value))
        return;
    // A failed write is logged and the faces are still told; they then read whatever the defaults
    // hold.
    if (platform::Result<void> written = defaults->setObject(kOptionsAdvancedExpandedKey, value); !written)
        MWLogDebuggerMessage("Tonara", "The advanced options' state was not stored: " + written.error().message);
    // A copy: a face's observers may make or drop faces.
    const std::vector<TNQXSourceRowFace*> faces = liveRowFaces();
    for (TNQXSourceRowFace* face : faces) {
        // An earlier observer may have destroyed this face, so its address is looked up among the
        // live ones before use. Faces made during the loop are not in the copy and are not told.
        if (std::find(liveRowFaces().begin(), liveRowFaces().end(), face) != liveRowFaces().end())
            face->modelChanged();
    }
}
