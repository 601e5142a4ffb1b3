// TNQXConstraintOptOut: the blockers in their order and the switch in and out of the constraint-free state.
#include "TNQXConstraintOptOut.h"

#include <memory>
#include <vector>

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/View.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "QXClasses.h"
#include "QXView.h"
#include "TNQXModifierRuntime.h"

using platform::appkit::LayoutConstraint;
using platform::appkit::View;
using platform::runtime::MemberTable;
using platform::runtime::RuntimeClass;

namespace {

const char kConstraintFree = 0;

// The classes of the constraints the platform makes by itself; a name that
// does not resolve is left out, so its constraints count as the view's own.
const std::vector<std::shared_ptr<RuntimeClass>>& systemConstraintClasses()
{
    static const auto& classes = *new const std::vector<std::shared_ptr<RuntimeClass>>([] {
        std::vector<std::shared_ptr<RuntimeClass>> found;
        for (const char* name : {"NSAutoresizingMaskLayoutConstraint", "NSContentSizeLayoutConstraint"}) {
            if (auto cls = QXClass(name))
                found.push_back(cls);
        }
        return found;
    }());
    return classes;
}

bool isSystemConstraint(const LayoutConstraint& constraint)
{
    auto cls = QXClass(constraint.className());
    if (!cls)
        return false;
    for (const auto& system : systemConstraintClasses()) {
        if (cls->isSubclassOfClass(*system))
            return true;
    }
    return false;
}

bool hasFlexLayout(const View* view)
{
    return dynamic_cast<const QXView*>(view) != nullptr;
}

bool isMarked(const View& view)
{
    return view.associatedObject(&kConstraintFree) != nullptr;
}

void optOut(View& view)
{
    view.setAssociatedObject(&kConstraintFree, std::make_shared<bool>(true));
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
}

void optBackIn(View& view)
{
    view.setAssociatedObject(&kConstraintFree, nullptr);
    view.setTranslatesAutoresizingMaskIntoConstraints(true);
}

// Whether the class answers intrinsicContentSize with NSView's own or a
// wrapper over a toolkit class's own; an undeclared class cannot tell, which
// counts as a size of its own (the safe side).
bool usesDefaultIntrinsicSize(const View& view)
{
    auto cls = QXClass(view.className());
    auto implementation = cls ? MemberTable::implementation(*cls, "intrinsicContentSize") : nullptr;
    return implementation && defaultIntrinsicSizeImplementations().count(implementation);
}

} // namespace

std::optional<std::string> flexConstraintBlocker(const View& view)
{
    if (view.autoresizingMask() != platform::appkit::kViewNotSizable)
        return "mask";
    auto superview = view.superview();
    if (!superview || !hasFlexLayout(superview.get()))
        return "parent not flex";
    if (!hasFlexLayout(&view))
        return "not flex";
    if (static_cast<const QXView&>(view).vlIsSelfPlaced())
        return "self-placed";
    for (const auto& constraint : view.constraints()) {
        if (!isSystemConstraint(*constraint))
            return "own constraints";
    }
    for (const auto& subview : view.subviews()) {
        if (subview->translatesAutoresizingMaskIntoConstraints() && subview->autoresizingMask() != platform::appkit::kViewNotSizable)
            return "resizing subview";
    }
    if (usesDefaultIntrinsicSize(view)) {
        for (const auto& constraint : superview->constraints()) {
            const bool aboutView = constraint->firstItem().get() == &view || constraint->secondItem().get() == &view;
            if (aboutView && !isSystemConstraint(*constraint))
                return "parent constraints";
        }
        return std::nullopt;
    }
    return "intrinsic";
}

void optOutOfConstraintsIfFree(View& view)
{
    if (!modifierRuntimeInstalled() || !view.window())
        return;
    if (view.translatesAutoresizingMaskIntoConstraints()) {
        if (!flexConstraintBlocker(view)) {
            optOut(view);
            return;
        }
        // A parent without autoresizing constraints cannot host a child that resizes by mask.
        auto superview = view.superview();
        if (view.autoresizingMask() != platform::appkit::kViewNotSizable && superview && isMarked(*superview)
            && !superview->translatesAutoresizingMaskIntoConstraints())
            optBackIn(*superview);
        return;
    }
    if (isMarked(view) && flexConstraintBlocker(view))
        optBackIn(view);
}

bool isConstraintFree(const View& view)
{
    return !view.translatesAutoresizingMaskIntoConstraints() && isMarked(view);
}
