// TNQXSectionTexts: the header and note texts, the collapsed summary and the settings link.
#include "TNQXSectionTexts.h"

#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "WindowMode.h"

// Turns the popover's state into the strings its headers and note show, and runs the settings
// link. The window's width picks between two wordings, while the section functions take a model
// and read its expanded flag through modelFlag, so a missing or non-Boolean flag counts as
// collapsed. The opener is one process-wide slot that its owner fills before the link has an
// effect.
std::string TNQXSectionTexts::widthToggleToolTipText()
{
    return WindowMode::shared().windowExpanded() ? "Switch to Compact View" : "Switch to Standard View";
}

std::string TNQXSectionTexts::excludedNoteText()
{
    // The application's name takes a straight apostrophe; the list's name typographic quotes.
    if (WindowMode::shared().windowExpanded())
        return "Applications listed below are in Tonara's \u201CExcluded Applications\u201D list, so no "
               "audio "
               "processing is being applied.";
    return "Applications listed below are in Tonara's \u201CExcluded Applications\u201D list.";
}

bool TNQXSectionTexts::modelFlag(const QXModelBase& model, std::string_view key)
{
    const auto value = QXValueForKeyPath(model, std::string(key));
    return value && value->boolean().value_or(false);
}

std::string TNQXSectionTexts::sectionToggleToolTip(
    const QXModelBase& model, std::string_view expandedKey, std::string_view title)
{
    return std::string(modelFlag(model, expandedKey) ? "Hide" : "Show") + " \u201C" + std::string(title)
        + "\u201D sources";
}

std::string TNQXSectionTexts::collapsedSectionSummary(
    const QXModelBase& model, std::string_view expandedKey, std::string_view projectionKeyPath)
{
    if (modelFlag(model, expandedKey))
        return {};
    const auto* rows = dynamic_cast<const TNQXSectionRowsProviding*>(&model);
    if (!rows)
        return {};
    std::vector<std::string> descriptions = rows->sectionRowDescriptions(projectionKeyPath, kSummarisedRows);
    // The projection is asked for three; a longer answer is still cut here.
    if (descriptions.size() > kSummarisedRows)
        descriptions.resize(kSummarisedRows);
    std::string summary;
    // The separator goes in only once there is text, so a leading empty description adds no comma:
    // "" and "A" give "A".
    for (const std::string& description : descriptions)
        summary += (summary.empty() ? "" : ", ") + description;
    return summary;
}

std::function<void()>& TNQXSectionTexts::excludedApplicationsSettingsOpener()
{
    // Allocated once and never freed, so the reference stays valid even while static objects are
    // destroyed at exit.
    static auto& opener = *new std::function<void()>;
    return opener;
}

void TNQXSectionTexts::openExcludedApplicationsSettings()
{
    // An empty function tests false, so an early click is ignored instead of throwing.
    if (const auto& opener = excludedApplicationsSettingsOpener())
        opener();
}
