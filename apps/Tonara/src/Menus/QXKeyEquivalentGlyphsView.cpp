// QXKeyEquivalentGlyphsView: the shortcut's glyphs, their colour from the markup, drawn centred.
#include "QXKeyEquivalentGlyphsView.h"

#include <cmath>
#include <mutex>

#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/CoreGraphics/GraphicsContext.h"

namespace {

// Resolves the dynamic label colour against the view's effective appearance, so the fallback
// follows the look the view is shown in. A view that answers no appearance gets the plain resolved
// colour.
platform::graphics::Color labelColor(const platform::appkit::View& view)
{
    const auto appearance = view.effectiveAppearance();
    const platform::appkit::DynamicColor label = platform::appkit::SystemColors::labelColor();
    return appearance ? label.resolvedFor(*appearance) : label.resolved();
}

} // namespace

// The colour set here knows no view yet; vlUpdateCustomStyles() replaces it at the first style
// update that finds a different one.
QXKeyEquivalentGlyphsView::QXKeyEquivalentGlyphsView()
    : m_color(platform::appkit::SystemColors::labelColor().resolved())
{
    setFlipped(true);
}

std::optional<QXView::Value> QXKeyEquivalentGlyphsView::vlViewValue() const
{
    std::string joined;
    // The space goes before each glyph but the first, so "⌥" and "K" give "⌥ K". No glyphs give an
    // empty string, not an absent value.
    for (size_t index = 0; index < m_components.size(); ++index)
        joined += (index ? " " : "") + m_components[index];
    return Value(joined);
}

bool QXKeyEquivalentGlyphsView::vlSetViewValue(const std::optional<Value>& value)
{
    const std::string* text = value ? value->string() : nullptr;
    // An absent value and one that holds no string both parse as empty text, which clears a
    // shortcut shown before.
    KeyEquivalentGlyphs glyphs = keyEquivalentComponentsFromText(text ? *text : std::string());
    if (glyphs == m_components)
        return false;
    m_components = std::move(glyphs);
    vlUpdateContentSize();
    setNeedsDisplay(true);
    return true;
}

CGSize QXKeyEquivalentGlyphsView::vlDesiredSize() const
{
    return CGSizeMake(keyEquivalentGlyphsWidth(m_components), 16);
}

// Used for its side effect: it picks the colour drawContent() will use and adds no styles of its
// own. The hook is const, hence the mutable m_color and the const_cast for the element lookup and
// the redisplay.
std::vector<std::string> QXKeyEquivalentGlyphsView::vlUpdateCustomStyles() const
{
    // Starts from the label colour at each update, so a markup colour that no longer applies does
    // not linger.
    platform::graphics::Color color = labelColor(*this);
    auto* self = const_cast<QXKeyEquivalentGlyphsView*>(this);
    if (QXElement* helper = vlHelperMaybe(*self); helper && helper->info()) {
        if (auto found = helper->info()->colorForKey("qxKeyEquivalentColor", vlParentStyles()))
            color = platform::graphics::Color::sRGB(found->red, found->green, found->blue, found->alpha);
    }
    if (!(color == m_color)) {
        m_color = color;
        self->setNeedsDisplay(true);
    }
    return {};
}

void QXKeyEquivalentGlyphsView::drawContent() const
{
    auto current = platform::graphics::GraphicsContext::current();
    auto* context = current ? current->drawingContext() : nullptr;
    if (!context)
        return;
    const CGFloat width = keyEquivalentGlyphsWidth(m_components);
    // Rounded to a whole point and never negative: 60 of glyphs in a width of 101 start at 21
    // (20.5 rounded), and in a width of 40 they start at 0 instead of -10.
    const CGFloat start = std::max(std::round((bounds().size.width - width) / 2), CGFloat(0));
    MenuKeyEquivalentView::drawKeyEquivalent(*context, m_components, m_color, true, bounds(), start);
}

void registerKeyEquivalentGlyphsView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXKeyEquivalentGlyphsView", [] { return std::make_shared<QXKeyEquivalentGlyphsView>(); });
    });
}
