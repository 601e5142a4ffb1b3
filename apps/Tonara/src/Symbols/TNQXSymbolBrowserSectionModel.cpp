// The icon browser's tree: each section the parent of its cells, the source the parent of its sections.
#include "TNQXSymbolBrowserSectionModel.h"

#include "TNQXSymbolBrowserCellModel.h"
#include "platform/Observation/AnyValue.h"

// Builds the tree from the leaves up: cells are handed to a section, and sections to the source.
// Each parent keeps its children twice, in a typed vector for its accessor and as sub-models of
// the model tree, both in the order given. The pass key leaves the constructors open to
// make_shared while create() stays the way in.
std::shared_ptr<TNQXSymbolBrowserSectionModel> TNQXSymbolBrowserSectionModel::create(std::string title,
    const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells)
{
    auto section = std::make_shared<TNQXSymbolBrowserSectionModel>(PassKey(), std::move(title));
    section->m_cells = cells;
    for (const auto& cell : cells)
        section->addSubModel(cell);
    return section;
}

TNQXSymbolBrowserSectionModel::TNQXSymbolBrowserSectionModel(PassKey, std::string title) : m_title(std::move(title))
{
    setRegisteringClass("TNQXSymbolBrowserSectionModel");
    // The getter captures a bare this and reads m_title when called, so it must not outlive the
    // section.
    registerKey("title", [this] { return platform::observation::AnyValue(m_title); });
}

std::shared_ptr<TNQXSymbolBrowserSourceModel> TNQXSymbolBrowserSourceModel::create(
    const std::vector<std::shared_ptr<TNQXSymbolBrowserSectionModel>>& sections)
{
    auto source = std::make_shared<TNQXSymbolBrowserSourceModel>(PassKey());
    source->m_sections = sections;
    for (const auto& section : sections)
        source->addSubModel(section);
    return source;
}
