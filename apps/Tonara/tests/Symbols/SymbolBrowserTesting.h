// What the icon browser's tests share: the staged bundle as the main bundle, and the rows read back as names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TNQXSymbolBrowserCellModel.h"
#include "TNQXSymbolBrowserGridModel.h"
#include "TNQXSymbolBrowserListItemModel.h"
#include "TNQXSymbolBrowserModel.h"
#include "platform/Foundation/Bundle.h"

// The staged application bundle, where the symbol lists are, as the main bundle for the whole run.
struct StagedBundleEnvironment : ::testing::Environment {
    void SetUp() override { platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR)); }
    void TearDown() override { platform::foundation::Bundle::setMainBundlePath(std::nullopt); }
};

// One line per row: "# title" for a header, the five names (fillers as "-") for a grid row.
inline std::vector<std::string> rowNames(const TNQXSymbolBrowserModel& browser)
{
    std::vector<std::string> lines;
    for (const auto& row : *browser.rowItems()) {
        if (row->isHeader()) {
            lines.push_back("# " + row->title());
            continue;
        }
        std::string line;
        for (const auto& cell : row->grid()->cells())
            line += (line.empty() ? "" : " ") + (cell->hasIcon() ? cell->symbolName() : std::string("-"));
        lines.push_back(line);
    }
    return lines;
}
