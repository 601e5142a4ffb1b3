// applyOpacityStyles: a markup view's opacity from its info, dimmed while its window is not key.
#pragma once

// Nothing unless the info holds "qxOpacity" or "qxInactiveOpacity". The
// opacity is "qxOpacity" (default 1), times "qxInactiveOpacity" (default 1)
// when that key is there and the styles above the view do not include
// "keyWindow"; a changed opacity is set and the view marked for display.
// Main thread.

class QXInfo;
class QXView;

void applyOpacityStyles(QXView& view, const QXInfo& info);
