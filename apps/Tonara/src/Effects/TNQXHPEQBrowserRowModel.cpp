/*
 * Builds the rows of the headphone profile browser and answers what the list asks of them:
 * filtering, disclosure, selection and spoken descriptions. Whether a row holds a profile decides
 * its behaviour throughout, while the kind text only picks the indent. Rows own their children and
 * reach the browser through a weak pointer, so each use locks it first and copes with its absence.
 * Pressing or disclosing a row also needs a scope and does nothing without one. Views read the
 * state through the keys registered in the constructors.
 */
#include "TNQXHPEQBrowserRowModel.h"

#include <unicode/unistr.h>

#include "MWVoiceOver.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXHPEQBrowserModel.h"
#include "TNVoiceOver.h"
#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

namespace {

icu::UnicodeString unicodeOf(const std::string& text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Case folded the same way on both sides; accents and other marks are kept, so they count.
bool containsIgnoringCase(const std::string& text, const icu::UnicodeString& foldedPart)
{
    // Folding can change the length, as "ß" becomes "ss", so the result is fit for searching but
    // not for positions in the original text.
    icu::UnicodeString folded = unicodeOf(text);
    folded.foldCase();
    return folded.indexOf(foldedPart) >= 0;
}

} // namespace

std::shared_ptr<TNQXHPEQBrowserRowModel> TNQXHPEQBrowserRowModel::create(std::string title, std::string kind,
    std::shared_ptr<HPEQProfile> profile, const std::shared_ptr<TNQXHPEQBrowserModel>& browser)
{
    return std::make_shared<TNQXHPEQBrowserRowModel>(PassKey(), std::move(title), std::move(kind), std::move(profile), browser);
}

TNQXHPEQBrowserRowModel::TNQXHPEQBrowserRowModel(PassKey, std::string title, std::string kind, std::shared_ptr<HPEQProfile> profile,
    const std::shared_ptr<TNQXHPEQBrowserModel>& browser)
    : m_browser(browser), m_profile(std::move(profile)), m_title(std::move(title)), m_kind(std::move(kind))
{
    // At most one of the three flags is true: a profile wins over the kind, and a kind that is
    // neither manufacturer nor version leaves all of them false. They are set once, here.
    m_profileIndentVisible = m_profile != nullptr;
    m_manufacturerIndentVisible = !m_profile && m_kind.get() == kManufacturerKind;
    m_versionIndentVisible = !m_profile && m_kind.get() == kVersionKind;
    setRegisteringClass("TNQXHPEQBrowserRowModel");
    registerKey("title", [this] { return AnyValue(this->title()); });
    registerKey("kind", [this] { return AnyValue(this->kind()); });
    registerKey("manufacturerIndentVisible", [this] { return AnyValue(m_manufacturerIndentVisible); });
    registerKey("versionIndentVisible", [this] { return AnyValue(m_versionIndentVisible); });
    registerKey("profileIndentVisible", [this] { return AnyValue(m_profileIndentVisible); });
    registerKey("profileSelectionVisible", [this] { return AnyValue(profileSelectionVisible()); });
    registerKey("expanded", [this] { return AnyValue(expanded()); });
    registerKey("accessibilityRowLabel", [this] { return AnyValue(accessibilityRowLabel().value_or("")); });
    registerKey("accessibilityRowValue", [this] { return AnyValue(accessibilityRowValue().value_or("")); });
    // Works as a trigger rather than as state: it reads as false whatever was written. A value
    // that is not a bool is refused by returning false.
    registerKey(
        "doubleClick", [] { return AnyValue(false); },
        [this](const AnyValue& value) {
            const bool* flag = value.get<bool>();
            if (flag)
                setDoubleClick(*flag);
            return flag != nullptr;
        },
        false);
}

bool TNQXHPEQBrowserRowModel::profileSelectionVisible() const
{
    // Profiles are compared by uid, so a different object for the same profile still shows as
    // chosen.
    auto owner = browser();
    return m_profile && owner && owner->selectedProfile() && owner->selectedProfile()->uid() == m_profile->uid();
}

void TNQXHPEQBrowserRowModel::setChildRows(std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> rows)
{
    // The old children leave the tree before the vector that lists them is replaced, which keeps
    // the tree and m_childRows in step.
    removeAllSubModels();
    m_childRows = std::move(rows);
    for (const auto& row : m_childRows)
        addSubModel(row);
}

bool TNQXHPEQBrowserRowModel::matchesFilterText(const std::string& text) const
{
    // Remembers the answer for the latest text only. The key is the text before trimming, so "hd"
    // and "hd " are worked out separately.
    if (m_filterMatch && m_filterMatch->first == text)
        return m_filterMatch->second;
    icu::UnicodeString part = unicodeOf(text);
    part.trim();
    // A text that is empty or only blanks matches every row, without a look at the titles.
    bool matches = part.isEmpty();
    if (!matches) {
        part.foldCase();
        // Climbs from this row towards the root, stopping at the first match or the first model
        // that is not a row. With "lab", a headphone "One" below a provider "Soundlab" matches
        // through the provider's title.
        for (auto row = std::static_pointer_cast<const QXModelBase>(shared_from_this()); row && !matches; row = row->superModel()) {
            const auto* above = dynamic_cast<const TNQXHPEQBrowserRowModel*>(row.get());
            if (!above)
                break;
            matches = containsIgnoringCase(above->title(), part);
        }
    }
    m_filterMatch = std::pair(text, matches);
    return matches;
}

std::optional<std::string> TNQXHPEQBrowserRowModel::accessibilityRowLabel() const
{
    if (isHeadphone())
        return title();
    return title() + ", " + (expanded() ? "expanded" : "collapsed");
}

std::optional<std::string> TNQXHPEQBrowserRowModel::accessibilityRowValue() const
{
    if (!isHeadphone())
        return std::nullopt;
    return isSelected() ? "Selected" : "Not selected";
}

void TNQXHPEQBrowserRowModel::announceExpansion() const
{
    TNAnnounceForVoiceOver(expanded() ? "Expanded" : "Collapsed", 50, 0.1);
}

void TNQXHPEQBrowserRowModel::activate()
{
    auto rowScope = scope();
    if (!rowScope)
        return;
    if (!isHeadphone()) {
        // The new state must be set before the announcement, which reads expanded() to choose its
        // word.
        setExpanded(!expanded());
        modelChanged();
        announceExpansion();
        return;
    }
    rowScope->selection()->selectOnlyUID(uid());
    if (MWIsVoiceOverActive()) {
        if (auto owner = browser())
            owner->commit();
        TNAnnounceForVoiceOver(title() + " profile selected", 90, 0.7);
    }
}

// Returns the row the list should go on with, or null without a scope. Only a real change of state
// notifies and announces.
std::shared_ptr<QXModelBase> TNQXHPEQBrowserRowModel::qxListDiscloseWithExpand(bool expand)
{
    if (!scope())
        return nullptr;
    auto self = shared_from_this();
    if (!isHeadphone() && expanded() != expand) {
        setExpanded(expand);
        modelChanged();
        announceExpansion();
        return self;
    }
    // Collapsing a headphone, or a row that is already closed, moves to its parent row. A provider
    // row's parent is not a row, so the cast fails and the row itself is returned.
    if (!expand) {
        if (auto parent = std::dynamic_pointer_cast<TNQXHPEQBrowserRowModel>(superModel()))
            return parent;
    }
    return self;
}

void TNQXHPEQBrowserRowModel::setDoubleClick(bool doubleClick)
{
    if (!doubleClick)
        return;
    if (auto owner = browser(); owner && isHeadphone())
        owner->commit();
}

std::shared_ptr<TNQXHPEQBrowserSourceModel> TNQXHPEQBrowserSourceModel::create(std::vector<std::shared_ptr<TNQXHPEQBrowserRowModel>> providerRows)
{
    auto source = std::make_shared<TNQXHPEQBrowserSourceModel>(PassKey());
    source->m_providerRows = std::move(providerRows);
    for (const auto& row : source->m_providerRows)
        source->addSubModel(row);
    return source;
}

TNQXHPEQBrowserFooterModel::TNQXHPEQBrowserFooterModel()
{
    setRegisteringClass("TNQXHPEQBrowserFooterModel");
    registerKey("commitDisabled", [this] { return AnyValue(commitDisabled()); });
}
