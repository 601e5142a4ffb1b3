/*
 * Keeps a list of presets in step with a folder of files. The handler supplies the folder, the
 * extension, the default presets and the current values. Creation loads the defaults and syncs
 * once; after that, a commit seen by CommitWatch tidies names and schedules another sync. A sync
 * loads new files, then saves or drops presets, then deletes files that no preset claims. m_files
 * holds the paths loaded or saved so far, which is how a new file is told from one whose preset
 * was removed.
 */
#include "PXPresetsGroup.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "MWErrorWindow.h"
#include "MWFileName.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Foundation/Strings.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::foundation::Dictionary;
using platform::foundation::StringCompareOptions;
using Value = platform::foundation::Value;

namespace {

constexpr const char* kPresetsErrorDomain = "PXPresetsErrorDomain";
constexpr double kSyncDelay = 0.1;

Error fileError(const std::string& what, const fs::path& file, const std::error_code& code)
{
    return Error{kPresetsErrorDomain, code.value(), what + " “" + file.string() + "”: " + code.message()};
}

std::optional<std::vector<uint8_t>> readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

} // namespace

PXPresetsGroup::PXPresetsGroup(std::weak_ptr<PXNodePresetHandler> handler) : m_handler(std::move(handler))
{
    // The presets window selects in the list; its selection lives here.
    QXScope::registerScopeForRoot(*this);
    addCommitObserver(m_commitWatch);
}

std::shared_ptr<PXPresetsGroup> PXPresetsGroup::initWithHandler(std::weak_ptr<PXNodePresetHandler> handler)
{
    // Both steps must wait until a shared pointer owns the group: loading the defaults calls
    // shared_from_this, which fails inside a constructor.
    auto group = std::make_shared<PXPresetsGroup>(std::move(handler));
    group->_loadDefaultPresets();
    group->sync();
    return group;
}

std::string PXPresetsGroup::displayName() const
{
    auto handler = m_handler.lock();
    return (handler ? handler->presetName() : std::string()) + " Presets";
}

std::vector<std::shared_ptr<PXPreset>> PXPresetsGroup::userPresets() const
{
    std::vector<std::shared_ptr<PXPreset>> presets;
    for (const auto& model : subModels())
        if (auto preset = std::dynamic_pointer_cast<PXPreset>(model))
            presets.push_back(std::move(preset));
    return presets;
}

void PXPresetsGroup::vlUpdateFromPlist(const Value& plist)
{
    QXModelList::vlUpdateFromPlist(plist);
    _loadDefaultPresets();
}

void PXPresetsGroup::_loadDefaultPresets()
{
    // The flag is set only once a handler was there to ask, so a call made without one can be
    // repeated later, for instance from vlUpdateFromPlist.
    if (m_defaultsTaken)
        return;
    auto handler = m_handler.lock();
    if (!handler)
        return;
    m_defaultsTaken = true;
    m_defaultPresets = handler->defaultPresets();
    // They hang below the group without being in its list.
    for (const auto& preset : m_defaultPresets)
        preset->setSuperModel(shared_from_this());
}

// Writes the file before the preset is in the list. The caller must add the result: until then no
// preset claims the file, and a sync would delete it.
std::shared_ptr<PXPreset> PXPresetsGroup::makeChild()
{
    auto handler = m_handler.lock();
    if (!handler)
        return nullptr;
    auto preset = handler->presetWithCurrentValues();
    if (!preset)
        return nullptr;
    sanitizePresetName(*preset);
    // A failed save is reported inside _savePreset and leaves the path out of m_files, so the next
    // sync tries again once the preset is listed.
    if (auto file = fileForPreset(*preset))
        (void)_savePreset(*preset, *file);
    return preset;
}

std::shared_ptr<PXPreset> PXPresetsGroup::createPreset()
{
    auto preset = makeChild();
    if (!preset)
        return nullptr;
    addSubModel(preset);
    sortByName();
    preset->commitModel();
    return preset;
}

// `otherThan` lets a preset already in the list keep its own name while others are checked. The
// match is exact, case included.
std::shared_ptr<PXPreset> PXPresetsGroup::presetForName(const std::string& name, const PXPreset* otherThan) const
{
    for (const auto& preset : userPresets())
        if (preset.get() != otherThan && preset->name() == name)
            return preset;
    return nullptr;
}

