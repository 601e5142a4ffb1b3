// QXSymbolReplacementView: the image chosen, the swap animated or cut by the view's recent history, the tint given
// again after a transition, and the image placed on whole device pixels.
#include "QXSymbolReplacementView.h"

#include <chrono>
#include <cmath>

#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/Layer.h"

#include "ModifierFlagMonitor.h"
#include "QXAnimationDriver.h"
#include "QXElement.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "QXPainter.h"
#include "TNAnimationStatus.h"

using platform::appkit::DynamicColor;
using platform::appkit::ImageView;
using platform::appkit::SymbolImage;

namespace {

// Shows a symbol in an image view of its own and swaps it when the bound value changes.
// vlSetInfo() reads the settings; vlUpdateCustom() then finds the value, has imageForValue()
// resolve it, and compares it with what was last displayed to decide whether showImage() may
// animate. An image that arrives before the view has a size waits in m_pendingInitialImage until
// placeImage() runs with non-empty bounds. The tint goes its own way through updateTint(), which
// remembers the last colour given so that frequent calls cost little.
constexpr uint64_t kModifierMask = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
    | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;
// Seconds after a transition starts, at the normal tempo, by which it has ended.
constexpr double kTransitionSeconds = 0.6;

bool isTrue(const std::optional<platform::foundation::Value>& value)
{
    // A missing value or one of another type, such as a string, counts as false.
    return value && (value->isNumber() || value->isBoolean()) && value->boolValue().value_or(false);
}

bool sameValue(const std::optional<platform::foundation::Value>& a, const std::optional<platform::foundation::Value>& b)
{
    // Two missing values are the same; a missing and a present one differ.
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

} // namespace

void QXRegisterSymbolReplacementView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXSymbolReplacementView", [] { return std::make_shared<QXSymbolReplacementView>(); });
    });
}

QXSymbolReplacementView::QXSymbolReplacementView(CGRect frame)
    : QXView(frame)
    , m_imageView(ImageView::create())
{
    // The image is neither stretched nor cut: it keeps its own size, starts at the left, and may
    // draw past the frame.
    m_imageView->setImageAlignment(ImageView::Alignment::Left);
    m_imageView->setImageScaling(ImageView::Scaling::None);
    m_imageView->setWantsLayer(true);
    m_imageView->setClipsToBounds(false);
}

void QXSymbolReplacementView::installImageView()
{
    // Not in the constructor: a view can only become a superview once it is shared.
    if (m_imageView->superview().get() == this)
        return;
    addSubview(m_imageView);
    m_imageView->adoptBackingLayer();
    // The layer exists only after the step above, and its mask would cut a symbol larger than the
    // frame.
    if (const auto& layer = m_imageView->layer())
        layer->setMasksToBounds(false);
}

platform::Result<void> QXSymbolReplacementView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // When the base refuses the info, this view's settings stay as they were.
    if (auto base = QXView::vlSetInfo(info); !base)
        return base;
    installImageView();
    // A missing or non-string entry becomes an empty string, which the rest of the code takes as
    // "not set".
    auto text = [&](const char* key) {
        const Value* value = info ? info->objectForKey(key) : nullptr;
        return value && value->string() ? *value->string() : std::string();
    };
    auto number = [&](const char* key, double fallback) {
        const Value* value = info ? info->objectForKey(key) : nullptr;
        return value && value->isNumber() ? value->doubleValue().value_or(fallback) : fallback;
    };
    m_tintKey = text("qxSymbolReplacementTintKey");
    const Value* tintPainter = info ? info->objectForKey("qxSymbolReplacementTintPainter") : nullptr;
    m_usesTintPainter = tintPainter && tintPainter->isDictionary();
    m_symbolOn = text("qxSymbolReplacementOn");
    m_symbolOff = text("qxSymbolReplacementOff");
    m_imageName = text("qxSymbolReplacementImageName");
    m_animateKey = text("qxSymbolReplacementAnimateKey");
    m_symbolPointSize = number("qxSymbolReplacementPointSize", 16);
    const Value* centers = info ? info->objectForKey("qxSymbolReplacementCentersAlignmentRect") : nullptr;
    m_centersAlignmentRect = centers && (centers->isBoolean() || centers->isNumber()) && centers->boolValue().value_or(false);
    m_lowResolutionOffset = CGPointMake(number("qxSymbolReplacementLowResOffsetX", 0), number("qxSymbolReplacementLowResOffsetY", 0));
    setClipsToBounds(false);
    if (const auto& own = layer())
        own->setMasksToBounds(false);
    // Comes after the keys are read, since the tint depends on the tint key and the painter
    // setting.
    updateTint();
    return {};
}

