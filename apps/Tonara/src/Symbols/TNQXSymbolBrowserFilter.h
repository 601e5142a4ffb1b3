// TNQXSymbolBrowserFilter: the icon browser's filter, which has the browser's rows rebuilt before anyone hears it changed.
#pragma once

// The filter hears its own changes first (its first change observer), runs
// onModelsChanged there, and only then do its other observers hear the
// change. Main thread.
//
//     filter->onModelsChanged = [weak] { if (auto browser = weak.lock()) browser->packRows(); };

#include <functional>

#include "QXModelFilter.h"
#include "QXModelObserver.h"

class TNQXSymbolBrowserFilter : public QXModelFilter {
public:
    TNQXSymbolBrowserFilter();
    std::string className() const override { return "TNQXSymbolBrowserFilter"; }

    std::function<void()> onModelsChanged;

private:
    struct FirstHearing : ::QXModelObserver {
        explicit FirstHearing(TNQXSymbolBrowserFilter& filter) : filter(filter) { }
        void modelDidChange(QXModelBase&) override;
        TNQXSymbolBrowserFilter& filter;
    };
    FirstHearing m_firstHearing{*this};
};
