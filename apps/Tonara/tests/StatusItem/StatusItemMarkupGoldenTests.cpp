// StatusItemMarkupGoldenTests: the item's row, its first-launch popover, the notices' list and a notice's row, each
// printed whole as built, against the reviewed text beside this file: a change to any attribute, child or order shows
// here as a line of the diff.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Foundation/testing/GoldenText.h"
#include "QXMarkupPrinter.h"
#include "TNQXStatusItemMarkup.h"
#include "TNQXStatusNotificationsMarkup.h"

using platform::foundation::testing::expectTextMatchesGoldenFile;

namespace {

struct PrintedTree {
    const char* file;
    QXMarkupNode (*make)();
};

QXMarkupNode firstLaunchPopover()
{
    return makeFirstLaunchHighlightMarkup(kFirstLaunchButtonWidth);
}

TEST(StatusItemMarkupGolden, EachTreePrintsAsReviewed)
{
    const PrintedTree trees[] = {
        {"status-item-row.txt", &makeStatusItemContentMarkup},
        {"first-launch-popover.txt", &firstLaunchPopover},
        {"notices-list.txt", &makeStatusNotificationListMarkup},
        {"notice-row.txt", &makeStatusNotificationRowMarkup},
    };
    for (const PrintedTree& tree : trees) {
        SCOPED_TRACE(tree.file);
        const std::string printed = QXMarkupPrinter::nodeText(tree.make());
        expectTextMatchesGoldenFile(printed, std::filesystem::path(TONARA_STATUS_ITEM_GOLDEN_DIR) / tree.file);
    }
}

} // namespace
