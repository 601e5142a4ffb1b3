// TNQXSymbolBrowserModel: building the browser, its keys, the rows packed from the filter, choosing and presenting.
#include "TNQXSymbolBrowserModel.h"

#include <algorithm>
#include <set>

#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXSymbolBrowserCellModel.h"
#include "TNQXSymbolBrowserFilter.h"
#include "TNQXSymbolBrowserGridModel.h"
#include "TNQXSymbolBrowserListItemModel.h"
#include "TNQXSymbolBrowserSectionModel.h"
#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

namespace {

template<typename T>
bool isSameObjects(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

std::shared_ptr<TNQXSymbolBrowserModel> TNQXSymbolBrowserModel::create(bool suggestedSymbolsFirst)
{
    auto browser = std::make_shared<TNQXSymbolBrowserModel>(PassKey(), suggestedSymbolsFirst);
    for (const auto& section : browser->m_source->sections())
        for (const auto& cell : section->cells()) {
            cell->setBrowser(browser);
            browser->m_cellsBySymbol.emplace(cell->symbolName(), cell);
        }
    auto& filter = *browser->m_filter;
    filter.setDescends(true);
    filter.setSuperModel(browser);
    std::weak_ptr<TNQXSymbolBrowserModel> weak = browser;
    filter.onModelsChanged = [weak] {
        if (auto alive = weak.lock())
            alive->packRows();
    };
    auto scope = QXScope::registerScopeForRoot(*browser->m_source);
    filter.setScope(scope);
    filter.setRoot(browser->m_source);
    // After the filter's own hearing: the rows are rebuilt before the browser tells its observers.
    filter.addChangeObserver(*browser);
    scope->selection()->addChangeObserver(*browser);
    browser->packRows();
    return browser;
}

TNQXSymbolBrowserModel::TNQXSymbolBrowserModel(PassKey, bool suggestedSymbolsFirst)
    : m_filter(std::make_shared<TNQXSymbolBrowserFilter>())
{
    std::vector<std::shared_ptr<TNQXSymbolBrowserSectionModel>> sections;
    const std::vector<std::string> none;
    const auto& suggested = suggestedSymbolsFirst ? suggestedSymbols() : none;
    if (suggestedSymbolsFirst) {
        std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>> cells;
        for (const auto& name : suggested)
            cells.push_back(TNQXSymbolBrowserCellModel::create(name));
        sections.push_back(TNQXSymbolBrowserSectionModel::create(kSuggestedTitle, cells));
    }
    const std::set<std::string> listed(suggested.begin(), suggested.end());
    std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>> rest;
    for (const auto& name : allSymbols())
        if (!listed.contains(name))
            rest.push_back(TNQXSymbolBrowserCellModel::create(name));
    sections.push_back(TNQXSymbolBrowserSectionModel::create(kAllTitle, rest));
    m_source = TNQXSymbolBrowserSourceModel::create(sections);

    setRegisteringClass("TNQXSymbolBrowserModel");
    // As the models a list binds to, the way a tree gives its sub-models.
    registerKey("rowItems", [this] {
        return AnyValue(std::vector<std::shared_ptr<QXModelBase>>(m_rowItems->begin(), m_rowItems->end()));
    });
    registerKey("rowItemsChangedBySearch", [this] { return AnyValue(m_rowItemsChangedBySearch); });
    registerKey("searchText", [this] { return AnyValue(searchText()); },
        [this](const AnyValue& value) {
            const auto* text = value.get<std::string>();
            if (text)
                setSearchText(*text);
            return text != nullptr;
        },
        false);
    registerKey("selectedIcon", [this] { return selectedIcon() ? AnyValue(*selectedIcon()) : AnyValue(); });
    registerKey("defaultSymbol", [this] { return defaultSymbol() ? AnyValue(*defaultSymbol()) : AnyValue(); });
    registerKey("searchFocused", [this] { return AnyValue(searchFocused()); });
    registerKey("presented", [this] { return AnyValue(presented()); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setPresented(*flag);
            return flag != nullptr;
        },
        false);
    registerKey("restoreButtonTitle", [this] { return AnyValue(restoreButtonTitle()); });
    registerKey("selectDisabled", [this] { return AnyValue(selectDisabled()); });
}

TNQXSymbolBrowserModel::~TNQXSymbolBrowserModel()
{
    m_filter->removeObserver(*this);
    if (auto selection = scopeSelection())
        selection->removeObserver(*this);
}

void TNQXSymbolBrowserModel::modelDidChange(QXModelBase&)
{
    // The filter's change (the rows rebuilt) or the highlight's: the browser's keys follow both.
    modelChanged();
}

std::shared_ptr<QXScope> TNQXSymbolBrowserModel::scope() const
{
    return m_filter->scope();
}

std::shared_ptr<QXSelection> TNQXSymbolBrowserModel::scopeSelection() const
{
    auto scoped = scope();
    return scoped ? scoped->selection() : nullptr;
}

std::string TNQXSymbolBrowserModel::restoreButtonTitle() const
{
    return selectedIcon() == defaultSymbol() ? "Cancel" : "Restore Default";
}

std::shared_ptr<TNQXSymbolBrowserCellModel> TNQXSymbolBrowserModel::selectedCell() const
{
    auto selection = scopeSelection();
    if (!selection)
        return nullptr;
    for (const auto& model : m_packedModels)
        if (selection->isSelectedUID(model->uid()))
            return std::dynamic_pointer_cast<TNQXSymbolBrowserCellModel>(model);
    return nullptr;
}

std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>> TNQXSymbolBrowserModel::visibleCells() const
{
    std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>> cells;
    for (const auto& model : m_packedModels)
        if (auto cell = std::dynamic_pointer_cast<TNQXSymbolBrowserCellModel>(model))
            cells.push_back(std::move(cell));
    return cells;
}

std::shared_ptr<TNQXSymbolBrowserCellModel> TNQXSymbolBrowserModel::cellWithSymbol(const std::string& symbol) const
{
    auto found = m_cellsBySymbol.find(symbol);
    if (found == m_cellsBySymbol.end() || !m_stripsByCellUID.contains(found->second->uid()))
        return nullptr;
    return found->second;
}

void TNQXSymbolBrowserModel::packRows()
{
    auto models = m_filter->matchingModels();
    if (isSameObjects(models, m_packedModels))
        return;
    m_packedModels = std::move(models);
    Rows rows;
    std::map<std::string, std::shared_ptr<TNQXSymbolBrowserListItemModel>> strips;
    std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>> pending;
    auto flush = [&] {
        if (pending.empty())
            return;
        auto row = TNQXSymbolBrowserListItemModel::withCells(pending);
        for (const auto& cell : pending)
            strips.emplace(cell->uid(), row);
        rows.push_back(std::move(row));
        pending.clear();
    };
    for (const auto& model : m_packedModels) {
        if (auto section = std::dynamic_pointer_cast<TNQXSymbolBrowserSectionModel>(model)) {
            flush();
            rows.push_back(TNQXSymbolBrowserListItemModel::header(section->title()));
        } else if (auto cell = std::dynamic_pointer_cast<TNQXSymbolBrowserCellModel>(model)) {
            pending.push_back(std::move(cell));
            if (pending.size() == TNQXSymbolBrowserGridModel::kColumns)
                flush();
        }
    }
    flush();
    for (const auto& row : rows)
        row->setSuperModel(m_source);
    const bool newSearch = searchText() != m_packedQuery && !m_packingKeepsScroll;
    m_rowItemsChangedBySearch = newSearch;
    m_rowItems = std::make_shared<const Rows>(std::move(rows));
    m_stripsByCellUID = std::move(strips);
    if (newSearch && !m_rowItems->empty())
        if (auto scoped = scope())
            scoped->revealUID(m_rowItems->front()->uid());
    m_packedQuery = searchText();
}

void TNQXSymbolBrowserModel::setSearchText(std::string text)
{
    const bool changed = text != searchText();
    m_searchText.set(text, *this);
    if (!changed)
        return;
    if (auto selection = scopeSelection())
        selection->clear();
    m_filter->setFilterText(std::move(text));
}

void TNQXSymbolBrowserModel::revealSymbol(const std::optional<std::string>& symbol)
{
    if (!symbol)
        return;
    auto cell = m_cellsBySymbol.find(*symbol);
    if (cell == m_cellsBySymbol.end())
        return;
    auto strip = m_stripsByCellUID.find(cell->second->uid());
    if (strip == m_stripsByCellUID.end())
        return;
    if (auto scoped = scope())
        scoped->revealUID(strip->second->uid());
}

void TNQXSymbolBrowserModel::scrollFocusedRowIntoView()
{
    auto cell = selectedCell();
    revealSymbol(cell ? std::optional(cell->symbolName()) : std::nullopt);
}

void TNQXSymbolBrowserModel::selectOnly(const TNQXSymbolBrowserCellModel& cell)
{
    if (auto selection = scopeSelection())
        selection->selectOnlyUID(cell.uid());
}

void TNQXSymbolBrowserModel::highlight(const std::optional<std::string>& symbol)
{
    auto selection = scopeSelection();
    if (!selection)
        return;
    auto cell = symbol ? cellWithSymbol(*symbol) : nullptr;
    if (cell)
        selection->selectOnlyUID(cell->uid());
    else
        selection->clear();
}

void TNQXSymbolBrowserModel::focus(const std::optional<std::string>& symbol)
{
    highlight(symbol);
}

void TNQXSymbolBrowserModel::selectSymbol(std::optional<std::string> symbol)
{
    m_selectedIcon.set(symbol, *this);
    highlight(symbol);
    scrollFocusedRowIntoView();
}

std::optional<size_t> TNQXSymbolBrowserModel::highlightedIndex(const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells) const
{
    for (size_t index = 0; index < cells.size(); ++index)
        if (cells[index]->isSelected())
            return index;
    return std::nullopt;
}

void TNQXSymbolBrowserModel::choose(const std::string& symbol)
{
    if (symbol.empty())
        return;
    m_selectedIcon.set(symbol, *this);
    highlight(symbol);
    if (onChoose)
        onChoose(symbol);
    close();
}

void TNQXSymbolBrowserModel::restoreDefault()
{
    const auto fallback = defaultSymbol();
    m_selectedIcon.set(fallback, *this);
    highlight(fallback);
    if (onChoose)
        onChoose(fallback);
    close();
}

void TNQXSymbolBrowserModel::selectFocused()
{
    if (auto cell = selectedCell())
        choose(cell->symbolName());
}

void TNQXSymbolBrowserModel::close()
{
    setPresented(false);
}

void TNQXSymbolBrowserModel::setPresented(bool presented)
{
    const bool was = this->presented();
    m_presented.set(presented, *this);
    presentationChanged(was);
}

void TNQXSymbolBrowserModel::presentationChanged(bool wasPresented)
{
    if (presented() == wasPresented)
        return;
    if (!presented()) {
        // Our filter applies a text at once, so the rebuild that emptying the search makes happens inside
        // setSearchText: the scroll is kept for all of it, not only for the filter's own clearing.
        m_packingKeepsScroll = true;
        if (!searchText().empty())
            setSearchText("");
        m_filter->clearFilterText();
        m_packingKeepsScroll = false;
        return;
    }
    auto cell = selectedCell();
    revealSymbol(cell ? std::optional(cell->symbolName()) : selectedIcon());
}
