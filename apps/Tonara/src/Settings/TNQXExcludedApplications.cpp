// TNQXExcludedApplications: the excluded applications' rows, their order and the sync with the engine's set.
#include "TNQXExcludedApplications.h"

#include <algorithm>
#include <unordered_map>

#include "platform/AppKit/SymbolImage.h"
#include "platform/Observation/AnyValue.h"

#include "LocalizedStandardCompare.h"
#include "QXSelection.h"

using platform::observation::AnyValue;

namespace {

// A null reference counts as one without a name, so sorting and the row's keys need no check of
// their own.
std::string displayNameOf(const TNAudioApplicationReference& reference)
{
    return reference ? reference->displayName().value_or("") : std::string();
}

// Application references carry a file's icon only as a path here, never its pixels: every row shows the generic
// application symbol, as the popover's rows do for an application without an icon.
std::shared_ptr<const platform::appkit::SymbolImage> rowIcon()
{
    return platform::appkit::SymbolImage::systemSymbol("app.fill");
}

// Leaves the decision to MWApplicationReference's own equality, so a row made earlier can be
// matched with the reference a newer set holds.
bool sameApplication(const TNAudioApplicationReference& a, const TNAudioApplicationReference& b)
{
    return MWApplicationReference::Equal()(a, b);
}

} // namespace

std::vector<TNAudioApplicationReference> excludedApplicationsInDisplayOrder(const TNAudioApplicationSet& exclusions)
{
    std::vector<TNAudioApplicationReference> ordered(exclusions.begin(), exclusions.end());
    // The sort has to be stable: a plain sort could swap two applications of the same name.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(displayNameOf(a), displayNameOf(b)) < 0;
    });
    return ordered;
}

std::shared_ptr<TNQXExcludedApplicationRowModel> TNQXExcludedApplicationRowModel::initWithReference(
    TNAudioApplicationReference reference)
{
    // Announced after construction, because inside the constructor no shared pointer owns the row
    // yet.
    auto row = std::make_shared<TNQXExcludedApplicationRowModel>(PassKey(), std::move(reference));
    row->modelChanged();
    return row;
}

TNQXExcludedApplicationRowModel::TNQXExcludedApplicationRowModel(PassKey, TNAudioApplicationReference reference)
    : m_reference(std::move(reference))
{
    registerKeys();
    m_iconImage = rowIcon();
}

void TNQXExcludedApplicationRowModel::registerKeys()
{
    setRegisteringClass("TNQXExcludedApplicationRowModel");
    registerKey("name", [this] { return AnyValue(name()); });
    registerKey("qxTypeSelectLabel", [this] { return AnyValue(name()); });
    registerKey("selected", [this] { return AnyValue(selected()); });
    // The boxed value takes a pointer to a non-const image, hence the cast; a missing icon gives
    // an empty value instead of a boxed null.
    registerKey("iconImage", [this] {
        return m_iconImage ? AnyValue(platform::foundation::Value(std::const_pointer_cast<platform::appkit::SymbolImage>(m_iconImage)))
                           : AnyValue();
    });
}

std::string TNQXExcludedApplicationRowModel::name() const
{
    return displayNameOf(m_reference);
}

std::vector<std::string> TNQXExcludedApplicationRowModel::styles() const
{
    std::vector<std::string> styles = QXModelTree::styles();
    if (selected())
        styles.push_back("selected");
    return styles;
}

void TNQXExcludedApplicationRowModel::sync()
{
    m_iconImage = rowIcon();
    modelChanged();
}

TNQXExcludedApplicationsTree::TNQXExcludedApplicationsTree()
{
    setRegisteringClass("TNQXExcludedApplicationsTree");
    registerKey("items", [this] {
        const auto& models = subModels();
        return AnyValue(std::vector<std::shared_ptr<QXModelBase>>(models.begin(), models.end()));
    });
}

// Returns a new vector, so a caller can remove rows from the tree while it walks the result, as
// syncWith does. Submodels of another type are left out.
std::vector<std::shared_ptr<TNQXExcludedApplicationRowModel>> TNQXExcludedApplicationsTree::rows() const
{
    std::vector<std::shared_ptr<TNQXExcludedApplicationRowModel>> rows;
    for (const auto& model : subModels())
        if (auto row = std::dynamic_pointer_cast<TNQXExcludedApplicationRowModel>(model))
            rows.push_back(std::move(row));
    return rows;
}

// Works in three passes: drop the rows no longer excluded, give each reference a kept or new row,
// then sort by the recorded positions. With rows App 10 and Zed and the set App 2, App 10, Mail,
// Zed goes, App 2 is inserted at 0, App 10 keeps its row at position 1, and Mail is inserted at 2.
void TNQXExcludedApplicationsTree::syncWith(const TNAudioApplicationSet& exclusions)
{
    const auto selection = this->selection();
    std::vector<std::shared_ptr<TNQXExcludedApplicationRowModel>> remaining;
    for (const auto& row : rows()) {
        if (exclusions.contains(row->reference())) {
            remaining.push_back(row);
            continue;
        }
        // The uid leaves the selection before the row leaves the tree, so the selection does not
        // go on naming a row that is gone.
        if (selection && !row->uid().empty())
            selection->removeUID(row->uid());
        removeSubModel(row);
    }

    const std::vector<TNAudioApplicationReference> ordered = excludedApplicationsInDisplayOrder(exclusions);
    std::unordered_map<const QXModelBase*, size_t> position;
    for (size_t j = 0; j < ordered.size(); ++j) {
        // Rows already claimed are null in this vector, so the test for null must come before the
        // comparison.
        const auto existing = std::find_if(remaining.begin(), remaining.end(),
            [&](const auto& row) { return row && sameApplication(row->reference(), ordered[j]); });
        std::shared_ptr<TNQXExcludedApplicationRowModel> row;
        if (existing != remaining.end()) {
            row = *existing;
            // A row serves one reference, even when two compare equal.
            existing->reset();
        } else {
            row = TNQXExcludedApplicationRowModel::initWithReference(ordered[j]);
            // The place is provisional, since kept rows may still stand in their old order until
            // the sort below; the clamp keeps the index within the tree.
            insertSubModel(row, std::min(j, countOfSubModels()));
        }
        position[row.get()] = j;
    }
    // A submodel without a recorded position gets ordered.size(), one past the last real position,
    // and so sorts to the end.
    sortUsingComparator([&](const QXModelBase& a, const QXModelBase& b) {
        const auto first = position.find(&a);
        const auto second = position.find(&b);
        const size_t x = first == position.end() ? ordered.size() : first->second;
        const size_t y = second == position.end() ? ordered.size() : second->second;
        return x <=> y;
    });
}
