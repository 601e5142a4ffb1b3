// TNQXSymbolBrowserFilter: its own first observer.
#include "TNQXSymbolBrowserFilter.h"

TNQXSymbolBrowserFilter::TNQXSymbolBrowserFilter()
{
    // The member is already built when this body runs, and nobody outside can have registered
    // sooner.
    addChangeObserver(m_firstHearing);
}

void TNQXSymbolBrowserFilter::FirstHearing::modelDidChange(QXModelBase&)
{
    if (filter.onModelsChanged)
        filter.onModelsChanged();
}
