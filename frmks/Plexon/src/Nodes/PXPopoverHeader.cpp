// PXPopoverHeader: the header's constraint records; the header stacks.
#include "PXPopoverHeader.h"

#include <algorithm>

using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::StackView;
using platform::appkit::View;

namespace {

// The platform's standard spacing between two neighbouring views.
constexpr CGFloat kSystemSpacing = 8;

// Both kinds of header stack get their set-up here, so headerStack() and HeaderStack differ only
// in the insets that the class adds.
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
    // The multiplier is fixed at 1, so a record reads first = second + constant. For a plain size,
    // pass null and NotAnAttribute as the second side, and the constant alone counts.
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
    // The records hold the header as a shared pointer, so the header must already be owned by one,
    // as the objects made in registerInfoClass() are.
    auto self = shared_from_this();
    using enum LayoutAttribute;
    using enum LayoutRelation;
    // The header hugs its content.
    activate(self, Height, Equal, nullptr, NotAnAttribute, 0, platform::appkit::kLayoutPriorityDefaultLow);
    activate(left, CenterY, Equal, self, CenterY);
    activate(left, Left, Equal, self, Left);
    // The low-priority height of 0 pulls the header down while these required minimums hold it up,
    // which leaves it as high as its tallest view.
    activate(self, Height, GreaterThanOrEqual, left, Height);
    if (title) {
        activate(title, CenterX, Equal, self, CenterX);
        activate(title, CenterY, Equal, self, CenterY);
        activate(self, Height, GreaterThanOrEqual, title, Height);
        // The sides are bound to the title by inequalities only, so the title stays centred in the
        // header even when the two stacks differ in width.
        activate(left, Right, LessThanOrEqual, title, Left);
        activate(right, Left, GreaterThanOrEqual, title, Right);
    } else {
        activate(right, Left, Equal, left, Right, kSystemSpacing);
    }
    activate(right, Right, Equal, self, Right);
    activate(right, CenterY, Equal, self, CenterY);
    activate(self, Height, GreaterThanOrEqual, right, Height);
    // Held weakly: the header does not keep the views alive, and placing stops once the left or
    // right one is gone.
    m_left = left;
    m_title = title;
    m_right = right;
    placeLinedUpViews();
}

namespace {

// A stack takes the size of what it shows.
void fit(View& view)
{
    // A view that is not a stack keeps the size it has.
    if (auto* stack = dynamic_cast<StackView*>(&view)) {
        stack->setFrameSize(stack->arrangedFittingSize());
        stack->layoutArrangedSubviews();
    }
}

} // namespace

void PXPopoverHeader::placeLinedUpViews()
{
    auto left = m_left.lock();
    auto right = m_right.lock();
    auto title = m_title.lock();
    // Setting the header's own height below can come back here through viewFrameDidChange(). The
    // flag turns that nested call away, so one pass finishes with one set of sizes.
    if (!left || !right || m_placing)
        return;
    m_placing = true;
    // The stacks are sized before anything is measured. This also undoes an earlier stretch of the
    // left stack, so it can become narrower again when the header does.
    fit(*left);
    fit(*right);
    // Hugging: as high as the highest of the three, whatever else asked for more.
    CGFloat height = std::max(left->frame().size.height, right->frame().size.height);
    if (title)
        height = std::max(height, title->frame().size.height);
    if (frame().size.height != height)
        setFrameSize(CGSizeMake(frame().size.width, height));
    // Each view is placed in its own superview's coordinates.
    auto place = [this](View& view, auto originX) {
        auto parent = view.superview();
        // The views may sit deeper in the tree than the header's direct children, so the header's
        // area is first converted for each. In an area from y 0 to 30, a view 20 high gets y = 15
        // - 10 = 5.
        const CGRect area = parent ? convertRectToView(bounds(), parent.get()) : frame();
        const CGSize size = view.frame().size;
        view.setFrameOrigin(CGPointMake(originX(area, size), CGRectGetMidY(area) - size.height / 2));
    };
    if (title) {
        place(*title, [](CGRect area, CGSize size) { return CGRectGetMidX(area) - size.width / 2; });
    } else {
        // The left stack stretches so that the two meet at the system spacing; it never shrinks below its content.
        const CGFloat room = bounds().size.width - right->frame().size.width - kSystemSpacing;
        // With a header 200 wide and a right stack of 50, room is 200 - 50 - 8 = 142. A left stack
        // of 90 grows to 142 and the right one starts at 150; a left stack of 160 keeps its width.
        if (room > left->frame().size.width) {
            left->setFrameSize(CGSizeMake(room, left->frame().size.height));
            if (auto* stack = dynamic_cast<StackView*>(left.get()))
                stack->layoutArrangedSubviews();
        }
    }
    place(*left, [](CGRect area, CGSize) { return area.origin.x; });
    place(*right, [](CGRect area, CGSize size) { return CGRectGetMaxX(area) - size.width; });
    m_placing = false;
}

void PXPopoverHeader::viewFrameDidChange(CGRect oldFrame)
{
    QXView::viewFrameDidChange(oldFrame);
    placeLinedUpViews();
}
