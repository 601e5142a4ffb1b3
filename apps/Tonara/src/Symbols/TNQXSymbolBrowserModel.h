// TNQXSymbolBrowserModel: the icon browser's model: the suggested and all system symbols in two sections, searched,
// packed into rows of five, highlighted by keys, chosen and restored to a default.
#pragma once

// One browser per owner (a preset manager row, the Audio Devices window,
// the output-groups window), built once; it stores nothing itself. The
// owner tells it the current icon (selectSymbol), its default
// (setDefaultSymbol) and whether its picker is shown (setPresented), and
// hears the pick through onChoose (none: back to the default icon). The
// highlighted cell is the selection of the browser's scope. The two symbol
// lists are the bundle's resources "Symbols-Suggested" and "Symbols-All",
// read once a process; a missing or invalid one stops the process (a
// packaging fault). Main thread.
//
//     auto browser = TNQXSymbolBrowserModel::create();
//     browser->setSuperModel(owner);
//     browser->onChoose = [weakOwner](std::optional<std::string> symbol) { ... };
//     browser->selectSymbol(owner->iconName());
//     browser->setPresented(true);

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QXModelObject.h"
#include "QXModelObserver.h"
#include "QXModelUpdating.h"
#include "platform/AppKit/Event.h"

class QXSelection;
class QXScope;
class TNQXSymbolBrowserCellModel;
class TNQXSymbolBrowserFilter;
class TNQXSymbolBrowserListItemModel;
class TNQXSymbolBrowserSourceModel;

class TNQXSymbolBrowserModel : public QXModelObject, private QXModelObserver {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Rows = std::vector<std::shared_ptr<TNQXSymbolBrowserListItemModel>>;

    static constexpr const char* kSuggestedTitle = "Suggested Icons";
    static constexpr const char* kAllTitle = "All Icons";

    // Every owner asks for the suggested symbols first.
    static std::shared_ptr<TNQXSymbolBrowserModel> create(bool suggestedSymbolsFirst = true);
    TNQXSymbolBrowserModel(PassKey, bool suggestedSymbolsFirst);
    ~TNQXSymbolBrowserModel() override;
    std::string className() const override { return "TNQXSymbolBrowserModel"; }

    // The bundle's lists, each read once a process, duplicates dropped and sorted ignoring case.
    static const std::vector<std::string>& suggestedSymbols();
    static const std::vector<std::string>& allSymbols();
    // The bundle resource `name`.plist as an array of strings; anything else stops the process.
    static std::vector<std::string> loadSymbolList(const std::string& name);

    std::function<void(std::optional<std::string> symbol)> onChoose;

    // The rows the list shows; a new list object each rebuild.
    const std::shared_ptr<const Rows>& rowItems() const { return m_rowItems; }
    // Whether the last rebuild came from a new search (the list cross-fades those).
    bool rowItemsChangedBySearch() const { return m_rowItemsChangedBySearch; }
    void setRowItemsChangedBySearch(bool changed) { m_rowItemsChangedBySearch = changed; }

    std::string searchText() const { return m_searchText.get(); }
    // A new text clears the highlight and filters the cells anew.
    void setSearchText(std::string text);
    std::optional<std::string> selectedIcon() const { return m_selectedIcon.get(); }
    std::optional<std::string> defaultSymbol() const { return m_defaultSymbol.get(); }
    void setDefaultSymbol(std::optional<std::string> symbol) { m_defaultSymbol.set(std::move(symbol), *this); }
    bool searchFocused() const { return m_searchFocused.get(); }
    void setSearchFocused(bool focused) { m_searchFocused.set(focused, *this); }
    bool presented() const { return m_presented.get(); }
    // Closing empties the search without scrolling; opening reveals the highlighted cell, else the current icon.
    void setPresented(bool presented);

    const std::shared_ptr<TNQXSymbolBrowserFilter>& itemsFilter() const { return m_filter; }
    const std::shared_ptr<TNQXSymbolBrowserSourceModel>& source() const { return m_source; }
    std::shared_ptr<QXScope> scope() const;

    // "Cancel" while the current icon is the default, else "Restore Default".
    std::string restoreButtonTitle() const;
    bool selectDisabled() const { return selectedCell() == nullptr; }
    // The highlighted cell among those shown, or none.
    std::shared_ptr<TNQXSymbolBrowserCellModel> selectedCell() const;
    // The cells shown now, in their order.
    std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>> visibleCells() const;
    // The cell of that symbol while it is shown, else none.
    std::shared_ptr<TNQXSymbolBrowserCellModel> cellWithSymbol(const std::string& symbol) const;

    // Reports the pick (an empty name does nothing), highlights it when shown, and closes.
    void choose(const std::string& symbol);
    // Reports the default (none allowed) and closes.
    void restoreDefault();
    // Chooses the highlighted cell; nothing without one.
    void selectFocused();
    void dismiss() { setPresented(false); }
    // The owner's current icon: highlighted when shown (else nothing is), and revealed.
    void selectSymbol(std::optional<std::string> symbol);
    void updateSelectedIcon(std::optional<std::string> symbol) { selectSymbol(std::move(symbol)); }
    // Highlights that symbol's cell when shown, else nothing; no reveal.
    void focus(const std::optional<std::string>& symbol);
    // Highlights the next cell whose name begins with the typed text; whether one was found.
    bool typeSelect(const std::string& typed);
    // Arrow keys without Shift, Control, Option or Command move the highlight; whether it moved.
    bool handleKeyDown(const platform::appkit::Event& event);
    bool moveKeyboardFocusFor(uint16_t keyCode);
    void scrollFocusedRowIntoView();
    // Asks the list to bring the row showing that symbol's cell into view; nothing for a hidden or unknown one.
    void revealSymbol(const std::optional<std::string>& symbol);
    // Rebuilds the rows from the filter's models; nothing when they are the very same models as last time.
    void packRows();

private:
    void modelDidChange(QXModelBase& model) override;
    void highlight(const std::optional<std::string>& symbol);
    void selectOnly(const TNQXSymbolBrowserCellModel& cell);
    void close();
    void presentationChanged(bool wasPresented);
    std::shared_ptr<QXSelection> scopeSelection() const;
    std::optional<size_t> highlightedIndex(const std::vector<std::shared_ptr<TNQXSymbolBrowserCellModel>>& cells) const;

    std::shared_ptr<TNQXSymbolBrowserSourceModel> m_source;
    std::shared_ptr<TNQXSymbolBrowserFilter> m_filter;
    std::map<std::string, std::shared_ptr<TNQXSymbolBrowserCellModel>> m_cellsBySymbol;
    std::vector<std::shared_ptr<QXModelBase>> m_packedModels;
    std::string m_packedQuery;
    std::map<std::string, std::shared_ptr<TNQXSymbolBrowserListItemModel>> m_stripsByCellUID;
    std::shared_ptr<const Rows> m_rowItems = std::make_shared<const Rows>();
    bool m_packingKeepsScroll = false;
    bool m_rowItemsChangedBySearch = false;
    QXModelUpdating<std::string> m_searchText{std::string()};
    QXModelUpdating<std::optional<std::string>> m_selectedIcon{std::nullopt};
    QXModelUpdating<std::optional<std::string>> m_defaultSymbol{std::nullopt};
    QXModelUpdating<bool> m_searchFocused{false};
    QXModelUpdating<bool> m_presented{false};
};
