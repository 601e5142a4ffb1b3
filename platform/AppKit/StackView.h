// platform::appkit::StackView: views lined up in a row or a column, a spacing apart, inside edge insets.
#pragma once

// The stand-in lays its arranged views out itself (layoutArrangedSubviews):
// each keeps its own size along the stack, one after the other from the
// leading inset, `spacing` apart, and on the cross axis sits at the start
// inset or, with a centre alignment, on the centre. The distribution is kept
// for callers that read it; every distribution lays out as the views' own
// sizes. A hidden arranged view takes no room and no spacing: the row closes
// up around it. Main thread.
//
//     auto stack = std::make_shared<StackView>();
//     stack->setSpacing(5);
//     stack->addArrangedSubview(button);
//     stack->layoutArrangedSubviews();

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/View.h"

#include <memory>
#include <vector>

namespace platform::appkit {

enum class UserInterfaceLayoutOrientation { Horizontal = 0, Vertical = 1 };
enum class StackViewDistribution { GravityAreas = -1, Fill = 0, FillEqually = 1, FillProportionally = 2, EqualSpacing = 3, EqualCentering = 4 };

struct StackEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const StackEdgeInsets&) const = default;
};

class StackView : public View {
public:
    explicit StackView(CGRect frame = CGRectZero) : View(frame) { }
    std::string className() const override { return "NSStackView"; }

    UserInterfaceLayoutOrientation orientation() const { return m_orientation; }
    void setOrientation(UserInterfaceLayoutOrientation orientation) { m_orientation = orientation; }
    // Leading, CenterY, Top … for a row; Leading, CenterX … for a column.
    LayoutAttribute alignment() const { return m_alignment; }
    void setAlignment(LayoutAttribute alignment) { m_alignment = alignment; }
    StackViewDistribution distribution() const { return m_distribution; }
    void setDistribution(StackViewDistribution distribution) { m_distribution = distribution; }
    CGFloat spacing() const { return m_spacing; }
    void setSpacing(CGFloat spacing) { m_spacing = spacing; }
    const StackEdgeInsets& edgeInsets() const { return m_insets; }
    void setEdgeInsets(StackEdgeInsets insets) { m_insets = insets; }

    // Also a subview; a view arranged already moves to the end.
    void addArrangedSubview(const std::shared_ptr<View>& view);
    std::vector<std::shared_ptr<View>> arrangedSubviews() const;
    // The arranged views that are not hidden, which the layout places.
    std::vector<std::shared_ptr<View>> shownArrangedSubviews() const;
    void layoutArrangedSubviews();
    // The size the arranged views need with the spacing and insets.
    CGSize arrangedFittingSize() const;

private:
    UserInterfaceLayoutOrientation m_orientation = UserInterfaceLayoutOrientation::Horizontal;
    LayoutAttribute m_alignment = LayoutAttribute::CenterY;
    StackViewDistribution m_distribution = StackViewDistribution::Fill;
    CGFloat m_spacing = 8;
    StackEdgeInsets m_insets;
    std::vector<std::weak_ptr<View>> m_arranged;
};

} // namespace platform::appkit