std::optional<platform::foundation::Value> QXSymbolReplacementView::modelValue(const std::string& keyPath) const
{
    auto* helper = vlHelperMaybe(const_cast<QXSymbolReplacementView&>(*this));
    if (!helper || !helper->model() || keyPath.empty())
        return std::nullopt;
    return QXValueForKeyPath(*helper->model(), keyPath);
}

// Takes the painter's fill or the info's colour, then a catalogue colour, then the label colour.
// With a tint painter the muted state does not choose between the info's colours, but it still
// picks the catalogue fallback.
DynamicColor QXSymbolReplacementView::currentTintColor() const
{
    auto* helper = vlHelperMaybe(const_cast<QXSymbolReplacementView&>(*this));
    const auto& info = helper ? helper->info() : nullptr;
    const auto styles = helper ? helper->styles() : std::vector<std::string>();
    std::optional<QXColor> color;
    const bool muted = !m_tintKey.empty() && isTrue(modelValue(m_tintKey));
    if (m_usesTintPainter) {
        if (info) {
            if (auto painter = info->painterForKey("qxSymbolReplacementTintPainter", styles))
                color = painter->fillColor;
        }
    } else if (info) {
        color = info->colorForKey(muted ? "qxSymbolReplacementMutedColor" : "qxSymbolReplacementColor", styles);
    }
    if (color)
        return DynamicColor(QXPainter::color(*color));
    if (auto catalogue = platform::appkit::ColorCatalog::colorNamed(muted ? "Mute" : "content"))
        return *catalogue;
    return platform::appkit::SystemColors::labelColor();
}

void QXSymbolReplacementView::updateTint()
{
    const DynamicColor tint = currentTintColor();
    // m_lastTintColor must match what the image view was given, or a needed change would be
    // skipped here.
    if (m_lastTintColor && *m_lastTintColor == tint)
        return;
    m_lastTintColor = tint;
    m_imageView->setContentTintColor(tint);
}

// A custom image name wins over the on and off symbols, and then the value plays no part. If the
// configuration cannot be applied, the plain image is used.
std::shared_ptr<const SymbolImage> QXSymbolReplacementView::imageForValue(const std::optional<Value>& value) const
{
    const platform::appkit::SymbolConfiguration configuration{m_symbolPointSize, platform::graphics::kFontWeightRegular};
    if (!m_imageName.empty()) {
        auto custom = SymbolImage::customSymbol(m_imageName, 1.0);
        if (!custom)
            return nullptr;
        auto configured = custom->withConfiguration(configuration);
        return configured ? configured : custom;
    }
    // Without any symbol names the value itself may be the image.
    if (m_symbolOn.empty() && m_symbolOff.empty())
        return value ? value->objectAs<const SymbolImage>() : nullptr;
    // A missing value shows the off symbol.
    auto symbol = SymbolImage::systemSymbol(isTrue(value) ? m_symbolOn : m_symbolOff);
    if (!symbol)
        return nullptr;
    auto configured = symbol->withConfiguration(configuration);
    return configured ? configured : symbol;
}

