// TNQXSymbolBrowserSectionModel and TNQXSymbolBrowserSourceModel: the icon browser's tree, sections of cells
// under one root.
#pragma once

// Built once per browser and never changed: the sections are the root's
// sub-models and the cells their sections'. Main thread.
//
//     auto source = TNQXSymbolBrowserSourceModel::create({TNQXSymbolBrowserSectionModel::create("All Icons", cells)});

#include <memory>
#include <string>
#include <vector>

#include "QXModelTree.h"

class TNQXSymbolBrowserCellModel;

class TNQXSymbolBrowserSectionModel : public QXModelTree {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<TNQXSymbolBrowserSectionModel> create(std::string title,
        const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells);
    TNQXSymbolBrowserSectionModel(PassKey, std::string title);
    std::string className() const override { return "TNQXSymbolBrowserSectionModel"; }

    const std::string& title() const { return m_title; }
    const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells() const { return m_cells; }
    bool isSelectable() const { return false; }

private:
    std::string m_title;
    std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>> m_cells;
};

class TNQXSymbolBrowserSourceModel : public QXModelTree {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<TNQXSymbolBrowserSourceModel> create(
        const std::vector<std::shared_ptr<TNQXSymbolBrowserSectionModel>>& sections);
    explicit TNQXSymbolBrowserSourceModel(PassKey) { }
    std::string className() const override { return "TNQXSymbolBrowserSourceModel"; }

    const std::vector<std::shared_ptr<TNQXSymbolBrowserSectionModel>>& sections() const { return m_sections; }

private:
    std::vector<std::shared_ptr<TNQXSymbolBrowserSectionModel>> m_sections;
};
