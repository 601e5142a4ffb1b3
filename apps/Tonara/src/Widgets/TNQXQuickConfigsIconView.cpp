// TNQXQuickConfigsIconView: the icon's layers, colour, cached images, token, ring turn and save flash; the mirrored
// image view; the icon's markup builders.
#include "TNQXQuickConfigsIconView.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/AppKit/AnimationContext.h"
#include "platform/AppKit/Appearance.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/Transform3D.h"

#include "ModifierFlagMonitor.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupSymbolOptions.h"
#include "QXModelBase.h"
#include "QXPainter.h"
#include "TNAnimationStatus.h"

using platform::appkit::ImageView;
using platform::appkit::SymbolConfiguration;
using platform::appkit::SymbolImage;
using platform::foundation::Value;
using platform::graphics::Color;

namespace {

// Shows a configuration token as an icon and plays an animation when the token changes. Three
// stacked image views hold the sliders, the ring and a save symbol that starts out transparent. A
// new token reaches vlSetViewValue, which either turns the ring or, while the model reports
// saving, fades the save symbol in and out again. Colour flows from markup or palette through
// updateImages into a symbol cache shared by all icons, and layoutLayers centres whatever sizes
// come back. The builders at the end produce the markup that names this view and the keys it
// reads.
constexpr double kFadeSeconds = 0.18;
// The hold is counted from the start of the fade in, so at normal speed the save symbol is fully
// shown for about 1.2 - 0.18 = 1.02 seconds.
constexpr double kHoldSeconds = 1.2;

// Shift alone of Shift, Control, Option and Command, as the monitor last published.
double slowMotionFactor()
{
    // Masking with these four first means that other flags, such as Caps Lock, do not spoil the
    // match. With Shift alone the fade takes 0.72 seconds and the hold 4.8.
    constexpr uint64_t kFour = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
        | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;
    return (ModifierFlagMonitor::shared().modifiersPressed.get() & kFour) == ModifierFlagMonitor::kShiftKeyMask ? 4 : 1;
}

std::map<std::string, std::shared_ptr<const SymbolImage>>& symbolImageCache()
{
    // Allocated and never freed, so the map outlives the static destructors that run at exit.
    static auto& cache = *new std::map<std::string, std::shared_ptr<const SymbolImage>>;
    return cache;
}

std::shared_ptr<TNQXMirroredImageView> layerView()
{
    auto view = std::make_shared<TNQXMirroredImageView>(CGRectZero);
    // The image is drawn at its own size; layoutLayers makes the frame fit the image, not the
    // reverse.
    view->setImageScaling(ImageView::Scaling::None);
    return view;
}

// Stands in as the cache key for a colour that has no sRGB form. The table is indexed by the
// colour space's enum value, so its order must follow that enum.
std::string describe(const Color& color)
{
    static const char* const spaces[] = {"sRGB", "Display P3", "device RGB", "grey", "pattern"};
    char text[96];
    std::snprintf(text, sizeof text, "%s colour %g %g %g %g", spaces[int(color.space)], color.red, color.green, color.blue,
        color.alpha);
    return text;
}

} // namespace

// The mirrored image view.

TNQXMirroredImageView::TNQXMirroredImageView(CGRect frame) : ImageView(frame)
{
    updateMirror();
}

void TNQXMirroredImageView::viewFrameDidChange(CGRect oldFrame)
{
    ImageView::viewFrameDidChange(oldFrame);
    updateMirror();
}

void TNQXMirroredImageView::viewDidMoveToWindow()
{
    ImageView::viewDidMoveToWindow();
    updateMirror();
}

// Must run again whenever the width or the layer changes, because the mirror line is computed from
// both. Without a layer it does nothing, and the next frame or window change tries again.
void TNQXMirroredImageView::updateMirror()
{
    const auto& backing = layer();
    if (!backing)
        return;
    // The sublayer transform turns about the anchor point: mirror about the line `d` from it, the bounds' middle.
    const CGFloat d = (0.5 - backing->anchorPoint().x) * bounds().size.width;
    // With the anchor at 0 and a width of 20, d is 10 and x goes to x - 10, then 10 - x, then 20 -
    // x, so 3 lands on 17. With the anchor in the middle d is 0 and this is a plain flip.
    const CGAffineTransform mirror = CGAffineTransformConcat(
        CGAffineTransformConcat(CGAffineTransformMakeTranslation(-d, 0), CGAffineTransformMakeScale(-1, 1)),
        CGAffineTransformMakeTranslation(d, 0));
    backing->setSublayerTransform(CATransform3DMakeAffineTransform(mirror));
}

