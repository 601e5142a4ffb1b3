// tn_vlSetChildren: the runtime's children setter made to keep the views other code put into a markup view.
#pragma once

// Main thread. Once exchanged (TNInstallSetChildrenExchange, once per
// process, before anything renders), every vlSetChildren() of a view the
// runtime made from markup lands here: the views among the children replace
// the ones set last time, at the place where those began, and every other
// subview (one another component inserted) keeps its place relative to the
// others. Children that are not views are left out. Views the runtime only
// lends a helper to get the runtime's own setter.

#include "QXView.h"

void tn_vlSetChildren(QXView& view, const QXChildren& children,
    const std::function<void(QXView&, const QXChildren&)>& original);

// True on the call that made the exchange.
bool TNInstallSetChildrenExchange();
