// QXDrawView: painters checked when the info comes, then drawn in their order from the element's cache.
#include "QXDrawView.h"

#include "platform/AppKit/KeyBindings.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXPainter.h"

using platform::graphics::GraphicsContext;

namespace {
// Draws a view's painters around its own content and answers accessibility queries from the
// element's info. Drawing enters at drawRect(), which first offers the work to the class's
// "drawRect:" member and paints directly only when there is none or when that member itself called
// back. The painting functions take a plain QXView, so they reach painters and values through the
// view's element, not through members of this class. Accessibility answers follow one pattern:
// what the base view says wins, then the element is asked.
const char* const kPainterKeys[] = {"qxBackPainter", "qxForePainter", "qxExtraPainter"};
// The view whose class's "drawRect:" member runs now on this thread: the
// member reaches the painting below through drawRect(), which must not
// send the view back into its member.
thread_local const QXView* t_drawingThroughMember = nullptr;
}

QXDrawView::QXDrawView(CGRect frame)
    : QXView(frame)
{
    setFlipped(true);
}

bool QXDrawView::hasPainters() const
{
    // Tests only that a key is present, not that its painter can be made. Before any info has come
    // the answer is false.
    const auto& info = vlInfo();
    for (const char* key : kPainterKeys) {
        if (info && info->objectForKey(key))
            return true;
    }
    return false;
}

void QXDrawView::keyDown(const platform::appkit::Event& event)
{
    // weak_from_this().lock() gives null for a view that no shared_ptr owns, where
    // shared_from_this() would throw.
    if (!platform::appkit::interpretKeyEvent(weak_from_this().lock(), event))
        QXView::keyDown(event);
}

platform::Result<void> QXDrawView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXView::vlSetInfo(info);
    if (!taken)
        return taken;
    // Read once here so that bad markup is refused with its key; drawing then uses the cache.
    for (const char* key : kPainterKeys) {
        auto painter = QXPainter::painterForKey(*info, key);
        if (!painter) {
            auto error = painter.error();
            // The error then reads "qxForePainter: " and the painter's own message, so the caller
            // can tell which of the three entries was refused.
            error.message = std::string(key) + ": " + error.message;
            return error;
        }
    }
    return {};
}

std::shared_ptr<QXPainter> QXDrawView::painter(const std::string& key) const
{
    return QXViewPainter(*this, key);
}

std::optional<QXDrawView::Value> QXDrawView::painterValue(const std::string& key) const
{
    return QXViewPainterValue(*this, key);
}

void QXDrawView::drawPainter(const std::string& key, CGRect rect) const
{
    if (auto drawn = painter(key))
        drawn->drawInRect(rect, painterValue(key));
}

void QXDrawView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    // When the member calls drawRect() again for the same view, this returns false and control
    // falls through to the painters below.
    if (QXDrawThroughClassMember(*this, context, dirty))
        return;
    // drawContent() is protected and virtual, so the free function gets it as a callback; a
    // subclass's override still runs.
    QXDrawViewPainters(*this, context, [this] { drawContent(); });
}

std::shared_ptr<QXPainter> QXViewPainter(const QXView& view, const std::string& key)
{
    // The cache is the element's: reading it may make the painters for new styles.
    auto& mutableView = const_cast<QXView&>(view);
    // The map may be rebuilt by a later call when the styles change, so no reference into it is
    // kept; the returned shared_ptr keeps the painter alive by itself.
    const auto& painters = mutableView.vlHelper().cachedPainters();
    auto found = painters.find(key);
    if (found == painters.end())
        return nullptr;
    // Set at every fetch, because a cached painter outlives layout changes and would otherwise
    // draw with an old frame and insets.
    found->second->setFlex(mutableView.vlFlexLayout());
    return found->second;
}

std::optional<platform::foundation::Value> QXViewPainterValue(const QXView& view, const std::string& key)
{
    auto& element = const_cast<QXView&>(view).vlHelper();
    // A glide value hides the view's value for this one key only; the other painters of the view
    // go on showing the view's value.
    if (auto glide = element.glideValueForPainterKey(key))
        return platform::foundation::Value(*glide);
    if (auto shown = view.vlViewValue())
        return shown;
    return element.displayValue();
}

bool QXDrawThroughClassMember(const QXView& view, platform::graphics::DrawingContext& context, CGRect dirty)
{
    // Drawing goes through the class's "drawRect:" member, so that code that
    // wraps a class's member at run time reaches the views the platform draws.
    if (t_drawingThroughMember == &view)
        return false;
    // Looked up by name at each draw, so a member bound or replaced at run time is used from the
    // next draw on.
    auto cls = QXClass(view.className());
    auto member = cls ? platform::runtime::MemberTable::function<QXDrawRectMember>(*cls, "drawRect:") : nullptr;
    if (!member)
        return false;
    // Saved because a member may draw another view. If A's member draws B, the marker goes A, B,
    // then back to A; were it cleared instead, a later drawRect() call from A's member would enter
    // that member again.
    const QXView* outer = t_drawingThroughMember;
    t_drawingThroughMember = &view;
    member(view, context, dirty);
    t_drawingThroughMember = outer;
    return true;
}

void QXDrawViewPainters(const QXView& view, platform::graphics::DrawingContext& context, const std::function<void()>& content)
{
    // Neither drawInRect() nor the content callback takes a context, so this scope must stay open
    // until the last painter has drawn.
    GraphicsContext::Scope scope(GraphicsContext::borrowing(&context));
    // The whole bounds, with the origin put at zero, not just the dirty part: painters place
    // themselves relative to the full area.
    const CGRect area = CGRectMake(0, 0, view.bounds().size.width, view.bounds().size.height);
    auto draw = [&](const char* key) {
        if (auto drawn = QXViewPainter(view, key))
            drawn->drawInRect(area, QXViewPainterValue(view, key));
    };
    draw("qxBackPainter");
    if (content)
        content();
    draw("qxForePainter");
    draw("qxExtraPainter");
}

bool QXDrawView::isAccessibilityElement() const
{
    if (QXView::isAccessibilityElement())
        return true;
    const QXElement* element = vlHelperMaybe(const_cast<QXDrawView&>(*this));
    // The default of false keeps a view whose info lacks "axIsIgnored" out of the accessibility
    // tree.
    return element && element->info() && element->isAxElementWithDefault(false);
}

std::optional<std::string> QXDrawView::accessibilityTitle() const
{
    // Tests whether a title is present, not whether it has text: an empty title that was told
    // still wins over the info's. Label and help work the same way.
    if (auto told = QXView::accessibilityTitle())
        return told;
    const QXElement* element = vlHelperMaybe(const_cast<QXDrawView&>(*this));
    return element ? element->axTitle() : std::nullopt;
}

std::optional<std::string> QXDrawView::accessibilityLabel() const
{
    if (auto told = QXView::accessibilityLabel())
        return told;
    const QXElement* element = vlHelperMaybe(const_cast<QXDrawView&>(*this));
    return element ? element->axLabel() : std::nullopt;
}

std::optional<std::string> QXDrawView::accessibilityHelp() const
{
    if (auto told = QXView::accessibilityHelp())
        return told;
    const QXElement* element = vlHelperMaybe(const_cast<QXDrawView&>(*this));
    return element ? element->axHelp() : std::nullopt;
}

std::optional<QXDrawView::Value> QXDrawView::accessibilityValue() const
{
    if (auto told = QXView::accessibilityValue())
        return told;
    const QXElement* element = vlHelperMaybe(const_cast<QXDrawView&>(*this));
    return element ? element->axValue() : std::nullopt;
}
