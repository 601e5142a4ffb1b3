// QXDrawView: the runtime's drawing view: back, fore and extra painters around its own content, placed by the
// flex layout.
#pragma once

// Main queue only. Flipped: its subviews are placed from its top left, as
// the flex layout places them. Draws, in order: "qxBackPainter" over the
// bounds, the view's own content (drawContent), "qxForePainter", then
// "qxExtraPainter"; each painter gets its glide value when it has one
// (QXElement::glideValue), else the view's value, and knows the view's
// layout frame and insets (QXPainter::flex). Markup whose painters are bad
// is refused by vlSetInfo(), naming the key. To assistive technologies it
// says what it was told, else what its info gives ("axTitle", "axLabel",
// "axHelp", "axValue" and their bound twins), and none where neither says
// anything; it is an element when told so or when its info's "axIsIgnored"
// is NO.
//
//     auto view = vlObjectFromInfo<QXDrawView>(info, "QXDrawView").value();
//     auto bitmap = view->cacheDisplayInRect(view->bounds(), 2).value();

#include <functional>
#include <optional>
#include <string>

#include "QXView.h"

class QXPainter;

class QXDrawView : public QXView {
public:
    explicit QXDrawView(CGRect frame = CGRectZero);
    std::string className() const override { return "QXDrawView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    // The value the painter under `key` is drawn with.
    std::optional<Value> painterValue(const std::string& key) const;
    // Whether its info gives any of the three painters: one with none draws
    // nothing of its own and is only a box for its children.
    bool hasPainters() const;

    // A key the view does not take goes to the key bindings: an arrow key
    // sends its movement action ("moveDown:") to this view, else to the
    // first responder above it that answers it; other keys, and arrows that
    // none answers, go on to the next responder.
    void keyDown(const platform::appkit::Event& event) override;

    bool isAccessibilityElement() const override;
    std::optional<std::string> accessibilityTitle() const override;
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<std::string> accessibilityHelp() const override;
    std::optional<Value> accessibilityValue() const override;

protected:
    // The view's own content, between the back and fore painters; nothing here.
    virtual void drawContent() const { }
    // Draws the painter under `key` in `rect` (bounds coordinates, from the top left), if the view has one.
    void drawPainter(const std::string& key, CGRect rect) const;
    // The cached painter under `key`, or none.
    std::shared_ptr<QXPainter> painter(const std::string& key) const;
};

// The painting of a draw view, which the other drawing views of the runtime
// (QXButtonView) share. The cached painter of `view` under `key` (none when it
// has none), knowing the view's layout; the value it is drawn with: its glide
// value, else the view's value, else the display value.
std::shared_ptr<QXPainter> QXViewPainter(const QXView& view, const std::string& key);
std::optional<platform::foundation::Value> QXViewPainterValue(const QXView& view, const std::string& key);
// Sends the drawing to the "drawRect:" member of the view's class, unless it
// comes from there; false when it did not.
bool QXDrawThroughClassMember(const QXView& view, platform::graphics::DrawingContext& context, CGRect dirty);
// "qxBackPainter" over the bounds, `content`, "qxForePainter" and "qxExtraPainter", in `context`.
void QXDrawViewPainters(const QXView& view, platform::graphics::DrawingContext& context, const std::function<void()>& content);
