/*
 * Turns a muted flag into a glide between 0 and 1, and uses that glide to cut a shape out of a
 * layer's content. vlSetViewValue() starts the glide and asks for a redraw; each drawing of the
 * knock-out view then runs updateMask(), which reads the current glide value and creates,
 * refreshes or removes the mask layer. The mask layer calls back into drawMask() for its contents,
 * which reads the value updateMask() stored. TNQXRegisterMuteMarkViews() makes both classes known
 * by name.
 */
#include "TNQXMuteKnockoutView.h"

#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXObjectFromInfo.h"
#include "QXPainter.h"

using platform::foundation::Value;

namespace {

// Without a backing scale of its own, the mask is drawn for the common Retina screen.
constexpr CGFloat kScaleWithoutWindow = 2;
// The platform's layer redraw policy that follows setNeedsDisplay().
constexpr int64_t kRedrawOnSetNeedsDisplay = 1;

// An absent value counts as false, a Boolean as itself and a number as true unless it is 0. What
// reads as neither is false.
bool truthy(const std::optional<Value>& value)
{
    if (!value)
        return false;
    if (auto flag = value->boolValue())
        return *flag;
    if (auto number = value->floatValue())
        return *number != 0;
    return false;
}

} // namespace

bool TNQXMuteMarkView::vlSetViewValue(const std::optional<Value>& value)
{
    // Read before the base class takes the new value, as the glide's starting point depends on the
    // old one.
    const bool before = truthy(vlViewValue());
    if (!QXDrawView::vlSetViewValue(value))
        return false;
    QXElement& helper = vlHelper();
    // The first glide sets off from where the mark was: not shown.
    if (!helper.glideValueForPainterKey(kForePainterKey))
        helper.snapGlideValue(before ? 1 : 0, kForePainterKey);
    // The target is 1 or 0 whatever the value's size, so a number such as 5 also glides to 1.
    helper.glideValue(truthy(value) ? 1 : 0, kForePainterKey);
    setNeedsDisplay(true);
    return true;
}

std::shared_ptr<TNQXMuteKnockoutView> TNQXMuteKnockoutView::create(CGRect frame)
{
    auto view = std::make_shared<TNQXMuteKnockoutView>(frame);
    // The content it wraps lies in layers of its own, which only a layer's mask reaches.
    view->setWantsLayer(true);
    view->adoptBackingLayer();
    // Each frame of the glide redraws the layer, and with it the mask.
    view->setLayerContentsRedrawPolicy(kRedrawOnSetNeedsDisplay);
    return view;
}

void TNQXMuteKnockoutView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    TNQXMuteMarkView::drawRect(context, dirty);
    updateMask();
}

void TNQXMuteKnockoutView::updateMask() const
{
    const auto* helper = vlHelperMaybe(const_cast<TNQXMuteKnockoutView&>(*this));
    const double shown = helper ? helper->glideValueForPainterKey(kForePainterKey).value_or(0) : 0;
    const auto& backing = layer();
    // Written as a negated comparison so that a NaN also counts as not shown. Dropping the layer
    // as well as the mask means the next glide starts with a new one.
    if (!(shown > 0) || !backing) {
        if (backing)
            backing->setMask(nullptr);
        m_maskLayer.reset();
        m_maskValue.reset();
        return;
    }
    if (!m_maskLayer) {
        m_maskLayer = platform::quartz::Layer::create();
        std::weak_ptr<const TNQXMuteKnockoutView> weak
            = std::static_pointer_cast<const TNQXMuteKnockoutView>(shared_from_this());
        // The view owns the mask layer and the layer owns this drawer, so a strong capture would
        // keep both alive in a cycle.
        m_maskLayer->setContentDrawer([weak](platform::graphics::DrawingContext& context, CGRect) {
            if (auto view = weak.lock())
                view->drawMask(context);
        });
    }
    if (backing->mask() != m_maskLayer)
        backing->setMask(m_maskLayer);
    // Stored ahead of setNeedsDisplay(), because drawMask() hands this value to the painter.
    m_maskValue = shown;
    platform::quartz::Transaction::begin();
    // Without this, a changed frame or scale would animate by itself and the mask would lag behind
    // the content.
    platform::quartz::Transaction::setDisableActions(true);
    m_maskLayer->setFrame(bounds());
    const auto shownIn = window();
    m_maskLayer->setContentsScale(shownIn ? shownIn->backingScaleFactor() : kScaleWithoutWindow);
    platform::quartz::Transaction::commit();
    // Asked for on every pass, since a glide step changes the mask's contents while its frame
    // stays the same.
    m_maskLayer->setNeedsDisplay();
}

void TNQXMuteKnockoutView::drawMask(platform::graphics::DrawingContext& context) const
{
    // The mask layer draws in its own coordinates, so the rectangle starts at 0, 0 even if the
    // view's bounds do not. A mask keeps content where it is opaque: filled whole, it hides
    // nothing until the painter erases from it, and without a painter it stays that way.
    const CGRect whole = CGRectMake(0, 0, bounds().size.width, bounds().size.height);
    context.setFillColor(platform::graphics::Color::black());
    context.beginPath();
    context.addRect(whole);
    context.fillPath();
    auto* helper = vlHelperMaybe(const_cast<TNQXMuteKnockoutView&>(*this));
    if (!helper)
        return;
    const auto& painters = helper->cachedPainters();
    const auto found = painters.find(kForePainterKey);
    if (found == painters.end() || !found->second)
        return;
    // In bounds of 24 by 22 the square starts at 4.5, 3.5. In narrower bounds it starts at a
    // negative offset and stays centred.
    const CGRect square = CGRectMake(CGRectGetMidX(whole) - kMaskSquare / 2, CGRectGetMidY(whole) - kMaskSquare / 2,
        kMaskSquare, kMaskSquare);
    // drawInRect() is given no context, so this one is made the current one until the function
    // returns.
    platform::graphics::GraphicsContext::Scope current(platform::graphics::GraphicsContext::borrowing(&context));
    context.save();
    found->second->drawInRect(square, m_maskValue ? std::optional<Value>(Value(*m_maskValue)) : std::nullopt);
    context.restore();
}

void TNQXRegisterMuteMarkViews()
{
    static std::once_flag registered;
    // The parent class is declared before the class that names it. The knock-out view is made
    // through create(), which gives it the layer its mask hangs on; the mark view needs no such
    // setup.
    std::call_once(registered, [] {
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("TNQXMuteMarkView", "QXDrawView");
        platform::runtime::ClassRegistry::declareClass("TNQXMuteKnockoutView", "TNQXMuteMarkView");
        QXRegisterInfoClass("TNQXMuteMarkView", [] { return std::make_shared<TNQXMuteMarkView>(); });
        QXRegisterInfoClass("TNQXMuteKnockoutView", [] { return TNQXMuteKnockoutView::create(); });
    });
}
