// TNQXSymbolBrowserCellModel: one icon of the icon browser, or a filler that only fills up a grid row.
#pragma once

// A real cell is a sub-model of its section, so its selection is the
// browser's scope; a filler (empty symbol name) hangs below its grid row,
// shows nothing and takes no selection. Main thread.
//
//     auto cell = TNQXSymbolBrowserCellModel::create("speaker.fill");
//     cell->setSelect(true);   // the only selected cell of its scope

#include <memory>
#include <optional>
#include <string>

#include "QXFilterMatching.h"
#include "QXModelObject.h"

class TNQXSymbolBrowserModel;

class TNQXSymbolBrowserCellModel : public QXModelObject, public QXFilterMatching {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<TNQXSymbolBrowserCellModel> create(std::string symbolName,
        const std::shared_ptr<TNQXSymbolBrowserModel>& browser = nullptr);
    TNQXSymbolBrowserCellModel(PassKey, std::string symbolName);
    std::string className() const override { return "TNQXSymbolBrowserCellModel"; }

    const std::string& symbolName() const { return m_symbolName; }
    std::shared_ptr<TNQXSymbolBrowserModel> browser() const { return m_browser.lock(); }
    void setBrowser(const std::shared_ptr<TNQXSymbolBrowserModel>& browser) { m_browser = browser; }
    bool hasIcon() const { return !m_symbolName.empty(); }
    bool isSelectable() const { return hasIcon(); }

    // The system's accessibility description of the symbol, or its name when it has none.
    std::string accessibilityName() const;

    bool select() const { return isSelected(); }
    // True selects this cell alone, false deselects it; a filler or a cell without a selection ignores it.
    void setSelect(bool selected);

    // The name holds the text (trimmed; blank matches all), ignoring case; the last answer is kept per text.
    bool matchesFilterText(const std::string& text) const override;

    // Asks the browser to choose this cell's symbol; nothing once the browser has gone.
    void choose();

private:
    std::string m_symbolName;
    std::weak_ptr<TNQXSymbolBrowserModel> m_browser;
    mutable std::optional<std::pair<std::string, bool>> m_filterMatch;
};
