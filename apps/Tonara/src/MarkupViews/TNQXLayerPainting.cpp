// TNQXLayerPainting: the reduction rule, the layer update with its bitmap, the redraw policy and the installation.
#include "TNQXLayerPainting.h"

#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <typeinfo>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/ObjectRuntime/ObjectAssociations.h"
#include "platform/QuartzCore/Layer.h"

#include "QXButtonView.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXPainter.h"
#include "TNQXContainerView.h"
#include "TNQXDriverKeys.h"

using platform::appkit::View;
using platform::quartz::Layer;
using platform::runtime::ClassRegistry;
using platform::runtime::Implementation;
using platform::runtime::ImplementationPtr;
using platform::runtime::MemberTable;
using platform::runtime::ObjectAssociations;

namespace {

// Only the addresses of these two markers matter: they are the association keys, so they must
// remain separate objects.
const char kAppliedStyleMarker = 0;    // On a layer: a reduced style was applied to it.
const char kLoweredPolicyMarker = 0;   // On a view: its redraw policy was lowered here.

// Null both for an unknown class and for one without the member; callers must test it before
// comparing.
ImplementationPtr drawRectOf(std::string_view className)
{
    auto cls = QXClass(className);
    return cls ? MemberTable::implementation(*cls, "drawRect:") : nullptr;
}

// The drawRect: implementations of the runtime's plain drawing views, as they were first asked for.
const std::set<ImplementationPtr>& plainDrawRectImplementations()
{
    static const auto& plain = *new const std::set<ImplementationPtr>([] {
        std::set<ImplementationPtr> implementations;
        for (const char* name : {"QXDrawView", "QXLabelView"}) {
            if (auto implementation = drawRectOf(name))
                implementations.insert(implementation);
        }
        return implementations;
    }());
    return plain;
}

// A subclass that inherits drawRect: matches. One with its own does not, since its painters no
// longer tell all that it draws.
bool drawsAsPlainView(const View& view)
{
    auto implementation = drawRectOf(view.className());
    return implementation && plainDrawRectImplementations().count(implementation);
}

// Null means that the view has no element, which callers keep apart from an empty map. The map
// stays the helper's.
const std::map<std::string, std::shared_ptr<QXPainter>>* paintersOf(View& view)
{
    auto* helper = vlHelperMaybe(view);
    return helper ? &helper->cachedPainters() : nullptr;
}

// Dynamic colours resolve for the view's own look while `work` runs.
void inAppearanceOf(const View& view, const std::function<void()>& work)
{
    if (auto appearance = view.effectiveAppearance())
        appearance->performAsCurrentDrawingAppearance(work);
    else
        work();
}

bool isExactlyQXPainter(const QXPainter& painter)
{
    // An exact type test: a subclass may override the drawing, and its fields would then not
    // describe the whole result.
    return typeid(painter) == typeid(QXPainter);
}

std::shared_ptr<const void> layerIdentity(Layer& layer)
{
    return layer.shared_from_this();
}

bool layerIsStyled(Layer& layer)
{
    return ObjectAssociations::get(layerIdentity(layer), &kAppliedStyleMarker) != nullptr;
}

bool viewPolicyIsLowered(View& view)
{
    return view.associatedObject(&kLoweredPolicyMarker) != nullptr;
}

void renderBitmap(View& view, Layer& layer)
{
    const auto window = view.window();
    // A view outside a window has no backing scale, so the layer's present scale is used.
    const CGFloat scale = window ? window->backingScaleFactor() : layer.contentsScale();
    const CGSize size = view.bounds().size;
    // Rounded up so that a partly covered last pixel is kept: 33.3 points at scale 2 make 67
    // pixels, not 66.
    const double wide = std::ceil(size.width * scale), high = std::ceil(size.height * scale);
    // These tests must precede the conversion to int below, which has no defined result for
    // infinite, undefined or far too large values.
    if (!(wide > 0) || !(high > 0) || !std::isfinite(wide) || !std::isfinite(high)
        || wide > platform::graphics::Bitmap::kMaxSide || high > platform::graphics::Bitmap::kMaxSide) {
        // An old picture would otherwise stay on the layer, stretched to the new size.
        layer.setContents(nullptr);
        return;
    }
    auto bitmap = platform::graphics::Bitmap::create(int(wide), int(high));
    if (!bitmap.ok()) {
        layer.setContents(nullptr);
        return;
    }
    {
        // Views draw from their top left, y downwards, whatever their flipping,
        // so a flipped view's picture comes out upright without a turn here.
        platform::graphics::CairoDrawingContext context(*bitmap, scale);
        // Makes the bitmap current for code that asks for the current context while drawing. The
        // enclosing block ends both before the bitmap is moved away.
        platform::graphics::GraphicsContext::Scope current(platform::graphics::GraphicsContext::borrowing(&context));
        context.save();
        inAppearanceOf(view, [&] { view.drawRect(context, CGRectMake(0, 0, size.width, size.height)); });
        context.restore();
    }
    // Set together with the contents: the same pixels under another scale would stand for a
    // different size in points.
    layer.setContentsScale(scale);
    layer.setContents(platform::graphics::Bitmap::freeze(std::move(*bitmap)));
}

} // namespace