void PXPresetsGroup::sanitizePresetName(PXPreset& preset)
{
    const std::string untitled = "Untitled Preset";
    // The fallback name serves twice: for an empty name, and for one the sanitizer gives no result
    // for.
    const std::string base = MWSanitizeFileName(preset.name().empty() ? untitled : preset.name()).value_or(untitled);
    std::string candidate = base;
    // Counts up from 2 until the name is free: with "Warm" and "Warm 2" taken, a third "Warm"
    // becomes "Warm 3".
    for (int number = 2; presetForName(candidate, &preset); ++number)
        candidate = base + " " + std::to_string(number);
    if (candidate != preset.name()) {
        preset.setName(candidate);
        preset.modelChanged();
    }
}

std::shared_ptr<PXPreset> PXPresetsGroup::presetWithValues(const Value& values) const
{
    // User presets are searched first, so one with the same values as a default preset wins.
    for (const auto& preset : userPresets())
        if (preset->areValuesEqualTo(values))
            return preset;
    for (const auto& preset : m_defaultPresets)
        if (preset->areValuesEqualTo(values))
            return preset;
    return nullptr;
}

std::optional<fs::path> PXPresetsGroup::fileForPreset(const PXPreset& preset) const
{
    auto handler = m_handler.lock();
    if (!handler)
        return std::nullopt;
    auto folder = handler->userPresetsURL();
    if (!folder)
        return std::nullopt;
    // The path follows the current name, so renaming a preset makes it claim a different file.
    return *folder / (preset.name() + "." + handler->presetExtension());
}

void PXPresetsGroup::report(Error error) const
{
    MWErrorWindow::shared()->registerError(std::move(error));
}

std::shared_ptr<PXPreset> PXPresetsGroup::_loadPresetFromFile(const fs::path& file) const
{
    auto handler = m_handler.lock();
    if (!handler)
        return nullptr;
    const std::string extension = file.extension().string();
    // extension() includes the dot, so it is cut off before comparing; a size below 2 means no
    // extension or a lone dot.
    if (extension.size() < 2 || extension.substr(1) != handler->presetExtension())
        return nullptr;
    const std::string name = file.stem().string();
    if (name.empty())
        return nullptr;
    std::error_code code;
    if (!fs::is_regular_file(file, code))
        return nullptr;
    auto bytes = readFile(file);
    if (!bytes)
        return nullptr;
    return presetFromFileBytes(*bytes, name);
}

std::shared_ptr<PXPreset> PXPresetsGroup::presetFromFileBytes(std::span<const uint8_t> bytes, const std::string& name)
{
    auto plist = platform::foundation::PropertyList::read(bytes);
    // An empty dictionary is refused just like unreadable data.
    if (!plist.ok() || plist->dictionary() == nullptr || plist->dictionary()->empty())
        return nullptr;
    Dictionary values = *plist->dictionary();
    // The file's name replaces one stored inside, so that fileForPreset leads back to the same
    // file.
    values.set("name", name);
    return std::make_shared<PXPreset>(name, Value(std::move(values)));
}

platform::Result<void> PXPresetsGroup::_savePreset(const PXPreset& preset, const fs::path& file)
{
    std::error_code code;
    const fs::path folder = file.parent_path();
    fs::create_directories(folder, code);
    // A folder that already exists is no error here.
    if (code) {
        Error error = fileError("The presets folder could not be made", folder, code);
        report(error);
        return error;
    }
    Dictionary values = preset.values().dictionary() != nullptr ? *preset.values().dictionary() : Dictionary();
    // Set on a copy, so that a name stored among the values earlier cannot reach the file after a
    // rename.
    values.set("name", preset.name());
    auto data = platform::foundation::PropertyList::write(Value(std::move(values)), platform::foundation::PropertyListFormat::XML);
    if (!data.ok()) {
        report(data.error());
        return data.error();
    }
    // Written beside the file under a hidden name of another extension
    // (which no sync reads) and moved over it, so a failed write leaves the
    // file that was there.
    const fs::path scratch = folder / ("." + file.filename().string() + ".writing");
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        const auto& bytes = data->bytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test because buffered bytes may be written only now, and a full disk
        // would otherwise go unnoticed.
        out.close();
        if (!out) {
            fs::remove(scratch, code);
            Error error = fileError("The preset could not be written to", file, std::make_error_code(std::errc::io_error));
            report(error);
            return error;
        }
    }
    fs::rename(scratch, file, code);
    if (code) {
        // A second code keeps the failure of the rename in `code` for the message below.
        std::error_code ignored;
        fs::remove(scratch, ignored);
        Error error = fileError("The preset could not be written to", file, code);
        report(error);
        return error;
    }
    // Recorded only after success. Were a failed path listed here, the next sync would take the
    // missing file for a deleted one and drop the preset.
    m_files.insert(file);
    return {};
}

