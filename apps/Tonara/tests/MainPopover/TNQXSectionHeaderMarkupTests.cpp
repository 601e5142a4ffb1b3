// TNQXSectionHeaderMarkupTests: the header band expanded and collapsed (column titles shown, summary hidden,
// and the reverse), the summary of the first three rows only, the chevron's accessibility titles and tool
// tip, the Excluded header without column titles, the note's two texts by width, the preset summary's icon
// and bullet in and out of a popover.
#include "TNQXSectionHeaderMarkup.h"

#include <gtest/gtest.h>

#include "MainPopoverTesting.h"
#include "WindowMode.h"
#include "platform/Dispatch/testing/World.h"

using namespace popover_cells;

TEST(TNQXSectionHeader, ExpandedShowsTheColumnTitlesAndHidesTheSummaryCollapsedTheReverse)
{
    platform::testing::World world;
    // The band is a list of siblings, not one node: the header row, followed by the column titles
    // when the section has them.
    const std::vector<QXMarkupNode> band
        = TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(TNQXSectionHeader::system());
    ASSERT_EQ(band.size(), 2u) << "the header row, then the column titles";
    const QXMarkupNode& host = band[0];
    EXPECT_EQ(keyText(host, "nsClass"), "@class(QXMarkupAccessibilityHostView)");
    EXPECT_EQ(keyText(host, "axChildren"), R"("ignore")");
    // The host takes part in accessibility only. The visible row is its first child.
    const QXMarkupNode& row = host.children.at(0);
    ASSERT_EQ(row.children.size(), 4u) << "chevron, title, summary, spacer";
    const QXMarkupNode& summary = row.children[2];
    // The summary hides on the same key that shows the column titles, so one change of
    // "systemExpanded" swaps the two.
    EXPECT_EQ(keyText(summary, "qxHideOnKey"), R"("systemExpanded")") << "hidden while expanded";
    EXPECT_EQ(flexText(summary, "maxx"), "200.0") << "cut at 200 points";
    const QXMarkupNode& titles = band[1];
    EXPECT_EQ(keyText(titles, "qxShowOnKey"), R"("systemExpanded")") << "shown only while expanded";
    EXPECT_EQ(keyText(titles, "nsClass"), "@class(TNQXColumnTitlesLayoutView)");
    ASSERT_EQ(titles.children.size(), 5u);
    // These are the widths set in the markup. The layout view places the columns itself, and there
    // the third one shrinks to nothing while alerts are off.
    const double widths[] = {178, 24, 15, 190, 24};
    // Sizes print as doubles, so 178 has to be compared as "178.0".
    for (size_t index = 0; index < 5; ++index)
        EXPECT_EQ(flexText(titles.children[index], "sizex"), std::to_string(int(widths[index])) + ".0")
            << index;

    auto model = std::make_shared<CellModel>();
    model->rows = {"Speakers", "Headphones", "Microphone", "Display"};
    model->expanded = false;
    // A binding that yields no string is turned into an empty one here, so it fails the comparison
    // instead of dereferencing null.
    EXPECT_EQ(
        bound(summary, "qxValueKey", model)->string() ? *bound(summary, "qxValueKey", model)->string() : "",
        "Speakers, Headphones, Microphone")
        << "the first three rows only";
    // The model records what it was asked for. The limit of 3 goes to the model with the request,
    // so the fourth row is not fetched and then dropped.
    EXPECT_EQ(model->askedFor, "systemSources");
    EXPECT_EQ(model->askedLimit, 3u);
    model->expanded = true;
    EXPECT_EQ(*bound(summary, "qxValueKey", model)->string(), "") << "an expanded section has no summary";

    const QXMarkupNode& chevron = row.children[0];
    // The model is still expanded from the step above, so the tool tip offers to hide. It is
    // evaluated anew below, after the model has collapsed.
    EXPECT_EQ(*bound(chevron, "qxToolTipKeyPath", model)->string(), "Hide \u201CSystem\u201D sources");
    model->expanded = false;
    EXPECT_EQ(*bound(chevron, "qxToolTipKeyPath", model)->string(), "Show \u201CSystem\u201D sources");
}

TEST(TNQXSectionHeader, TheExcludedHeaderHasNoColumnTitlesAndTitlesReadAsSources)
{
    // Without column titles the band holds just the header row, so code reading a second element
    // must check the size first.
    EXPECT_EQ(TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(TNQXSectionHeader::excluded()).size(), 1u);
    const struct {
        const char* title;
        const char* accessible;
    } rows[] = {{"System", "System Sources"}, {"Applications", "Application Sources"},
        {"Excluded", "Excluded Sources"}};
    for (const auto& row : rows) {
        EXPECT_EQ(TNQXSectionHeaderMarkup::sectionAccessibilityTitle(row.title), row.accessible);
        // The system section with only its title replaced, which shows that the chevron's
        // accessibility title follows the title and not the kind of section.
        TNQXSectionHeader section = TNQXSectionHeader::system();
        section.title = row.title;
        const QXMarkupNode chevron = TNQXSectionHeaderMarkup::makeSectionHeaderItemsMarkup(section).at(0);
        EXPECT_EQ(keyText(chevron, "axTitle"), std::string("\"") + row.accessible + "\"");
    }
    // A model that cannot name its rows summarises nothing.
    platform::testing::World world;
    auto plain = std::make_shared<QXModelBase>();
    EXPECT_EQ(TNQXSectionTexts::collapsedSectionSummary(*plain, "systemExpanded", "systemSources"), "");
}