// Answers a style only if a layer's background, border and single corner radius can show all that
// the view draws. Any other feature gives none, and updateLayerFromPainters then renders a bitmap.
std::optional<ReducedLayerStyle> reducedLayerStyle(View& view, bool skipClassTest)
{
    // Container views pass by type alone; other views must be drawing views that still use a plain
    // drawRect:.
    if (!skipClassTest && !dynamic_cast<TNQXContainerView*>(&view)) {
        if (!dynamic_cast<QXDrawView*>(&view) || !drawsAsPlainView(view))
            return std::nullopt;
    }
    const auto* painters = paintersOf(view);
    // A fore or extra painter rules the style out by its mere presence, since a layer's background
    // and border cannot show what it draws.
    if (!painters || painters->empty() || painters->count("qxForePainter") || painters->count("qxExtraPainter"))
        return std::nullopt;
    auto found = painters->find("qxBackPainter");
    if (found == painters->end() || !found->second)
        return std::nullopt;
    const QXPainter& back = *found->second;
    if (!isExactlyQXPainter(back))
        return std::nullopt;
    if (!back.childPainters.empty() || back.introPainter || back.shadow || back.innerShadow || back.backColor)
        return std::nullopt;
    // An empty or all-zero dash counts as a solid stroke. A dash of 4 and 2 sums to 6 and needs
    // the bitmap, as a layer border has no dashes.
    const double dashLength = std::accumulate(back.dash.begin(), back.dash.end(), 0.0);
    // A glide time that is not a number is not 0 either.
    if (!(dashLength == 0) || back.loop || !(back.glideTime == 0))
        return std::nullopt;
    if (!(back.insets == QXEdgeInsets{}))
        return std::nullopt;
    const auto radii = back.fieldNamed("_radii");
    // All four corners must agree because the style carries one radius: 8, 8, 8, 8 passes, 8, 8,
    // 0, 0 does not.
    if (!radii || !((*radii)[0] == (*radii)[1] && (*radii)[1] == (*radii)[2] && (*radii)[2] == (*radii)[3]))
        return std::nullopt;
    // An attached rotation or scale driver keeps the view on the bitmap path, however plain its
    // painter is.
    if (view.associatedObject(QXRotationDriverAssociationKey()) || view.associatedObject(QXScaleDriverAssociationKey()))
        return std::nullopt;

    ReducedLayerStyle style;
    style.cornerRadius = (*radii)[0];
    // A fully transparent fill is treated as none, so it does not cause rounding when the style is
    // applied.
    if (back.fillColor && back.fillColor->alpha != 0)
        style.fillColor = back.fillColor;
    // Border colour and width are taken together or not at all; a visible colour with no stroke
    // width draws nothing.
    if (back.frameColor && back.frameColor->alpha != 0 && back.strokeWidth > 0) {
        style.borderColor = back.frameColor;
        style.borderWidth = back.strokeWidth;
    }
    return style;
}

