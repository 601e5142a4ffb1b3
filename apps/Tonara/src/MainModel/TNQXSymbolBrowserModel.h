// TNQXSymbolBrowserModel: the icon browser a preset manager row picks its icon in, as far as the row needs it.
#pragma once

// Until the icon browser's grid exists this model keeps what the row tells
// it: the symbol it selects (selectSymbol, recorded in order), whether it
// is presented, and the closure a choice runs. Presenting reveals the
// selected symbol; dismissing resets the browser (counted). Main thread.
//
//     browser->onChoose = [weakRow](std::optional<std::string> symbol) { ... };
//     browser->selectSymbol("star.fill");

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QXModelBase.h"
#include "QXModelUpdating.h"

class TNQXSymbolBrowserModel : public QXModelBase {
public:
    TNQXSymbolBrowserModel();
    std::string className() const override { return "TNQXSymbolBrowserModel"; }

    std::function<void(std::optional<std::string> symbol)> onChoose;

    void selectSymbol(std::optional<std::string> symbol);
    const std::optional<std::string>& selectedSymbol() const { return m_selectedSymbol; }
    const std::vector<std::optional<std::string>>& selections() const { return m_selections; }

    bool presented() const { return m_presented.get(); }
    void setPresented(bool presented);
    int revealCount() const { return m_revealCount; }
    int resetCount() const { return m_resetCount; }

    // What a click on a cell does: the choose closure with that symbol (none: the default icon).
    void choose(std::optional<std::string> symbol);

private:
    std::optional<std::string> m_selectedSymbol;
    std::vector<std::optional<std::string>> m_selections;
    QXModelUpdating<bool> m_presented{false};
    int m_revealCount = 0;
    int m_resetCount = 0;
};
