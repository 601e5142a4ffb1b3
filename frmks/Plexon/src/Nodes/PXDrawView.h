// PXDrawView: a markup draw view that redraws from its model whenever it arrives in a window, and takes the
// window's styles as those above it.
#pragma once

// Main thread. Its binding object redraws it on each change of its model, as
// for every markup view; arriving in a window redraws it too, so it shows
// the window's styles from the first frame. The styles above it are the
// window's (a QXWindow's), else those above its markup parent, else the
// appearance's.

#include <string>
#include <vector>

#include "QXDrawView.h"

class PXDrawView : public QXDrawView {
public:
    explicit PXDrawView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "PXDrawView"; }
    static void registerInfoClass();

    void viewDidMoveToWindow() override;
    std::vector<std::string> vlParentStyles() const override;
};