void applyReducedLayerStyle(const ReducedLayerStyle& style, View& view, Layer& layer)
{
    std::optional<platform::graphics::Color> fill, border;
    // The colours are resolved inside the view's appearance, because the layer stores the resolved
    // values and will not follow a later change of look by itself.
    inAppearanceOf(view, [&] {
        if (style.fillColor)
            fill = QXPainter::color(*style.fillColor);
        if (style.borderColor)
            border = QXPainter::color(*style.borderColor);
    });
    // A bitmap left from an earlier update would cover the background colour.
    layer.setContents(nullptr);
    layer.setBackgroundColor(fill);
    const CGSize size = view.bounds().size;
    // Limited to half the shorter side: a radius of 16 on 40 × 20 becomes 10. With neither fill
    // nor border there is nothing to round, and the radius is 0.
    layer.setCornerRadius(fill || border ? std::min(style.cornerRadius, 0.5 * std::min(size.width, size.height)) : 0);
    layer.setCornerCurve(platform::graphics::CornerStyle::Continuous);
    layer.setBorderWidth(style.borderWidth);
    layer.setBorderColor(border);
    // Records that these layer values came from here, which is what lets clearReducedLayerStyle
    // undo them.
    ObjectAssociations::set(layerIdentity(layer), &kAppliedStyleMarker, std::make_shared<bool>(true));
}

void clearReducedLayerStyle(Layer& layer)
{
    // A layer without the marker is left alone, so a background or border set by other code
    // survives.
    if (!layerIsStyled(layer))
        return;
    ObjectAssociations::set(layerIdentity(layer), &kAppliedStyleMarker, nullptr);
    layer.setBackgroundColor(std::nullopt);
    layer.setCornerRadius(0);
    layer.setBorderWidth(0);
    layer.setBorderColor(std::nullopt);
}

// Moves a view between two policies, with the marker as memory. Lowering happens once and only
// from during-resize; raising happens only for a view lowered here, so repeated calls change
// nothing.
void setResizeRedraw(bool needed, View& view)
{
    if (viewPolicyIsLowered(view)) {
        if (needed) {
            // The marker goes together with the policy; left behind, it would make a later call
            // take the view for lowered.
            view.setAssociatedObject(&kLoweredPolicyMarker, nullptr);
            view.setLayerContentsRedrawPolicy(kLayerRedrawDuringViewResize);
        }
        return;
    }
    // Only a policy at during-resize is ours to lower: one the view chose stays.
    if (!needed && view.layerContentsRedrawPolicy() == kLayerRedrawDuringViewResize) {
        view.setAssociatedObject(&kLoweredPolicyMarker, std::make_shared<bool>(true));
        view.setLayerContentsRedrawPolicy(kLayerRedrawOnSetNeedsDisplay);
    }
}

void updateLayerFromPainters(View& view)
{
    auto layer = view.layer();
    if (!layer)
        return;
    // Tested before the style, so that an empty view costs neither a style nor a bitmap and need
    // not be redrawn while it is resized.
    if (viewDrawsNothing(view)) {
        clearReducedLayerStyle(*layer);
        layer->setContents(nullptr);
        setResizeRedraw(false, view);
        return;
    }
    if (auto style = reducedLayerStyle(view, false)) {
        applyReducedLayerStyle(*style, view, *layer);
        // The requested radius: clamped or not, a rounded background follows the size.
        setResizeRedraw(style->cornerRadius > 0, view);
        return;
    }
    // A bitmap must be drawn again at each new size, so a policy lowered by an earlier update is
    // raised before rendering.
    if (viewPolicyIsLowered(view)) {
        view.setAssociatedObject(&kLoweredPolicyMarker, nullptr);
        view.setLayerContentsRedrawPolicy(kLayerRedrawDuringViewResize);
    }
    // Otherwise the background and border of an earlier style would show behind and around the new
    // picture.
    clearReducedLayerStyle(*layer);
    renderBitmap(view, *layer);
}

// True only for plain drawing views without any of the three painters. A view that draws by other
// means answers false, which means unknown rather than visible.
bool viewDrawsNothing(View& view)
{
    if (!dynamic_cast<QXDrawView*>(&view) || !drawsAsPlainView(view))
        return false;
    const auto* painters = paintersOf(view);
    if (!painters)
        return true;
    for (const char* key : {"qxBackPainter", "qxForePainter", "qxExtraPainter"}) {
        if (painters->count(key))
            return false;
    }
    return true;
}

