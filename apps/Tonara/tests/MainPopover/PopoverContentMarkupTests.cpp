// The main popover's content tree: title bar, three section cards with the handles between them and the footer in
// that order, its names, the recipe of its three lists and its width in each window mode, against a reviewed golden.
#include "platform/Foundation/testing/GoldenText.h"
#include "PopoverContentTesting.h"

#include <gtest/gtest.h>


#include "QXInfo.h"
#include "QXListDropRegistration.h"
#include "QXMarkupNodeValue.h"

using platform::foundation::testing::expectTextMatchesGoldenFile;

using namespace popover_content;

namespace {

// Builds the popover's markup tree and checks it as data, without opening a window. Helpers walk
// the tree and give values as printed text, with "absent" for a missing key, and the tests compare
// that text with tables of expected values. The last test also builds the tree in four window
// modes and compares the widths and an outline with a golden file. The window mode is shared by
// the whole process and is read while the tree is built, so it must be set before a build and put
// back afterwards.
class PopoverContent : public ::testing::Test {
protected:
    ~PopoverContent() override
    {
        // The golden test resets the mode itself, but a failed ASSERT leaves it early. Resetting
        // here as well keeps a wide or alerting mode from reaching the next test.
        WindowMode::shared().setShowingAlerts(false);
        WindowMode::shared().setWindowExpanded(false);
    }
};

// Printed string values carry their quotes, so an expected string needs them too. This also keeps
// a real string apart from the unquoted "absent", and a number such as 0 from the text "0".
std::string quoted(const std::string& text)
{
    return '"' + text + '"';
}

// The content's section stack: the view of that class in the tree.
MarkupDictionary sectionStack(const MarkupDictionary& root)
{
    std::optional<MarkupDictionary> stack;
    forEachView(root, [&](const MarkupDictionary& info) {
        // The walk does not stop at a match, so the guard is what keeps the first one.
        if (!stack && text(info, "nsClass") == "@class(TNQXSectionStackLayoutView)")
            stack = info;
    });
    // On a miss this records the failure and an empty dictionary is returned. The caller then
    // finds no children, and its check for five ends the test.
    EXPECT_TRUE(stack);
    return stack.value_or(MarkupDictionary {});
}

} // namespace

TEST_F(PopoverContent, TheTitleBarTheCardsWithTheirHandlesAndTheFooterComeInOrderUnderTheirNames)
{
    const MarkupDictionary root = compiledContent();
    EXPECT_EQ(QXInfo::validateMarkup(platform::foundation::Value(root)).ok(), true) << "within the markup's nesting";
    const std::vector<std::string> names {"systemSourceHeader", "systemSourceList", "applicationsSourceHeader",
        "applicationsSourceList", "excludedSourceHeader", "excludedSourceList", "popoverFooter"};
    // The whole lists are compared, so a name that is missing, doubled or out of place fails.
    EXPECT_EQ(namesInOrder(root, names), names);

    std::string title;
    forEachView(root, [&](const MarkupDictionary& info) {
        // A view must both move the window and have a double-click action to count. If there is
        // none, the title stays empty and the check below fails.
        if (title.empty() && text(info, "qxCanMoveWindow") == "true" && text(info, "qxBuilderDoubleClickAction") != "absent")
            title = text(info, "qxViewName");
    });
    EXPECT_NE(title.find("onDoubleClick"), std::string::npos) << "the title bar's strip comes before every header";

    const std::vector<MarkupDictionary> stack = children(sectionStack(root));
    // The loop below indexes the five slots by the child's position, so a different number of
    // children must stop the test here.
    ASSERT_EQ(stack.size(), 5u);
    struct Slot {
        const char* what;
        std::string nsClass;
        std::string shownOn;
        std::string pair;
    };
    // The second handle and the Excluded card are shown on the same key, so they come and go
    // together. The first handle has a key of its own, and the System and Applications cards are
    // not tied to one.
    const Slot slots[] = {
        {"the System card", "@class(TNQXContainerView)", "absent", "absent"},
        {"the handle below System", "@class(TNQXSectionResizeHandleView)", quoted("systemApplicationsResizeHandleVisible"), "0"},
        {"the Applications card", "@class(TNQXContainerView)", "absent", "absent"},
        {"the handle below Applications", "@class(TNQXSectionResizeHandleView)", quoted("excludedVisible"), "1"},
        {"the Excluded card", "@class(TNQXContainerView)", quoted("excludedVisible"), "absent"},
    };
    for (size_t i = 0; i < stack.size(); ++i) {
        SCOPED_TRACE(slots[i].what);
        EXPECT_EQ(text(stack[i], "qxShowOnKey"), slots[i].shownOn);
        EXPECT_EQ(text(stack[i], "qxSectionResizePair"), slots[i].pair);
        // A pair number marks a handle, so the class, the height and the dragger are checked for
        // handles and not for cards.
        if (slots[i].pair != "absent") {
            EXPECT_EQ(text(stack[i], "nsClass"), slots[i].nsClass);
            EXPECT_EQ(flexText(stack[i], "sizey"), "10.0");
            EXPECT_NE(text(stack[i], "qxDragger").find("TNQXSectionResizeDragger"), std::string::npos);
        }
    }
}