void PXPresetsGroup::sync()
{
    auto handler = m_handler.lock();
    if (!handler)
        return;
    const auto folder = handler->userPresetsURL();
    std::vector<fs::path> entries;
    if (folder) {
        std::error_code code;
        for (fs::directory_iterator it(*folder, code), end; !code && it != end; it.increment(code))
            entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the loading order repeatable.
    std::sort(entries.begin(), entries.end());
    bool added = false;
    for (const auto& entry : entries) {
        // Known files are not read again, so a sync notices files that come and go but not edits
        // to their contents.
        if (m_files.contains(entry))
            continue;
        if (auto preset = _loadPresetFromFile(entry)) {
            addSubModel(preset);
            m_files.insert(entry);
            added = true;
        }
    }
    // Starts with all known files, and each preset below strikes off its own. After "Warm" is
    // renamed "Bright", the file for "Bright" is saved and the one for "Warm" is left over for
    // deletion.
    auto toDelete = m_files;
    // userPresets returns a fresh vector, so removing a preset from the list inside the loop does
    // not disturb it.
    for (const auto& preset : userPresets()) {
        // A name set without a commit may not be a single path component yet.
        if (MWSanitizeFileName(preset->name()) != preset->name())
            sanitizePresetName(*preset);
        const auto file = fileForPreset(*preset);
        if (!file)
            continue;
        // A preset being edited is neither saved nor dropped in this pass, and the file under its
        // present name is kept.
        if (preset->isEditing()) {
            toDelete.erase(*file);
            continue;
        }
        // A known path that is gone from disk means the file was deleted outside, so the preset
        // goes too. An unknown path belongs to a new or renamed preset and is saved below.
        if (m_files.contains(*file)) {
            std::error_code code;
            if (fs::exists(*file, code)) {
                toDelete.erase(*file);
            } else {
                removeSubModel(preset);
                m_files.erase(*file);
                toDelete.erase(*file);
            }
            continue;
        }
        (void)_savePreset(*preset, *file);
    }
    for (const auto& file : toDelete) {
        std::error_code code;
        // remove answers false without an error when the file was already gone; that path is
        // forgotten as well. After a real failure the path stays known, so the file is not loaded
        // again as a new preset and the next sync retries the deletion.
        if (fs::remove(file, code) || (!code && !fs::exists(file, code)))
            m_files.erase(file);
    }
    if (added)
        sortByName();
}

void PXPresetsGroup::sortByName()
{
    // Numeric comparison puts "Preset 2" before "Preset 10". A model that is no preset sorts as an
    // empty name.
    sortUsingComparator([](const QXModelBase& a, const QXModelBase& b) {
        const auto* x = dynamic_cast<const PXPreset*>(&a);
        const auto* y = dynamic_cast<const PXPreset*>(&b);
        return platform::foundation::compareStrings(x ? x->name() : "", y ? y->name() : "",
            StringCompareOptions::CaseInsensitive | StringCompareOptions::Numeric);
    });
}

void PXPresetsGroup::setDoneBtn(const Value&)
{
    // The window to close is taken from the event being handled; outside an event nothing happens.
    auto event = platform::appkit::Application::shared().currentEvent();
    if (!event)
        return;
    if (auto window = platform::appkit::Window::windowWithWindowNumber(event->windowNumber))
        window->close();
}

std::optional<bool> PXPresetsGroup::deleteBtn() const
{
    // An empty optional means nothing is selected; false means there is something to delete.
    auto selection = this->selection();
    if (!selection || selection->isEmpty())
        return std::nullopt;
    return false;
}

void PXPresetsGroup::setDeleteBtn(bool remove)
{
    auto selection = this->selection();
    if (!remove || !selection)
        return;
    for (const auto& preset : userPresets())
        if (selection->isSelectedUID(preset->uid())) {
            // Leaves the selection first, so no UID of a removed preset stays selected. The file
            // is not touched here: a later sync finds it unclaimed and deletes it.
            selection->removeUID(preset->uid());
            removeSubModel(preset);
        }
}

void PXPresetsGroup::CommitWatch::modelDidCommit(QXModelBase& model)
{
    if (auto* preset = dynamic_cast<PXPreset*>(&model); preset && &model != &m_group) {
        // The name must be valid and unique before the sync builds a path from it, or two presets
        // could claim one file.
        m_group.sanitizePresetName(*preset);
        m_group.sortByName();
    }
    // Held weakly so that a waiting sync does not keep the group alive.
    std::weak_ptr<QXModelBase> weakGroup = m_group.shared_from_this();
    m_group.coalescePerformSelector("sync", kSyncDelay, [weakGroup] {
        if (auto group = std::static_pointer_cast<PXPresetsGroup>(weakGroup.lock()))
            group->sync();
    });
}
