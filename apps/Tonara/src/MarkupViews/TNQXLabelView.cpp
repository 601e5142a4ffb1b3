// TNQXLabelView: the value change that releases the width transition, and the wrapped text's measures.
#include "TNQXLabelView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/AppKit/StringDrawing.h"

#include "QXElement.h"
#include "QXStringPainter.h"
#include "TNQXWidthTransition.h"

namespace {

// The measuring rectangle's height: text longer than this is cut there.
constexpr CGFloat kMeasuringHeight = 9999;

bool hasForePainter(platform::appkit::View& view)
{
    auto* helper = vlHelperMaybe(view);
    return helper && helper->cachedPainters().count("qxForePainter");
}

} // namespace

bool TNQXLabelView::vlUpdateContentSize()
{
    if (!hasForePainter(*this))
        return false;
    return QXLabelView::vlUpdateContentSize();
}

bool TNQXLabelView::vlUpdateCustom()
{
    const bool changed = QXLabelView::vlUpdateCustom();
    auto* helper = vlHelperMaybe(*this);
    std::optional<Value> value = helper ? helper->displayValue() : std::nullopt;
    bool release = false;
    if (value) {
        release = !m_lastDisplayValue || !(*value == *m_lastDisplayValue);
    } else {
        release = m_lastDisplayValue.has_value();
    }
    if (release) {
        m_lastDisplayValue = std::move(value);
        if (auto own = layer())
            TNQXWidthTransition::releaseLabel(*own);
    }
    return changed;
}

CGSize TNQXWrappingLabelView::vlDesiredSize() const
{
    CGSize size = QXLabelView::vlDesiredSize();
    if (vlSpecifiedSize().width < 0)
        size.width = 0;
    return size;
}

double TNQXWrappingLabelView::contentWidthForHeight(double height)
{
    if (vlSpecifiedSize().width < 0)
        return 0;
    return QXLabelView::contentWidthForHeight(height);
}

double TNQXWrappingLabelView::contentHeightForWidth(double width)
{
    auto* helper = vlHelperMaybe(*this);
    if (!helper)
        return 0;
    const auto& painters = helper->cachedPainters();
    auto found = painters.find("qxForePainter");
    auto text = found == painters.end() ? nullptr : std::dynamic_pointer_cast<QXStringPainter>(found->second);
    if (!text)
        return 0;
    // What the label shows: a bound text, else the helper's display value.
    const std::string string = text->stringFromValue(displayValue());
    const QXEdgeInsets insets = text->insets;
    const double available = std::max(1.0, width - insets.left - insets.right);
    // Measured as the painter draws it: styled runs in their own fonts, their markup no text.
    const CGSize measured = text->textSize(string, available);
    // The text measured past the rectangle is cut at its height, as the platform's measuring does.
    return std::ceil(insets.top + insets.bottom + std::min(measured.height, kMeasuringHeight));
}

bool TNQXWrappingLabelView::vlUpdateCustom()
{
    const bool changed = QXLabelView::vlUpdateCustom();
    std::optional<std::string> text;
    if (vlHelperMaybe(*this))
        if (const auto shown = displayValue(); shown && shown->string())
            text = *shown->string();
    if (text != m_lastWrapValue) {
        m_lastWrapValue = std::move(text);
        vlFlexLayout()->markNeedsLayout();
    }
    return changed;
}

void TNQXRegisterLabelViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXLabelView", [] { return std::make_shared<TNQXLabelView>(); });
        QXRegisterInfoClass("TNQXWrappingLabelView", [] { return std::make_shared<TNQXWrappingLabelView>(); });
    });
}
