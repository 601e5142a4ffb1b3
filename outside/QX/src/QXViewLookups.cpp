// QXViewLookups: the collection a view is in, its model object, its first responder, its class's visible-rect answer.
#include "QXViewLookups.h"

#include <map>
#include <string>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXView.h"

using platform::appkit::View;

namespace {

// Answers questions about a view by walking up its superviews or casting it to the runtime's own
// types. Only the visible-rect question keeps state: a process-wide map from class name to yes or
// no, with a count that rises when a name is first met. The other answers are worked out afresh on
// each call.
struct VisibleRectClasses {
    std::map<std::string, bool> implements;
    size_t lookups = 0;
};

VisibleRectClasses& visibleRectClasses()
{
    static auto& classes = *new VisibleRectClasses;
    return classes;
}

} // namespace

std::shared_ptr<View> vlEnclosingCollectionView(const View& view)
{
    // The walk starts at the superview, so a collection view asked about itself gets the one
    // around it, or none.
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (dynamic_cast<QXCollectionView*>(ancestor.get()))
            return ancestor;
    }
    return nullptr;
}

std::shared_ptr<QXModelBase> vlModelObject(View& view)
{
    auto* markup = dynamic_cast<QXView*>(&view);
    return markup ? markup->vlHelper().model() : nullptr;
}

bool vlContainsFirstResponder(const View& view)
{
    auto window = view.window();
    if (!window)
        return false;
    // A first responder that is not a view casts to null here, and the answer is false.
    auto responder = std::dynamic_pointer_cast<View>(window->firstResponder());
    return responder && responder->isDescendantOf(view);
}

QXVisibleRectFollowing* vlVisibleRectFollower(View& view)
{
    auto& classes = visibleRectClasses();
    const std::string name = view.className();
    auto found = classes.implements.find(name);
    if (found == classes.implements.end()) {
        ++classes.lookups;
        // Classes of one name answer alike: the first view met speaks for its class.
        found = classes.implements.emplace(name, dynamic_cast<QXVisibleRectFollowing*>(&view) != nullptr).first;
    }
    // The map remembers only yes or no, so a yes still needs the cast to reach this particular
    // view.
    return found->second ? dynamic_cast<QXVisibleRectFollowing*>(&view) : nullptr;
}

size_t vlVisibleRectClassLookups()
{
    return visibleRectClasses().lookups;
}