// The icon.

TNQXQuickConfigsIconView::TNQXQuickConfigsIconView(CGRect frame)
    : QXDrawView(frame), m_sliders(layerView()), m_ring(layerView()), m_save(layerView())
{
    // The order of adding is the stacking order: save at the bottom, then the sliders, then the
    // ring.
    addSubview(m_save);
    addSubview(m_sliders);
    addSubview(m_ring);
    // The symbol images can be larger than the icon's own bounds, and clipping would cut their
    // edges.
    setClipsToBounds(false);
    m_save->setAlphaValue(0);
    updateImages();
}

std::optional<Value> TNQXQuickConfigsIconView::vlViewValue() const
{
    if (!m_token)
        return std::nullopt;
    return Value(*m_token);
}

// Returns whether the stored token changed. Starting empty, 3 is stored silently, a second 3
// returns false, and 4 animates. A value that is no number then clears the token, which counts as
// a change too, and the next number is again a silent first one.
bool TNQXQuickConfigsIconView::vlSetViewValue(const std::optional<Value>& value)
{
    std::optional<double> number;
    if (value && value->isNumber())
        number = value->doubleValue();
    if (!m_token) {
        if (!number)
            return false;
        m_token = number;   // The first value: nothing to show a change from.
        return true;
    }
    if (number && *number == *m_token)
        return false;
    m_token = number;
    // The token is already stored at this point, so a change that arrives while the gate is closed
    // is not replayed when it opens.
    if (!TNAnimationStatus::gateIsOpen())
        return true;
    if (isSaving())
        flashSave();
    else
        m_ring->addSymbolEffect({ImageView::SymbolEffect::Rotate, true, true, true});
    return true;
}

std::vector<std::string> TNQXQuickConfigsIconView::vlUpdateCustomStyles() const
{
    // The hook is const but the images are not, hence the cast. It is cheap to call often, as
    // updateImages returns at once for an unchanged colour.
    const_cast<TNQXQuickConfigsIconView&>(*this).updateImages();
    return {};
}

void TNQXQuickConfigsIconView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    layoutLayers();
}

void TNQXQuickConfigsIconView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    updateImages();
}

void TNQXQuickConfigsIconView::viewDidChangeEffectiveAppearance()
{
    QXDrawView::viewDidChangeEffectiveAppearance();
    updateImages();
}

Color paletteColor(const std::string& name, bool dark)
{
    // The argument asks for the light variant, so the dark flag is negated. The hex value packs
    // red, green and blue from the high byte down: 0x3366CC gives 51, 102 and 204, or 0.2, 0.4 and
    // 0.8. Alpha is a percentage.
    const auto components = QXMarkupColor::catalog(name).resolvedComponents(!dark);
    return Color::displayP3(((components.hex >> 16) & 0xFF) / 255.0, ((components.hex >> 8) & 0xFF) / 255.0,
        (components.hex & 0xFF) / 255.0, components.alpha / 100);
}

// A colour in the markup wins; the palette's status item colour, in its light or dark form, serves
// when the element, its info or the key is missing.
Color TNQXQuickConfigsIconView::iconColor() const
{
    const QXElement* element = vlHelperMaybe(const_cast<TNQXQuickConfigsIconView&>(*this));
    if (element && element->info())
        if (auto colour = element->info()->colorForKey("qxQuickConfigIconColor", vlParentStyles()))
            return QXPainter::color(*colour);
    return paletteColor("statusItem", effectiveAppearance()->isDark());
}

