// QXPopupMenuPresenting: a model that shows whether a markup pop-up menu opened inside its markup is on screen.
#pragma once

// A pop-up menu looks for the nearest such model in the markup environment
// of the view it opens from (enclosingModelOfType) and sets menuPresented
// while the menu is on screen. The setter stores the flag and, when it
// changed and the call is on the main thread, sends the model's
// modelChanged, once. Main thread.

class QXPopupMenuPresenting {
public:
    virtual ~QXPopupMenuPresenting() = default;
    virtual bool menuPresented() const = 0;
    virtual void setMenuPresented(bool presented) = 0;
};
