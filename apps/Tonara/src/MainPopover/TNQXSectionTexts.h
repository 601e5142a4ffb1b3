// TNQXSectionTexts: the texts of the popover's section headers and of the Excluded note, the rows a collapsed
// section summarises, and the link that opens the excluded-applications settings.
#pragma once

// The width texts read WindowMode::shared().windowExpanded(), which registers
// the caller with the window mode's registrar, so a computed binding that
// reads them follows the width. The section texts read the model a header is
// bound to: its expanded flag by key, and its rows through
// TNQXSectionRowsProviding, which the main popover model adopts; a model
// that does not summarises nothing. Main thread.
//
//     sectionToggleToolTip(model, "systemExpanded", "System");   // "Hide “System” sources" while expanded

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QXModelBase;

// A model whose sections' rows a collapsed header can name.
class TNQXSectionRowsProviding {
public:
    // The accessibility descriptions of the first `limit` rows of the section
    // projection at `projectionKeyPath`, in row order.
    virtual std::vector<std::string> sectionRowDescriptions(
        std::string_view projectionKeyPath, size_t limit) const = 0;

protected:
    ~TNQXSectionRowsProviding() = default;
};

namespace TNQXSectionTexts {

// How many rows a collapsed section's summary names.
inline constexpr size_t kSummarisedRows = 3;

std::string widthToggleToolTipText();
std::string excludedNoteText();
// "Hide" while the section is expanded, else "Show", then “title” sources.
std::string sectionToggleToolTip(
    const QXModelBase& model, std::string_view expandedKey, std::string_view title);
// The first three rows' descriptions joined by ", "; empty while the section is expanded.
std::string collapsedSectionSummary(
    const QXModelBase& model, std::string_view expandedKey, std::string_view projectionKeyPath);
// Whether the Boolean at `key` of the model is true (anything else reads false).
bool modelFlag(const QXModelBase& model, std::string_view key);

// Opens the Settings window at the excluded-applications list: the settings
// window's owner fills this in; until then the link does nothing.
std::function<void()>& excludedApplicationsSettingsOpener();
void openExcludedApplicationsSettings();

} // namespace TNQXSectionTexts
