// TNQXLabelView and TNQXWrappingLabelView: the markup's label views: a single-line value that lets a width
// transition go when it changes, and text that wraps to the width it is given.
#pragma once

// Main queue only. Both draw their value through their fore painter, as the
// runtime's label does. A single-line label's picture may be frozen by the
// main popover's width transition; a change of its displayed value
// (compared as values compare, none differing from any value) releases it.
// A wrapping label asks for no width of its own unless the markup gives one,
// and answers the height its text takes wrapped to a width; a change of its
// text marks its layout, so that the height is measured again.
//
//     auto label = vlObjectFromInfo<TNQXWrappingLabelView>(info, "TNQXWrappingLabelView").value();
//     double height = label->contentHeightForWidth(120);

#include <optional>
#include <string>

#include "QXLabelView.h"

class TNQXLabelView : public QXLabelView {
public:
    explicit TNQXLabelView(CGRect frame = CGRectZero)
        : QXLabelView(frame)
    {
    }
    std::string className() const override { return "TNQXLabelView"; }

    // A label without text painter never changes its content size: false, the layout left alone.
    bool vlUpdateContentSize() override;
    bool vlUpdateCustom() override;

    const std::optional<Value>& lastDisplayValue() const { return m_lastDisplayValue; }

private:
    std::optional<Value> m_lastDisplayValue;
};

class TNQXWrappingLabelView : public QXLabelView {
public:
    explicit TNQXWrappingLabelView(CGRect frame = CGRectZero)
        : QXLabelView(frame)
    {
    }
    std::string className() const override { return "TNQXWrappingLabelView"; }

    // The inherited size, its width 0 while the markup specifies none.
    CGSize vlDesiredSize() const override;
    // The layout measures a leaf's width here: like the desired size, no
    // width of the unwrapped text while none is specified.
    double contentWidthForHeight(double height) override;
    // The wrapped text's height at `width`, its painter's insets around it;
    // at least 1 point of width is measured, at most 9999 points of height.
    double contentHeightForWidth(double width) override;
    bool vlUpdateCustom() override;

    const std::optional<std::string>& lastWrapValue() const { return m_lastWrapValue; }

private:
    std::optional<std::string> m_lastWrapValue;
};

// Binds both label classes to their declared descriptors, once.
void TNQXRegisterLabelViews();