bool QXSymbolReplacementView::vlUpdateCustom()
{
    const bool base = QXView::vlUpdateCustom();
    // Repeated here because an update may come before any info was set; it does nothing once the
    // image view is in place.
    installImageView();
    updateTint();
    auto* helper = vlHelperMaybe(*this);
    // A bound display value says what shows; the value then only tints (the muted colour by the tint key).
    const bool showsDisplayValue = helper && helper->hasBinding("display");
    const std::optional<Value> value = showsDisplayValue ? helper->displayValue()
        : vlViewValue()                                  ? vlViewValue()
                                                         : (helper ? helper->displayValue() : std::nullopt);
    auto image = imageForValue(value);
    const std::shared_ptr<QXModelBase> model = helper ? helper->model() : nullptr;
    const std::optional<Value> animateValue = m_animateKey.empty() || !model ? std::nullopt : modelValue(m_animateKey);
    const bool shown = window() && !isHiddenOrHasHiddenAncestor();

    if (!m_hasDisplayedValue) {
        // Nothing is recorded until an image is found, so the first one to appear is placed
        // without a transition, however late it comes.
        if (!image)
            return base;
        m_hasDisplayedValue = true;
        m_displayedValue = value;
        m_displayedAnimateValue = animateValue;
        m_pendingInitialImage = image;
        placeImage();
    } else if (m_imageName.empty() && !sameValue(value, m_displayedValue)) {
        m_displayedValue = value;
        // Compared before m_displayedModel is renewed below. A view handed another model swaps at
        // once, since the change is not one the user saw happen to the same item.
        const bool sameModel = model == m_displayedModel.lock();
        const bool instant = m_hiddenSinceDisplay || !sameModel || !shown;
        // With an animate key, its value must have changed too since the last swap: from 3 to 4
        // animates, from 3 to 3 cuts. A change of that value alone is not recorded, so it still
        // counts at the next swap.
        const bool mayAnimate = m_animateKey.empty() || !sameValue(animateValue, m_displayedAnimateValue);
        m_displayedAnimateValue = animateValue;
        showImage(std::move(image), !instant && mayAnimate);
    }
    m_displayedModel = model;
    // An update while hidden leaves the mark standing, so the next swap is still instant.
    if (shown)
        m_hiddenSinceDisplay = false;
    return base;
}

void QXSymbolReplacementView::showImage(std::shared_ptr<const SymbolImage> image, bool animated)
{
    const CGSize size = bounds().size;
    // With no size or no earlier image there is nothing to make a transition from. The image
    // waits, and a newer one replaces it.
    if (size.width == 0 || size.height == 0 || !m_imageView->image()) {
        m_pendingInitialImage = std::move(image);
        placeImage();
        return;
    }
    // A null image takes the plain path below, which clears the view.
    if (animated && image && !TNAnimationStatus::disabledByLaunch() && !QXAnimationDriver::driver()->useLowAnimation()) {
        const uint64_t held = ModifierFlagMonitor::shared().modifiersPressed.get() & kModifierMask;
        // Shift has to be held alone; Shift with Option gives the normal tempo. Slowed, the
        // transition runs at speed 0.25 and the tint is renewed after 4 × 0.6 = 2.4 seconds.
        const double tempo = held == ModifierFlagMonitor::kShiftKeyMask ? 4.0 : 1.0;
        m_imageView->setSymbolImage(std::move(image), {ImageView::SymbolTransition::Replace, true, 1 / tempo});
        placeImage();
        // A further transition raises the number, so the delayed block of the earlier one finds a
        // mismatch and leaves the tint to the later block.
        const int generation = ++m_transitionGeneration;
        const auto delay = std::chrono::duration_cast<platform::dispatch::Duration>(
            std::chrono::duration<double>(tempo * kTransitionSeconds));
        std::weak_ptr<QXSymbolReplacementView> weak = std::static_pointer_cast<QXSymbolReplacementView>(shared_from_this());
        platform::dispatch::Queue::main()->after(delay, [weak, generation] {
            auto self = weak.lock();
            if (!self || self->m_transitionGeneration != generation)
                return;
            // Worked out again now, as the model or appearance may have changed during the
            // transition.
            const DynamicColor tint = self->currentTintColor();
            self->m_lastTintColor = tint;
            // Given afresh: the transition leaves the image untinted where it drew its own frames.
            self->m_imageView->setContentTintColor(std::nullopt);
            self->m_imageView->setContentTintColor(tint);
        });
        return;
    }
    m_imageView->setImage(std::move(image));
    // The new image may have another size or alignment rectangle.
    placeImage();
}