bool buttonDrawsNothing(View& view)
{
    if (!dynamic_cast<QXButtonView*>(&view))
        return false;
    // Both sides are compared as implementations, so a subclass with its own drawRect: is never
    // judged empty by its painters.
    auto own = drawRectOf("QXButtonView");
    if (!own || drawRectOf(view.className()) != own)
        return false;
    const auto* painters = paintersOf(view);
    if (!painters)
        return true;
    for (const auto& [key, painter] : *painters) {
        // An empty entry paints nothing and does not count against the button.
        if (!painter)
            continue;
        // Unlike viewDrawsNothing, painters may be present here, as long as each is a plain one
        // with no colour, shadow, child or intro painter to show.
        if (!isExactlyQXPainter(*painter) || painter->introPainter || !painter->childPainters.empty() || painter->fillColor
            || painter->frameColor || painter->backColor || painter->shadow || painter->innerShadow)
            return false;
    }
    return true;
}

std::vector<std::string> installLayerUpdateMethods(const std::vector<std::string>& classNames)
{
    QXDeclareClasses();
    auto view = ClassRegistry::lookUpClass("NSView");
    // The platform view's own two members serve as the reference; without both there is nothing to
    // compare with, and no class is changed.
    auto wants = view ? MemberTable::ownImplementation(*view, "wantsUpdateLayer") : nullptr;
    auto update = view ? MemberTable::ownImplementation(*view, "updateLayer") : nullptr;
    if (!wants || !update)
        return {};
    static auto& examined = *new std::set<const platform::runtime::RuntimeClass*>;   // Classes live for the process.
    std::vector<std::string> added;
    for (const auto& name : classNames) {
        // A class of a later part of the interface that is not declared yet is passed over, as a missing one.
        auto cls = ClassRegistry::lookUpClass(name);
        // An undeclared class is not recorded, so a later call can still take it. A declared one
        // is recorded before the next test and examined only once.
        if (!cls || !examined.insert(cls.get()).second)
            continue;
        // A class whose members differ from the platform view's already has its own or inherits
        // some, perhaps from a class handled earlier in the list, and is left as it is.
        if (MemberTable::implementation(*cls, "wantsUpdateLayer") != wants || MemberTable::implementation(*cls, "updateLayer") != update)
            continue;
        // Both members are needed: without a yes here the platform would go on calling drawRect:
        // instead of updateLayer. The type encoding is taken over from the member being
        // overridden.
        MemberTable::add(*cls, "wantsUpdateLayer", Implementation::make<QXWantsUpdateLayerMember>([](const View&) { return true; }, wants->typeEncoding()));
        MemberTable::add(*cls, "updateLayer", Implementation::make<QXUpdateLayerMember>([](View& of) { updateLayerFromPainters(of); }, update->typeEncoding()));
        added.push_back(name);
    }
    return added;
}

std::vector<std::string> installPlainViewLayerUpdates()
{
    // Later calls return an empty list, not the names added by the first one.
    static bool installed = false;
    if (installed)
        return {};
    installed = true;
    auto added = installLayerUpdateMethods({"TNQXLabelView", "TNQXFlexSpacerView", "TNQXDeviceNameLabelView",
        "TNQXCountingLabelView", "TNQXDisabledOpacityView", "QXMarkupAccessibilityHostView", "TNQXWidthProgressContentView",
        "TNQXCompactExpandingSlotView", "TNQXSwitchView", "TNQXSlider", "QXListAccessibilityRowView",
        "TNQXEffectRowDynamicView", "TNQXSourceHeaderLayoutView", "TNQXColumnTitlesLayoutView",
        "TNQXSectionStackLayoutView", "TNQXHiddenSourceTabsLayoutView", "QXMarkupPopoverAnchorView",
        "QXMarkupDisclosureView", "TNQXBoostChevronsView", "TNQXBoostChevronView", "MarkupFlexHostView"});
    auto list = installLayerUpdateMethods({"TNQXListView"});
    added.insert(added.end(), list.begin(), list.end());
    return added;
}
