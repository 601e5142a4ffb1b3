// QXButtonView: the click and the tracked press.
#include "QXButtonView.h"

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXDrawView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXPainter.h"

void QXButtonView::performClick(const std::shared_ptr<platform::appkit::Responder>& /*sender*/)
{
    if (!isEnabled() || vlHelper().locked())
        return;
    const auto& info = vlInfo();
    if (info && info->stringForKey("qxButtonType") == "toggle")
        writeToggledValue(*info);
    // Copied: the handler may replace itself.
    auto handler = m_clickHandler;
    if (handler)
        handler(*this);
}

void QXButtonView::writeToggledValue(const QXInfo& info)
{
    auto& element = vlHelper();
    // A segment is chosen, never unchosen: it writes the value it stands for.
    if (const auto* segment = info.objectForKey("qxSegmentValue")) {
        (void)element.editModelValue(*segment, true);
        return;
    }
    auto bound = element.boundValue("value");
    const bool on = bound && bound->boolValue().value_or(false);
    // The model keeps the kind of value it holds: a number stays a number.
    (void)element.editModelValue(bound && bound->isNumber() ? Value(int64_t{on ? 0 : 1}) : Value(!on), true);
}

void QXButtonView::mouseDown(const platform::appkit::Event& event)
{
    if (!isEnabled())
        return;
    // Held: the press may end with the button taken out of its tree.
    auto self = std::static_pointer_cast<QXButtonView>(shared_from_this());
    vlHelper().setPressed(true);
    bool inside = cell().trackMouse(event, bounds(), *this, true);
    vlHelper().setPressed(false);
    if (inside)
        performClick(self);
}

void QXButtonView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    if (QXDrawThroughClassMember(*this, context, dirty))
        return;
    // A titled button's fore painter draws its title, whatever value the button is bound to (a segment's is the
    // choice it shares with the others); the back painter still shows the value.
    std::optional<Value> title;
    if (const auto& info = vlInfo(); info && !info->stringForKey("qxTitle").empty())
        title = Value(info->stringForKey("qxTitle"));
    if (!title) {
        QXDrawViewPainters(*this, context, [this] { drawContent(); });
        return;
    }
    platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::borrowing(&context));
    const CGRect area = CGRectMake(0, 0, bounds().size.width, bounds().size.height);
    auto draw = [&](const char* key, const std::optional<Value>& value) {
        if (auto drawn = QXViewPainter(*this, key))
            drawn->drawInRect(area, value);
    };
    draw("qxBackPainter", QXViewPainterValue(*this, "qxBackPainter"));
    drawContent();
    draw("qxForePainter", title);
    draw("qxExtraPainter", QXViewPainterValue(*this, "qxExtraPainter"));
}

platform::Result<void> QXButtonView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    return buttonSetInfoSlot()(*this, info);
}

bool QXButtonView::vlSetViewValue(const std::optional<Value>& value)
{
    return buttonSetViewValueSlot()(*this, value);
}

platform::runtime::HookSlot<platform::Result<void>(QXButtonView&, const std::shared_ptr<QXInfo>&)>& QXButtonView::buttonSetInfoSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<platform::Result<void>(QXButtonView&, const std::shared_ptr<QXInfo>&)>(
        "vlSetInfo:", [](QXButtonView& button, const std::shared_ptr<QXInfo>& info) { return button.QXView::vlSetInfo(info); });
    return slot;
}

platform::runtime::HookSlot<bool(QXButtonView&, const std::optional<QXView::Value>&)>& QXButtonView::buttonSetViewValueSlot()
{
    static auto& slot = *new platform::runtime::HookSlot<bool(QXButtonView&, const std::optional<Value>&)>(
        "vlSetViewValue:", [](QXButtonView& button, const std::optional<Value>& value) { return button.QXView::vlSetViewValue(value); });
    return slot;
}

void QXButtonView::setEnabled(bool enabled)
{
    platform::appkit::Control::setEnabled(enabled);
    if (enabled)
        return;
    auto window = this->window();
    if (window && window->firstResponder().get() == static_cast<platform::appkit::Responder*>(this))
        (void)window->makeFirstResponder(nullptr);
}