TEST(TNQXSectionTexts, TheNoteAndTheWidthToolTipFollowTheWidth)
{
    WindowMode& mode = WindowMode::shared();
    // The mode is shared by the whole process, so the value found here is put back once the texts
    // are checked.
    const bool was = mode.windowExpanded();
    mode.setWindowExpanded(true);
    EXPECT_EQ(TNQXSectionTexts::excludedNoteText(),
        "Applications listed below are in Tonara's \u201CExcluded Applications\u201D list, so no audio "
        "processing is "
        "being applied.");
    // The tool tip names the view the click leads to, not the current one: an expanded window
    // offers the compact view.
    EXPECT_EQ(TNQXSectionTexts::widthToggleToolTipText(), "Switch to Compact View");
    mode.setWindowExpanded(false);
    EXPECT_EQ(TNQXSectionTexts::excludedNoteText(),
        "Applications listed below are in Tonara's \u201CExcluded Applications\u201D list.");
    EXPECT_EQ(TNQXSectionTexts::widthToggleToolTipText(), "Switch to Standard View");
    mode.setWindowExpanded(was);

    const std::vector<QXMarkupNode> note = TNQXSectionHeaderMarkup::makeExcludedNoteContentMarkup();
    ASSERT_EQ(note.size(), 2u);
    EXPECT_EQ(keyText(note[1], "qxTitle"), "\"Open Settings\u2026\"");
    // The accessibility title leaves out the ellipsis that the visible title ends with.
    EXPECT_EQ(keyText(note[1], "axTitle"), R"("Open Settings")");
    int opened = 0;
    // The opener is a stored function reached by reference. This one captures a local counter, so
    // it has to be cleared before the test returns, or a later call would write to a variable that
    // is gone.
    TNQXSectionTexts::excludedApplicationsSettingsOpener() = [&] { ++opened; };
    TNQXSectionTexts::openExcludedApplicationsSettings();
    TNQXSectionTexts::excludedApplicationsSettingsOpener() = nullptr;
    // With no opener set the call does nothing, and the count stays at 1.
    TNQXSectionTexts::openExcludedApplicationsSettings();
    EXPECT_EQ(opened, 1) << "no opener, nothing to run";
}

TEST(TNQXPresetSummary, TheIconIsExpandedContentOutsideAPopoverAndTheBulletNeverShowsInOne)
{
    for (const bool inPopover : {false, true}) {
        SCOPED_TRACE(inPopover ? "in a popover" : "in the main popover");
        const std::vector<QXMarkupNode> parts = TNQXSectionHeaderMarkup::makePresetIconMarkup(inPopover);
        ASSERT_EQ(parts.size(), 2u);
        const QXMarkupNode& icon = parts[0];
        EXPECT_EQ(keyText(icon, "qxExpandedContent"), inPopover ? "absent" : "true");
        // In the main popover the icon is wrapped as expanded content, so the disclosure view is
        // one level down. In a popover there is no wrapper and the icon is the disclosure view
        // itself.
        const QXMarkupNode& disclosure = inPopover ? icon : icon.children.at(0);
        EXPECT_EQ(keyText(disclosure, "nsClass"), "@class(QXMarkupDisclosureView)");
        EXPECT_EQ(keyText(disclosure, "qxShowOnKey"), R"("presetIconVisible")");
        const QXMarkupNode& conditional = parts[1];
        EXPECT_EQ(conditional.generatedNameStem, "if");
        // In a popover the bullet is still built with both its branches, but the node around them
        // is hidden, so the key that picks a branch makes no difference there.
        EXPECT_EQ(keyText(conditional, "qxHidden"), inPopover ? "true" : "false");
        ASSERT_EQ(conditional.children.size(), 2u);
        // With an icon the bullet shows compact only; without one, in both widths.
        EXPECT_EQ(keyText(conditional.children[0], "qxShowOnKey"), R"("presetIconVisible")");
        EXPECT_EQ(keyText(conditional.children[0].children.at(0), "qxCompactContent"), "true");
        // The two branches react to the same key in opposite ways, so only one of them applies at
        // a time.
        EXPECT_EQ(keyText(conditional.children[1], "qxHideOnKey"), R"("presetIconVisible")");

        const QXMarkupNode summary = TNQXSectionHeaderMarkup::makePresetSummaryMarkup(inPopover).at(1);
        // The summary gets one treatment or the other: a layer of its own in a popover, the
        // width-progress ease-in in the main popover.
        EXPECT_EQ(keyText(summary, "qxWantsLayer"), inPopover ? "true" : "absent");
        EXPECT_EQ(keyText(summary, "qxWidthProgressEaseIn"), inPopover ? "absent" : "true");
    }
}