TEST_F(PopoverContent, EachSectionListFollowsTheSharedRecipe)
{
    const MarkupDictionary root = compiledContent();
    struct Section {
        const char* name;
        const char* rows;
        const char* dropContext;
        const char* title;
        // This one flag decides four expectations: whether rows can be reordered, whether the two
        // drop types are listed, and whether there is an import token.
        bool takesDrops;
    };
    const Section sections[] = {
        {"systemSourceList", "systemSources.rows", "devices", "System Sources", false},
        {"applicationsSourceList", "applicationSources.rows", "applications", "Application Sources", true},
        {"excludedSourceList", "excludedSources.rows", "excluded", "Excluded Sources", true},
    };
    for (const Section& section : sections) {
        SCOPED_TRACE(section.name);
        const auto scroll = named(root, section.name);
        ASSERT_TRUE(scroll);
        EXPECT_EQ(text(*scroll, "nsClass"), "@class(QXListScrollView)");
        const auto list = documentView(*scroll);
        ASSERT_TRUE(list);
        EXPECT_EQ(text(*list, "nsClass"), "@class(TNQXSourceListView)");
        EXPECT_EQ(text(*list, "qxValueKey"), quoted(section.rows));
        EXPECT_EQ(text(*list, "qxItemHeight"), "40.0");
        EXPECT_EQ(text(*list, "qxListDropContext"), quoted(section.dropContext));
        EXPECT_EQ(text(*list, "qxDeleteKey"), quoted("deleteSelectedSource"));
        // The title may sit on the scroll view or on the list, so both texts are joined before the
        // search. The one without it just adds "absent".
        EXPECT_NE((text(*scroll, "axTitle") + text(*list, "axTitle")).find(section.title), std::string::npos);
        // Reorderable rows hold it in the reordering row.
        EXPECT_NE(text(*list, "qxListItemView").find(R"("+": "TNQXSourceListItem")"), std::string::npos)
            << "the row template registered by name";
        EXPECT_TRUE(QXInfo::infoForKey("TNQXSourceListItem"));
        EXPECT_EQ(text(*list, "qxListReorderable"), section.takesDrops ? "true" : "absent");
        const std::string types = text(*list, "qxListDropTypeIdentifiers");
        EXPECT_EQ(types.find("com.velmora.tonara.application") != std::string::npos, section.takesDrops) << types;
        EXPECT_EQ(types.find("public.file-url") != std::string::npos, section.takesDrops) << types;
        const std::string token = text(*list, "qxListDropImportToken");
        EXPECT_EQ(token != "absent", section.takesDrops);
        if (section.takesDrops) {
            // The token is printed with its quotes, and the registration is looked up without
            // them: a printed text of 5 characters gives substr(1, 3), the 3 between the quotes.
            EXPECT_TRUE(QXListDropRegistration::importer(token.substr(1, token.size() - 2))) << "its importer is registered";
        }
    }
    const std::string applications = text(*documentView(*named(root, "applicationsSourceList")), "qxListDropImportToken");
    const std::string excluded = text(*documentView(*named(root, "excludedSourceList")), "qxListDropImportToken");
    EXPECT_NE(applications, excluded) << "one importer each";
    // A second build of the same content must give a different token, so a token taken from one
    // tree cannot be expected in another.
    const MarkupDictionary again = compiledContent();
    EXPECT_NE(text(*documentView(*named(again, "applicationsSourceList")), "qxListDropImportToken"), applications)
        << "each build registers afresh";
}

TEST_F(PopoverContent, TheRootIsTheWindowModesWidthAndTwentyMatchingItsGolden)
{
    struct Mode {
        const char* name;
        bool expanded;
        bool alerts;
    };
    const Mode modes[] = {
        {"compact", false, false},
        {"expanded", true, false},
        {"compact with alerts", false, true},
        {"expanded with alerts", true, true},
    };
    std::string printed;
    for (const Mode& mode : modes) {
        // Both flags are set before the build, and on every pass, so no mode inherits a flag from
        // the one before.
        WindowMode::shared().setWindowExpanded(mode.expanded);
        WindowMode::shared().setShowingAlerts(mode.alerts);
        const MarkupDictionary root = compiledContent();
        // The stack under its material; the background container takes the stack's outer layout.
        std::optional<MarkupDictionary> stack;
        forEachView(root, [&](const MarkupDictionary& info) {
            // A width that is absent or printed as "none" with its quotes says nothing about the
            // root's size, so the walk passes over such views and takes the first with a real
            // width.
            if (!stack && flexText(info, "sizex") != "absent" && flexText(info, "sizex") != "\"none\"")
                stack = info;
        });
        ASSERT_TRUE(stack) << mode.name;
        printed += std::string(mode.name) + ": root width " + flexText(*stack, "sizex") + "\n";
    }
    // The outline below is built after this reset, so it describes the compact mode without alerts
    // whatever mode the loop ended in.
    WindowMode::shared().setShowingAlerts(false);
    WindowMode::shared().setWindowExpanded(false);
    printed += "\n";
    outline(compiledContent(), 0, 9, printed);

    // The text compared is four width lines, an empty line and the outline. The widths are not
    // checked in code, so a changed width shows up as a difference from the golden file.
    expectTextMatchesGoldenFile(printed, std::filesystem::path(TONARA_MAIN_POPOVER_GOLDEN_DIR) / "popover-content-outline.txt");
}
