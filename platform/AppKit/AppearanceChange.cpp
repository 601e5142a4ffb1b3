// platform::appkit::changeEffectiveAppearance: the names of a tree's views before a change, compared after it.
#include "platform/AppKit/AppearanceChange.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/View.h"

#include <memory>
#include <string>
#include <utility>

namespace platform::appkit {
namespace {

struct NamedView {
    View* view;
    // Holds the view while its neighbours hear of the change, which may take it from the tree; null for a root in
    // the making, whose owner holds it.
    std::shared_ptr<View> keep;
    std::string name;
};

std::string effectiveName(const View& view)
{
    auto appearance = view.effectiveAppearance();
    return appearance ? appearance->name() : std::string();
}

void collect(View& view, std::shared_ptr<View> keep, std::vector<NamedView>& into)
{
    into.push_back({&view, std::move(keep), effectiveName(view)});
    for (const auto& subview : view.subviews())
        collect(*subview, subview, into);
}

} // namespace

void changeEffectiveAppearance(const std::vector<View*>& roots, const std::function<void()>& change)
{
    std::vector<NamedView> before;
    for (View* root : roots) {
        if (root)
            collect(*root, root->weak_from_this().lock(), before);
    }
    change();
    for (const auto& entry : before) {
        if (effectiveName(*entry.view) != entry.name)
            entry.view->viewDidChangeEffectiveAppearance();
    }
}

} // namespace platform::appkit
