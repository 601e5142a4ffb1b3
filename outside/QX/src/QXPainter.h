// QXPainter: a painter of markup: a rounded shape filled, framed and shadowed, its content, and child painters over it.
#pragma once

// Made from an info by the class it names (painterForKey, variants through
// styles), or directly. Draws into the thread's current graphics context
// (platform/CoreGraphics' GraphicsContext) and does nothing without one.
// drawInRect() draws, in order: the back colour over the whole rectangle,
// the intro painter, the rounded shape inside the insets
// (drawRoundRectInRect), the content for the value (drawContentWithValue,
// nothing here), then each child painter over it. The frame is stroked
// inside the shape. Colours come resolved for the appearance styles current
// when the info was read. A shadow's vertical offset is as markup stores it,
// upwards. Subclasses override the three drawing steps and copy(). The
// base's vlSetInfo() and drawInRect() go through slots ("vlSetInfo:",
// "drawInRect:withValue:") code may hook, which an override reaches by
// calling its base; values code keeps on a painter (associatedValue) go with
// its copies. Main thread.
//
//     auto painter = QXPainter::painterForKey(*info, "qxBackPainter", {"pressed"});
//     GraphicsContext::Scope scope(GraphicsContext::withBitmap(bitmap));
//     (*painter)->drawInRect(CGRectMake(0, 0, 80, 24), Value(0.5));

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXPainterLayout.h"

class QXPainter : public QXInfoReceiving {
public:
    using Value = platform::foundation::Value;

    QXPainter() = default;
    ~QXPainter() override = default;
    static std::shared_ptr<QXPainter> create() { return std::make_shared<QXPainter>(); }

    // The painter under `key`, of the class it names ("QXPainter" when none),
    // with `styles` applied; none when the key holds no painter, an error for
    // bad markup or a class that is no painter.
    [[nodiscard]] static platform::Result<std::shared_ptr<QXPainter>> painterForKey(
        const QXInfo& info, std::string_view key, const QXInfo::Styles& styles = {});
    // The painter the info itself describes, of the class it names.
    [[nodiscard]] static platform::Result<std::shared_ptr<QXPainter>> painterWithInfo(const std::shared_ptr<QXInfo>& info);

    // Reads the painter keys; child and intro painters are made of their own classes.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // A copy of its own class, child and intro painters copied too; the layout is shared.
    virtual std::shared_ptr<QXPainter> copy() const;

    std::optional<QXColor> fillColor;
    std::optional<QXColor> frameColor;
    std::optional<QXColor> backColor;
    double strokeWidth = 0;
    // Top left, top right, bottom right, bottom left.
    std::array<double, 4> radii{0, 0, 0, 0};
    std::vector<double> dash;
    bool loop = false;
    double glideTime = 0;
    QXEdgeInsets insets;
    std::shared_ptr<QXPainter> introPainter;
    std::vector<std::shared_ptr<QXPainter>> childPainters;
    std::optional<QXShadow> shadow;
    std::optional<QXShadow> innerShadow;   // "qxInnerShadow"
    std::shared_ptr<QXInfo> info;

    std::shared_ptr<QXPainterLayout> flex() const { return m_flex.lock(); }
    void setFlex(const std::shared_ptr<QXPainterLayout>& layout) { m_flex = layout; }

    // "_radii" gives the four radii, unless switched off (for code that must do without it).
    std::optional<std::array<double, 4>> fieldNamed(std::string_view name) const;
    static void setFieldMissing(std::string_view name, bool missing);

    // The shape of `rect` with the painter's radii.
    platform::graphics::Path roundedPathForRect(CGRect rect) const;
    // The rectangle drawInRect() was given, less the insets, while it draws.
    CGRect contentRect() const { return m_contentRect; }

    // A subclass may route it through a slot code can hook (QXSystemSymbolPainter's).
    virtual void drawInRect(CGRect rect, const std::optional<Value>& value);
    using SetInfoSlot = platform::runtime::HookSlot<platform::Result<void>(QXPainter&, const std::shared_ptr<QXInfo>&)>;
    using DrawSlot = platform::runtime::HookSlot<void(QXPainter&, CGRect, const std::optional<Value>&)>;
    // The base's members, as a runtime would let code exchange them.
    static SetInfoSlot& setInfoSlot();
    static DrawSlot& drawInRectSlot();

    // A value kept under `key`'s identity (null removes it); none when nothing is.
    void setAssociatedValue(const void* key, std::shared_ptr<const void> value);
    std::shared_ptr<const void> associatedValue(const void* key) const;

    // Fill (with the shadow), frame and inner shadow of the rounded shape.
    virtual void drawRoundRectInRect(CGRect rect);
    virtual void drawContentWithValue(const std::optional<Value>& value);

    static platform::graphics::Color color(const QXColor& color);
    // Offsets turned to the context's downward y.
    static platform::graphics::Shadow contextShadow(const QXShadow& shadow);
    // The current graphics context's, or none.
    static platform::graphics::DrawingContext* currentContext();

protected:
    // A copy of the painter's own class, its child and intro painters copied too.
    template<class T>
    static std::shared_ptr<QXPainter> copyOf(const T& painter)
    {
        auto copied = std::make_shared<T>(painter);
        copied->copyChildPainters();
        return copied;
    }

private:
    void copyChildPainters();
    platform::Result<void> readInfo(const std::shared_ptr<QXInfo>& info);
    void drawLayers(CGRect rect, const std::optional<Value>& value);

    std::weak_ptr<QXPainterLayout> m_flex;
    CGRect m_contentRect = CGRectZero;
    std::map<const void*, std::shared_ptr<const void>> m_associated;
};

// The runtime's painter classes bound to their makers; QXPainter::painterForKey does it first.
void QXRegisterPainterClasses();