void QXSymbolReplacementView::placeImage()
{
    const CGRect bounds = this->bounds();
    if (m_pendingInitialImage && bounds.size.width > 0 && bounds.size.height > 0) {
        m_imageView->setImage(std::move(m_pendingInitialImage));
        m_pendingInitialImage = nullptr;
    }
    const auto& image = m_imageView->image();
    if (!m_centersAlignmentRect || !image) {
        // Without centring, the image view fills the bounds and its own alignment places the
        // image.
        m_imageView->setFrame(bounds);
        return;
    }
    const auto owner = window();
    // Outside a window a scale of 2 is assumed; viewDidMoveToWindow() places the image again with
    // the real one.
    const CGFloat scale = owner ? owner->backingScaleFactor() : 2;
    const CGSize size = image->size();
    const CGRect alignment = image->alignmentRect();
    // Centres the alignment rectangle, not the whole image, and rounds up to a device pixel. With
    // a bounds height of 21, an image height of 18 and an alignment rectangle from 3 to 15, it is
    // 4.5 − 3 = 1.5; scale 2 keeps 1.5, scale 1 gives 2.
    const CGFloat top = std::ceil(((bounds.size.height - alignment.size.height) * 0.5 - (size.height - CGRectGetMaxY(alignment))) * scale) / scale;
    const CGPoint offset = scale < 2 ? m_lowResolutionOffset : CGPointMake(0, 0);
    // The formula is in unflipped coordinates, y upwards; a flipped view measures from its top.
    const CGFloat y = isFlipped() ? CGRectGetMinY(bounds) + top + offset.y : CGRectGetMaxY(bounds) - top - size.height - offset.y;
    // Only the height is centred; horizontally the image starts at the left edge.
    m_imageView->setFrame(CGRectMake(CGRectGetMinX(bounds) + offset.x, y, size.width, size.height));
}

void QXSymbolReplacementView::vlSetNeedsDisplay(bool needs)
{
    QXView::vlSetNeedsDisplay(needs);
    // The tint may hang on a model value that changes without the symbol changing.
    updateTint();
}

void QXSymbolReplacementView::viewDidHide()
{
    QXView::viewDidHide();
    // What changes while the view is hidden is not to be animated once it shows again.
    m_hiddenSinceDisplay = true;
}

void QXSymbolReplacementView::viewDidUnhide()
{
    QXView::viewDidUnhide();
    std::weak_ptr<QXSymbolReplacementView> weak = std::static_pointer_cast<QXSymbolReplacementView>(shared_from_this());
    // Put off to a later turn of the main queue, so an update made in the same turn as the
    // unhiding still swaps at once. The view may have been hidden again by then, hence the check.
    platform::dispatch::Queue::main()->async([weak] {
        if (auto self = weak.lock(); self && !self->isHiddenOrHasHiddenAncestor())
            self->m_hiddenSinceDisplay = false;
    });
}

void QXSymbolReplacementView::viewFrameDidChange(CGRect oldFrame)
{
    QXView::viewFrameDidChange(oldFrame);
    placeImage();
}

void QXSymbolReplacementView::viewDidMoveToWindow()
{
    QXView::viewDidMoveToWindow();
    placeImage();
}

void QXSymbolReplacementView::viewDidChangeBackingProperties()
{
    // Another backing scale changes both the pixel rounding and whether the low-resolution offset
    // applies.
    placeImage();
}

void QXSymbolReplacementView::viewDidChangeEffectiveAppearance()
{
    QXView::viewDidChangeEffectiveAppearance();
    updateTint();
    // The tint can be the same dynamic colour as before, which updateTint() skips, yet look
    // different in the new appearance; so the image is redrawn regardless.
    m_imageView->setNeedsDisplay(true);
}
