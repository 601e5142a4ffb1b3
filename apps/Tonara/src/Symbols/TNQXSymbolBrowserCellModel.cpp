// TNQXSymbolBrowserCellModel: the cell's keys, its filter test and its selection.
#include "TNQXSymbolBrowserCellModel.h"

#include <algorithm>
#include <cctype>

#include "QXSelection.h"
#include "TNQXSymbolBrowserModel.h"
#include "platform/AppKit/SymbolImage.h"
#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

namespace {

// The character is taken as unsigned because std::isspace is undefined for negative values.
std::string trimmed(const std::string& text)
{
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    // The backward search stops at begin, so text made only of blanks gives begin == end and an
    // empty string instead of crossed iterators.
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank).base();
    return std::string(begin, end);
}

// Symbol names are ASCII, so folding ASCII letters is the whole of their case rule.
std::string folded(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// The browser is attached once the cell is already owned by a shared pointer. PassKey in the
// constructor steers callers to this function.
std::shared_ptr<TNQXSymbolBrowserCellModel> TNQXSymbolBrowserCellModel::create(std::string symbolName,
    const std::shared_ptr<TNQXSymbolBrowserModel>& browser)
{
    auto cell = std::make_shared<TNQXSymbolBrowserCellModel>(PassKey(), std::move(symbolName));
    cell->setBrowser(browser);
    return cell;
}

TNQXSymbolBrowserCellModel::TNQXSymbolBrowserCellModel(PassKey, std::string symbolName)
    : m_symbolName(std::move(symbolName))
{
    setRegisteringClass("TNQXSymbolBrowserCellModel");
    registerKey("symbolName", [this] { return AnyValue(m_symbolName); });
    registerKey("hasIcon", [this] { return AnyValue(hasIcon()); });
    registerKey("accessibilityName", [this] { return AnyValue(accessibilityName()); });
    // The setter reports whether the value was a bool; any other type is refused and leaves the
    // selection alone.
    registerKey("select", [this] { return AnyValue(select()); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setSelect(*flag);
            return flag != nullptr;
        },
        false);
}

// Prefers the system's description of the symbol and falls back to the raw name when the symbol is
// unknown or its description is empty, so a named cell always has something to speak.
std::string TNQXSymbolBrowserCellModel::accessibilityName() const
{
    auto symbol = platform::appkit::SymbolImage::systemSymbol(m_symbolName);
    if (symbol && !symbol->accessibilityDescription().empty())
        return symbol->accessibilityDescription();
    return m_symbolName;
}

// The selected state lives in the shared selection, not in the cell. Selecting replaces whatever
// was selected with this uid, while deselecting removes this uid alone. A cell with an empty name,
// or without a selection, ignores both.
void TNQXSymbolBrowserCellModel::setSelect(bool selected)
{
    auto scoped = selection();
    if (m_symbolName.empty() || !scoped)
        return;
    if (selected)
        scoped->selectOnlyUID(uid());
    else
        scoped->removeUID(uid());
}

// Remembers the last text and its answer, so asking again with the same text costs one comparison.
// The key is the untrimmed text, so "star" and "star " are worked out separately though they
// agree.
bool TNQXSymbolBrowserCellModel::matchesFilterText(const std::string& text) const
{
    if (m_filterMatch && m_filterMatch->first == text)
        return m_filterMatch->second;
    const std::string probe = trimmed(text);
    // Blank text matches every cell. Otherwise it is a plain substring test without regard to
    // case: " Star" is reduced to "star" and matches "star.fill".
    const bool matches = probe.empty() || folded(m_symbolName).find(folded(probe)) != std::string::npos;
    m_filterMatch = std::pair(text, matches);
    return matches;
}

// The choice is handed to the browser by name; a cell without a browser does nothing.
void TNQXSymbolBrowserCellModel::choose()
{
    if (auto owner = browser())
        owner->choose(m_symbolName);
}
