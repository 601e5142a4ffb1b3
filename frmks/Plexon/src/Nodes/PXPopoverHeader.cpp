// PXPopoverHeader: the header's constraint records; the header stacks.
#include "PXPopoverHeader.h"

using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::StackView;
using platform::appkit::View;

namespace {

// The platform's standard spacing between two neighbouring views.
constexpr CGFloat kSystemSpacing = 8;

void configure(StackView& stack)
{
    stack.setOrientation(platform::appkit::UserInterfaceLayoutOrientation::Horizontal);
    stack.setAlignment(LayoutAttribute::CenterY);
    stack.setDistribution(platform::appkit::StackViewDistribution::FillProportionally);
    stack.setSpacing(5);
    stack.setTranslatesAutoresizingMaskIntoConstraints(false);
}

void activate(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute, LayoutRelation relation,
    const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, CGFloat constant = 0, float priority = 1000)
{
    auto constraint = LayoutConstraint::make(first, firstAttribute, relation, second, secondAttribute, 1, constant);
    constraint->setPriority(priority);
    constraint->setActive(true);
}

} // namespace

std::shared_ptr<StackView> headerStack()
{
    auto stack = std::make_shared<StackView>();
    configure(*stack);
    return stack;
}

HeaderStack::HeaderStack(CGRect frame) : StackView(frame)
{
    configure(*this);
    setEdgeInsets({0, 0, 0, 5});
}

void PXPopoverHeader::registerInfoClass()
{
    QXRegisterInfoClass("PXPopoverHeader", [] { return std::make_shared<PXPopoverHeader>(); });
}

void PXPopoverHeader::lineUpWithLeft(const std::shared_ptr<View>& left, const std::shared_ptr<View>& title,
    const std::shared_ptr<View>& right)
{
    auto self = shared_from_this();
    using enum LayoutAttribute;
    using enum LayoutRelation;
    // The header hugs its content.
    activate(self, Height, Equal, nullptr, NotAnAttribute, 0, platform::appkit::kLayoutPriorityDefaultLow);
    activate(left, CenterY, Equal, self, CenterY);
    activate(left, Left, Equal, self, Left);
    activate(self, Height, GreaterThanOrEqual, left, Height);
    if (title) {
        activate(title, CenterX, Equal, self, CenterX);
        activate(title, CenterY, Equal, self, CenterY);
        activate(self, Height, GreaterThanOrEqual, title, Height);
        activate(left, Right, LessThanOrEqual, title, Left);
        activate(right, Left, GreaterThanOrEqual, title, Right);
    } else {
        activate(right, Left, Equal, left, Right, kSystemSpacing);
    }
    activate(right, Right, Equal, self, Right);
    activate(right, CenterY, Equal, self, CenterY);
    activate(self, Height, GreaterThanOrEqual, right, Height);
}