void TNQXQuickConfigsIconView::updateImages()
{
    const Color colour = iconColor();
    // m_imageColor is empty before the first run, so that run always builds the images.
    // Appearance, window and style callbacks all end here, and most work is saved when the colour
    // comes out the same.
    if (m_imageColor && *m_imageColor == colour)
        return;
    m_imageColor = colour;
    using platform::graphics::kFontWeightHeavy;
    using platform::graphics::kFontWeightLight;
    using platform::graphics::kFontWeightRegular;
    const Color clear = Color::clear();
    // Sliders and ring are the same symbol with different palette entries cleared. Splitting it
    // over two views lets the ring turn while the sliders stand still.
    m_sliders->setImage(cachedSymbolImage(kSymbolName, "sliders", {17, kFontWeightHeavy, {colour, clear, clear}}, colour));
    m_ring->setImage(cachedSymbolImage(kSymbolName, "ring", {16, kFontWeightLight, {clear, colour, clear}}, colour));
    m_save->setImage(cachedSymbolImage(kSaveSymbolName, "save", {14, kFontWeightRegular, {colour}}, colour));
    // The new images may differ in size from the old ones, so the frames must be computed again.
    layoutLayers();
}

void TNQXQuickConfigsIconView::layoutLayers()
{
    const CGRect area = bounds();
    for (const auto& view : {m_save, m_sliders, m_ring}) {
        const CGSize size = view->image() ? view->image()->size() : area.size;
        // Origins are floored to whole points. An image of 18 by 17 in bounds of 15 by 20 gets x =
        // floor(7.5 - 9) = -2 and y = floor(10 - 8.5) = 1, which hangs over the left edge.
        view->setFrame(CGRectMake(std::floor(CGRectGetMidX(area) - size.width / 2), std::floor(CGRectGetMidY(area) - size.height / 2),
            size.width, size.height));
    }
}

// Reads the model at the moment of asking, through the key path named in the markup. A missing
// element, info, model or key, or a value that is not a boolean, counts as not saving.
bool TNQXQuickConfigsIconView::isSaving() const
{
    const QXElement* element = vlHelperMaybe(const_cast<TNQXQuickConfigsIconView&>(*this));
    if (!element || !element->info() || !element->model())
        return false;
    const auto* key = element->info()->objectForKey("qxQuickConfigSavingKey");
    if (!key || !key->isString())
        return false;
    const auto saving = QXValueForKeyPath(*element->model(), *key->string());
    return saving && saving->boolean().value_or(false);
}

void TNQXQuickConfigsIconView::flashSave()
{
    // Each flash takes a new number, and the delayed block hides the symbol only if its number is
    // still the latest. With flashes at 0 and 1.0 seconds, the block due at 1.2 does nothing and
    // the one due at 2.2 fades out.
    const uint64_t generation = ++m_saveGeneration;
    showSave(true);
    m_save->addSymbolEffect({ImageView::SymbolEffect::Bounce, false, true, true});
    const auto hold = std::chrono::duration<double>(kHoldSeconds * slowMotionFactor());
    // The pending block holds the icon weakly, so it does not keep a discarded view alive for the
    // length of the hold.
    std::weak_ptr<TNQXQuickConfigsIconView> weak = std::static_pointer_cast<TNQXQuickConfigsIconView>(shared_from_this());
    platform::dispatch::Queue::main()->after(std::chrono::duration_cast<platform::dispatch::Duration>(hold), [weak, generation] {
        auto icon = weak.lock();
        if (icon && icon->m_saveGeneration == generation)
            icon->showSave(false);
    });
}

void TNQXQuickConfigsIconView::showSave(bool show)
{
    using platform::appkit::AnimationContext;
    // All three alphas change in one group, so the save symbol and the sliders with their ring
    // cross-fade over the same time.
    AnimationContext::runAnimationGroup([&](AnimationContext& context) {
        context.setDuration(kFadeSeconds * slowMotionFactor());
        context.setTimingFunction(platform::quartz::TimingFunction::easeInEaseOut());
        AnimationContext::animator(*m_save).setAlphaValue(show ? 1 : 0);
        AnimationContext::animator(*m_sliders).setAlphaValue(show ? 0 : 1);
        AnimationContext::animator(*m_ring).setAlphaValue(show ? 0 : 1);
    });
}

std::string TNQXQuickConfigsIconView::colorCacheKey(const Color& color)
{
    // Converting first gives the same colour one key whatever space it was given in. Four decimals
    // merge near neighbours: 0.20001 and 0.20004 both become 0.2000.
    const auto extended = color.converted(platform::graphics::ColorSpace::SRGB);
    if (!extended)
        return describe(color);
    char key[96];
    std::snprintf(key, sizeof key, "%.4f,%.4f,%.4f,%.4f", extended->red, extended->green, extended->blue, extended->alpha);
    return key;
}

