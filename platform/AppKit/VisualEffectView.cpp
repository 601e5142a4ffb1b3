// platform::appkit::VisualEffectView: the materials' colours, drawn as the layer's background.
#include "platform/AppKit/VisualEffectView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreImage/FilterContext.h"
#include "platform/QuartzCore/Layer.h"

namespace platform::appkit {
namespace {

using graphics::Color;

// The selection as rows show it while they are not the row acted on, or while their window is not active.
const DynamicColor& quietSelection()
{
    static const auto& color = *new DynamicColor(DynamicColor::Looks {Color::sRGB(0, 0, 0, 0.1), Color::sRGB(1, 1, 1, 0.15),
        Color::sRGB(0, 0, 0, 0.25), Color::sRGB(1, 1, 1, 0.3)});
    return color;
}

// The window materials' tint: white over light looks, near black over dark ones, denser for the thicker materials.
std::optional<Color> windowMaterialTint(VisualEffectMaterial material, bool dark, bool active)
{
    double alpha = 0;
    switch (material) {
    case VisualEffectMaterial::UnderWindowBackground:
        alpha = 0.2;
        break;
    case VisualEffectMaterial::ContentBackground:
        alpha = 0.4;
        break;
    case VisualEffectMaterial::WindowBackground:
        alpha = 0.55;
        break;
    case VisualEffectMaterial::HeaderView:
        alpha = 0.7;
        break;
    case VisualEffectMaterial::Sheet:
        alpha = 0.85;
        break;
    case VisualEffectMaterial::Sidebar:
        alpha = 0.65;
        break;
    case VisualEffectMaterial::Popover:
        alpha = 0.75;
        break;
    // Returned from here, so neither the light or dark choice nor the inactive step below applies;
    // its inactive alpha is given directly.
    case VisualEffectMaterial::HUDWindow:
        // Always a dark glass, whatever the look around it.
        return Color::sRGB(0.1, 0.1, 0.11, active ? 0.75 : 0.9);
    // Titlebar, Menu, FullScreenUI, ToolTip and UnderPageBackground end here without a colour.
    // Selection would too, but materialColor handles it before calling.
    default:
        return std::nullopt;
    }
    // An inactive material loses its vibrancy: less of what is behind shows through.
    if (!active)
        alpha = std::min(1.0, alpha + 0.15);
    // An inactive Sidebar goes from 0.65 to 0.8, and an inactive Sheet from 0.85 to the cap of
    // 1.0, which is opaque.
    return dark ? Color::sRGB(0.12, 0.12, 0.13, alpha) : Color::sRGB(0.97, 0.97, 0.98, alpha);
}

// Paints `view` and what lies above it in the tree, as drawing a tree does, until `stop` (left out with all after it).
void paintUntil(const View& view, const View& stop, const View& root, graphics::DrawingContext& context, bool& reached)
{
    // The flag is shared by the whole recursion: once `stop` is found, the remaining siblings at
    // each level return here unpainted.
    if (reached)
        return;
    // Tested before isHidden, so a hidden `stop` still ends the walk.
    if (&view == &stop) {
        reached = true;
        return;
    }
    if (view.isHidden())
        return;
    const CGRect rootBounds = root.bounds();
    const CGRect placed = view.convertRectToView(view.bounds(), &root);
    // The context runs down from the top, so an unflipped root needs its y turned over: in a root
    // 100 high, a view at y 10 and 20 high has its top at 100 - 10 - 20 = 70.
    const CGFloat top = root.isFlipped() ? placed.origin.y - rootBounds.origin.y
                                         : rootBounds.size.height - (placed.origin.y - rootBounds.origin.y) - placed.size.height;
    context.save();
    context.translate(placed.origin.x - rootBounds.origin.x, top);
    if (view.hasBackingLayer())
        view.layer()->render(context);
    else
        view.drawRect(context, CGRectMake(0, 0, placed.size.width, placed.size.height));
    // Restored before the subviews, because each of them works out its offset from the root and
    // must not inherit this one.
    context.restore();
    for (const auto& subview : view.subviews())
        paintUntil(*subview, stop, root, context, reached);
}

filters::FilterContext& backdropFilters()
{
    static auto* filters = new std::shared_ptr<filters::FilterContext>(filters::FilterContext::create());
    return **filters;
}

} // namespace

std::shared_ptr<VisualEffectView> VisualEffectView::create(CGRect frame)
{
    // Made in two steps, since the backing layer is adopted only once a shared pointer owns the
    // view.
    auto view = std::make_shared<VisualEffectView>(frame);
    view->adoptBackingLayer();
    return view;
}

VisualEffectView::VisualEffectView(CGRect frame) : View(frame)
{
    setWantsLayer(true);
    // Redrawn whenever marked: the material follows emphasis, state and the window's activity.
    setLayerContentsRedrawPolicy(1);
}

void VisualEffectView::setMaterial(VisualEffectMaterial material)
{
    // Setting the present value again returns early, so it costs no redraw. The other setters do
    // the same.
    if (material == m_material)
        return;
    m_material = material;
    changed();
}

void VisualEffectView::setState(VisualEffectState state)
{
    if (state == m_state)
        return;
    m_state = state;
    changed();
}

void VisualEffectView::setEmphasized(bool emphasized)
{
    if (emphasized == m_emphasized)
        return;
    m_emphasized = emphasized;
    changed();
}

void VisualEffectView::setBlendingMode(VisualEffectBlendingMode mode)
{
    if (mode == m_blendingMode)
        return;
    m_blendingMode = mode;
    changed();
}

void VisualEffectView::changed()
{
    // Nothing is computed here: the colour is worked out from the current state when updateLayer
    // runs.
    setNeedsDisplay(true);
}

bool VisualEffectView::isActive() const
{
    switch (m_state) {
    case VisualEffectState::Active:
        return true;
    case VisualEffectState::Inactive:
        return false;
    case VisualEffectState::FollowsWindowActiveState:
        break;
    }
    // A view outside a window counts as inactive.
    auto owner = window();
    return owner && owner->isKeyWindow();
}

std::optional<graphics::Color> VisualEffectView::materialColor() const
{
    // Emphasis matters to the selection alone; the window materials depend on look and activity. A
    // view without an appearance is taken as light.
    if (m_material != VisualEffectMaterial::Selection) {
        const auto appearance = effectiveAppearance();
        const bool dark = appearance && appearance->isDark();
        return windowMaterialTint(m_material, dark, isActive());
    }
    // The accent needs both conditions: an emphasised selection that follows a window which is not
    // key falls through to the quiet grey.
    if (m_emphasized && isActive())
        return SystemAccent::effectiveAccentColor();
    const auto appearance = effectiveAppearance();
    return appearance ? quietSelection().resolvedFor(*appearance) : quietSelection().resolved();
}

void VisualEffectView::viewDidChangeEffectiveAppearance()
{
    View::viewDidChangeEffectiveAppearance();
    changed();
}

void VisualEffectView::updateLayer()
{
    updateLayerHook()(*this);
}

runtime::HookSlot<void(VisualEffectView&)>& VisualEffectView::updateLayerHook()
{
    static auto* slot
        = new runtime::HookSlot<void(VisualEffectView&)>("updateLayer", [](VisualEffectView& view) { view.applyMaterial(); });
    return *slot;
}

void VisualEffectView::applyMaterial()
{
    const auto& backing = layer();
    if (!backing)
        return;
    const auto tint = materialColor();
    // A blur is tried only for a tinted window material blended within the window. If it cannot be
    // made, control falls through to the plain tint below.
    if (tint && m_material != VisualEffectMaterial::Selection && m_blendingMode == VisualEffectBlendingMode::WithinWindow) {
        if (auto backdrop = blurredBackdrop(*tint)) {
            // Pixels per point: 200 points drawn into 400 pixels give 2. This must be read before
            // the bitmap is moved into the layer.
            backing->setContentsScale(backdrop->width() / std::max<CGFloat>(1, bounds().size.width));
            backing->setContents(std::move(backdrop));
            // The tint is already painted into the bitmap, so a background colour would apply it
            // twice.
            backing->setBackgroundColor(std::nullopt);
            m_showsBackdrop = true;
            return;
        }
    }
    // Only contents of our own making are taken away.
    if (m_showsBackdrop) {
        backing->setContents(nullptr);
        m_showsBackdrop = false;
    }
    // With no tint this clears the background.
    backing->setBackgroundColor(tint);
}

std::shared_ptr<const graphics::Bitmap> VisualEffectView::blurredBackdrop(const graphics::Color& tint) const
{
    auto owner = window();
    const auto content = owner ? owner->contentView() : nullptr;
    const CGRect own = bounds();
    // Null sends applyMaterial to the tint alone: there is nothing to blur outside a window's
    // content, or for a view under one point in size.
    if (!content || own.size.width < 1 || own.size.height < 1 || !isDescendantOf(*content))
        return nullptr;
    const CGFloat scale = owner->backingScaleFactor();
    // Rounded up so that a part pixel is covered: 100.5 points at scale 2 make 201 pixels.
    const int width = int(std::ceil(own.size.width * scale)), height = int(std::ceil(own.size.height * scale));
    auto behind = graphics::Bitmap::create(width, height);
    if (!behind.ok())
        return nullptr;
    {
        graphics::CairoDrawingContext context(*behind, scale);
        const CGRect placed = convertRectToView(own, content.get());
        const CGRect rootBounds = content->bounds();
        const CGFloat top = content->isFlipped() ? placed.origin.y - rootBounds.origin.y
                                                 : rootBounds.size.height - (placed.origin.y - rootBounds.origin.y) - placed.size.height;
        // Shifts the content the other way, so this view's top left corner lands on the bitmap's
        // origin.
        context.translate(-(placed.origin.x - rootBounds.origin.x), -top);
        bool reached = false;
        // Stopping at this view keeps it, and what is drawn after it, out of its own backdrop.
        paintUntil(*content, *this, *content, context, reached);
    }
    auto image = behind->filterImage();
    if (!image.ok())
        return nullptr;
    // Clamping repeats the edge pixels outwards, so the blur does not fade at the borders; the
    // crop then brings the endless result back to the bitmap's size. Sigma is scaled from points
    // to pixels: 6 at scale 2 is 12.
    auto blurred = backdropFilters().gaussianBlur(image->clampedToExtent(), kWithinWindowBlurSigma * scale);
    if (!blurred.ok())
        return nullptr;
    auto cropped = blurred->croppedTo(image->extent());
    if (!cropped.ok())
        return nullptr;
    auto result = graphics::Bitmap::fromFilterImage(*cropped);
    if (!result.ok())
        return nullptr;
    {
        // This context is made without the window's scale, so the rectangle is given in the
        // bitmap's own width and height.
        graphics::CairoDrawingContext context(*result);
        context.setFillColor(tint);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, result->width(), result->height()));
        context.fillPath();
    }
    return std::make_shared<const graphics::Bitmap>(std::move(*result));
}

} // namespace platform::appkit
