// TNQXSymbolBrowserModel: the selection it records and its presentation.
#include "TNQXSymbolBrowserModel.h"

#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

// Records the selected symbol and how often presentation turned on or off, and passes choices to
// onChoose. A choice doesn't change the selection here; that takes a separate selectSymbol call.
TNQXSymbolBrowserModel::TNQXSymbolBrowserModel()
{
    setRegisteringClass("TNQXSymbolBrowserModel");
    registerKey("presented", [this] { return AnyValue(presented()); },
        [this](const AnyValue& value) {
            const auto* flag = value.get<bool>();
            if (flag)
                setPresented(*flag);
            return flag != nullptr;
        },
        false);
}

void TNQXSymbolBrowserModel::selectSymbol(std::optional<std::string> symbol)
{
    // Copied before the move below empties the argument. Repeated symbols are recorded again.
    m_selections.push_back(symbol);
    m_selectedSymbol = std::move(symbol);
}

void TNQXSymbolBrowserModel::setPresented(bool presented)
{
    // Read before the set, because only a change counts: from false, setting true, true, false
    // gives one reveal and one reset.
    const bool was = m_presented.get();
    m_presented.set(presented, *this);
    if (was == presented)
        return;
    if (presented)
        ++m_revealCount;
    else
        ++m_resetCount;
}

void TNQXSymbolBrowserModel::choose(std::optional<std::string> symbol)
{
    if (onChoose)
        onChoose(std::move(symbol));
}