std::shared_ptr<const SymbolImage> TNQXQuickConfigsIconView::cachedSymbolImage(
    const std::string& name, const std::string& role, const SymbolConfiguration& configuration, const Color& color)
{
    // The role is needed because sliders and ring share name and colour. The configuration is not
    // part of the key, so a role must always go with the same size, weight and palette pattern;
    // otherwise the image made first is returned for both.
    const std::string key = name + "|" + role + "|" + colorCacheKey(color);
    auto& cache = symbolImageCache();
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    std::shared_ptr<const SymbolImage> image;
    if (auto symbol = SymbolImage::systemSymbol(name))
        image = symbol->withConfiguration(configuration);
    // The whole map is dropped instead of single entries. Images already handed out live on
    // through their shared pointers.
    if (cache.size() > kCacheBound)
        cache.clear();
    // A symbol that could not be made is not remembered, so the next call looks it up again.
    if (image)
        cache[key] = image;
    else
        cache.erase(key);
    return image;
}

size_t TNQXQuickConfigsIconView::symbolImageCacheSize()
{
    return symbolImageCache().size();
}

void TNQXQuickConfigsIconView::clearSymbolImageCacheForTesting()
{
    symbolImageCache().clear();
}

// The markup.

QXMarkupNode QXQuickConfigsIconMarkup::quickConfigsStaticIcon()
{
    using platform::graphics::kFontWeightHeavy;
    using platform::graphics::kFontWeightLight;
    auto layer = [](double size, double weight, std::vector<QXMarkupColor> colors) {
        // The weight is turned into the index of the nearest markup weight, since the markup takes
        // an index and not the raw font weight.
        return QXMarkupNode::symbol(TNQXQuickConfigsIconView::kSymbolName,
            {.symbolColors = true, .size = size, .weightIndex = double(QXMarkupFont::nearestWeight(weight)), .colors = std::move(colors)});
    };
    const auto status = QXMarkupColor::catalog("statusItem"), clear = QXMarkupColor::catalog("clearSymbol");
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] {
        return std::vector<QXMarkupNode>{
            layer(20, kFontWeightHeavy, {status, clear, clear}), layer(19, kFontWeightLight, {clear, status, clear})};
    });
}

QXMarkupNode QXQuickConfigsIconMarkup::quickConfigsIcon(
    const std::optional<std::string>& valueKey, const std::optional<std::string>& savingKey)
{
    // Without a value key there is no token to follow, so the still icon is returned and the
    // saving key is ignored. Both forms are 15 by 20, so switching between them does not move the
    // neighbours.
    if (!valueKey)
        return quickConfigsStaticIcon().size(15, 20);
    // Starts from the catalog colour's entries, lays the mix entries over them, and adds a key
    // window variant with a mix of 0 percent. iconColor reads the result back under
    // qxQuickConfigIconColor.
    MarkupDictionary colour = QXMarkupColor::catalog("statusItem").info();
    for (const auto& entry : QXMarkupColor::mix())
        colour.set(entry.key, entry.value);
    colour.set(Value("keyWindow"), Value(MarkupDictionary{{"qxMixPercent", markupInteger(0)}}));
    QXMarkupNode icon{QXMarkupNode::infoAttributes({}), {}, "quickConfigsIcon"};
    icon = icon.attribute("qxQuickConfigIconColor", Value(colour));
    if (savingKey)
        icon = icon.attribute("qxQuickConfigSavingKey", Value(*savingKey));
    // The class name here must match the one registered at the end of the file.
    icon.attributes.set(Value("nsClass"), Value(QXClass("TNQXQuickConfigsIconView")));
    return icon.valueKey(Value(*valueKey)).size(15, 20).attribute("axIsIgnored", true);
}

std::vector<QXMarkupNode> QXQuickConfigsIconMarkup::quickConfigsIconLabel(
    const std::string& text, const std::optional<std::string>& valueKey, const std::optional<std::string>& savingKey)
{
    auto label = QXMarkupLabel::textStyle(QXMarkupLabel::label(text), QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightRegular);
    // Returns two sibling nodes, icon first, and leaves their arrangement to the container the
    // caller puts them in.
    return {quickConfigsIcon(valueKey, savingKey), label.fitContent(true, true)};
}

void TNQXRegisterQuickConfigsIconView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXQuickConfigsIconView", [] { return std::make_shared<TNQXQuickConfigsIconView>(); });
    });
}
