// QXViewLookups: what the runtime answers about a view for lists: the collection it is in, the model object it
// shows, whether it holds the first responder, and whether its class follows its visible rectangle.
#pragma once

// Main queue only.

#include <memory>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}
class QXModelBase;

// A view that shows a collection of rows (a list); rows find it with vlEnclosingCollectionView().
class QXCollectionView {
public:
    virtual ~QXCollectionView() = default;
    // What a row's click selects, with a model of one of its rows: that row
    // alone, or the rows from the anchor to it. Nothing in a collection that
    // does not select.
    virtual void selectAsOnly(const std::shared_ptr<QXModelBase>& model) { (void)model; }
    virtual void extendSelectionTo(const std::shared_ptr<QXModelBase>& model) { (void)model; }
};

// A view that follows the part of it that is visible. The runtime sends it
// vlVisibleRectChanged() when that part changes (a scroll view, for its
// document view); a view that does not implement it passes nothing on.
class QXVisibleRectFollowing {
public:
    virtual ~QXVisibleRectFollowing() = default;
    // `rect` is in the receiver's coordinates, or in those of the view that
    // passes it on, which says so.
    virtual void vlVisibleRectChanged(CGRect rect) = 0;
};

// The nearest view above `view` that is a collection view, or none.
std::shared_ptr<platform::appkit::View> vlEnclosingCollectionView(const platform::appkit::View& view);
// The model the view's element shows, or none (no element, or an element without a model).
std::shared_ptr<QXModelBase> vlModelObject(platform::appkit::View& view);
// Whether the first responder of the view's window is the view or a view below it.
bool vlContainsFirstResponder(const platform::appkit::View& view);
// Whether the view's class implements vlVisibleRectChanged() itself. Asked
// once per class (by its platform class name) and remembered for the life of
// the process, as the runtime caches what a class answers to.
QXVisibleRectFollowing* vlVisibleRectFollower(platform::appkit::View& view);
// How many classes have been asked so far; what the cache saves shows here.
size_t vlVisibleRectClassLookups();
