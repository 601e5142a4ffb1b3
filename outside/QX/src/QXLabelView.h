// QXLabelView: a markup label: its display value drawn by its fore painter, measured by that painter's text,
// and a click value.
#pragma once

// Main queue only. The label shows its value (the value binding's, else the
// element's display value, else the info's "qxDefaultValue") through "qxForePainter", usually a
// QXStringPainter, whose text also gives the label's content size for the
// flex layout: its width on one line, its height for the width it is given.
// A label whose info has "qxClickValue" writes that value to its model,
// committed, when clicked.
//
//     auto label = vlObjectFromInfo<QXLabelView>(info, "QXLabelView").value();
//     double height = label->contentHeightForWidth(120);   // wrapped text

#include <memory>
#include <optional>

#include "QXDrawView.h"

class QXScaledFormatter;

class QXLabelView : public QXDrawView {
public:
    explicit QXLabelView(CGRect frame = CGRectZero)
        : QXDrawView(frame)
    {
    }
    std::string className() const override { return "QXLabelView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlIsLeaf() const override { return true; }
    // What the label shows.
    std::optional<Value> displayValue() const;
    const std::optional<Value>& clickValue() const { return m_clickValue; }
    void setClickValue(std::optional<Value> value) { m_clickValue = std::move(value); }

    double contentWidthForHeight(double height) override;
    double contentHeightForWidth(double width) override;
    // A changed value changes the label's size: the layout measures it again.
    bool vlSetViewValue(const std::optional<Value>& value) override;
    void mouseDown(const platform::appkit::Event& event) override;

    // The formatter code gave the label for the numbers it shows (a readout
    // of a slider, which shows typed numbers through it); none by default.
    const std::shared_ptr<QXScaledFormatter>& formatter() const { return m_formatter; }
    void setFormatter(std::shared_ptr<QXScaledFormatter> formatter) { m_formatter = std::move(formatter); }

private:
    CGSize textSize(double width) const;

    std::optional<Value> m_clickValue;
    std::shared_ptr<QXScaledFormatter> m_formatter;
};
