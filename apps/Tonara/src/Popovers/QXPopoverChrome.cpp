// QXPopoverChrome: the shape-layer hosts, the chrome and window infos, and the controller's nesting of the body.
#include "QXPopoverChrome.h"

#include <mutex>

#include "platform/Foundation/Array.h"

#include "QXClasses.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"

using platform::foundation::Array;
using platform::foundation::Value;
using platform::runtime::ClassRegistry;

namespace {

// A child list entry named `name`, unless it has a name of its own.
Value named(MarkupDictionary info, const char* name)
{
    if (!info.contains("qxViewName"))
        info.set(Value("qxViewName"), Value(name));
    return Value(std::move(info));
}

bool hasMaterial(const QXPopoverStyle& style)
{
    // An empty material name counts as none, so the popover then falls back to its background
    // fill.
    return style.material && !style.material->empty();
}

} // namespace

void QXDeclarePopoverChromeClasses()
{
    static std::once_flag declared;
    std::call_once(declared, [] {
        // Runs first, ahead of the classes below that name QXView and QXDrawView as their
        // superclasses.
        QXDeclareClasses();
        ClassRegistry::declareClass("QXLayerHostingView", "QXView");
        ClassRegistry::declareClass("QXShapeLayer", "NSObject");
        ClassRegistry::declareClass("TNQXMaterialContainerView", "QXDrawView");
    });
}

const std::vector<std::string>& popoverChromeScaleKeys()
{
    // The list is allocated once and deliberately not destroyed, so the reference stays good even
    // while other statics are torn down at exit.
    static const auto& keys = *new const std::vector<std::string> {"qxScale", "qxScaleOff", "qxScaleValueDriven",
        "qxScaleAnimateInitial", "qxScaleDuration", "qxScaleOffDuration", "qxScaleOffResponse", "qxScaleOffDamping",
        "qxAnimationResponse", "qxAnimationDamping", "qxValueKey", "qxWantsLayer", "qxClipsToBounds"};
    return keys;
}

MarkupDictionary popoverShapeLayerInfo(const std::optional<QXMarkupColor>& fill, const std::optional<QXMarkupColor>& stroke,
    double zPosition, double strokeWidth)
{
    // The class names looked up below must be declared by then, and this may be the first call to
    // need them.
    QXDeclarePopoverChromeClasses();
    MarkupDictionary painter {{"nsClass", Value(QXClass("QXPainter"))}};
    // Without a stroke the given width is ignored and 0 is written, so a fill-only shape draws no
    // outline.
    painter.set(Value("qxStrokeWidth"), stroke ? markupCGFloat(strokeWidth) : markupInteger(0));
    // A missing fill is written out as the clear colour, while a missing stroke leaves its colour
    // key out altogether.
    painter.set(Value("qxFillColor"), Value(fill ? fill->info() : QXMarkupPainter::clearColor().info()));
    if (stroke)
        painter.set(Value("qxFrameColor"), Value(stroke->info()));
    const MarkupDictionary compiled = QXMarkupPainter(std::move(painter)).info();
    // The two layout strings pin the view to all four edges of its superview with no inset, so the
    // shape follows the popover's size.
    return MarkupDictionary {
        {"nsClass", Value(QXClass("QXLayerHostingView"))},
        {"qxIsFlipped", Value(false)},
        {"qxLayout", Value(Array {Value("H:|-0-[self]-0-|"), Value("V:|-0-[self]-0-|")})},
        {"qxRootLayer", Value(MarkupDictionary {{"nsClass", Value(QXClass("QXShapeLayer"))},
                            {"qxLayerZPosition", markupCGFloat(zPosition)}, {"qxPainter", Value(compiled)}})},
    };
}

MarkupDictionary popoverWindowInfo(MarkupDictionary content, const QXPopoverStyle& style,
    const std::shared_ptr<platform::runtime::RuntimeClass>& windowClass, const std::string& payloadClassName,
    bool resizableHeight)
{
    QXDeclarePopoverChromeClasses();
    const bool material = hasMaterial(style);
    // With a material the background shape gets no fill, which would otherwise cover the material.
    const std::optional<QXMarkupColor> fill = material ? std::nullopt : std::optional(style.background);
    // The fill lies at -10 and the outline at 10, so layers at the default depth of 0 are drawn
    // between them.
    MarkupDictionary chrome {
        {"nsClass", Value(QXClass(material ? "TNQXMaterialContainerView" : "QXDrawView"))},
        {"qxWantsLayer", Value(true)},
        {"qxChildViews", Value(Array {
                             named(popoverShapeLayerInfo(fill, std::nullopt, -10, 0), "popoverBackground"),
                             named(popoverShapeLayerInfo(std::nullopt, style.stroke, 10, style.strokeWidth), "popoverForeground"),
                         })},
    };
    if (material) {
        chrome.set(Value("qxMaterial"), Value(*style.material));
        chrome.set(Value("qxBlendingMode"), Value("behindWindow"));
        chrome.set(Value("qxState"), Value("active"));
    }
    // The keys move only together with "qxScale", so the chrome scales as a whole instead of the
    // body inside it. Content with "qxValueKey" but no "qxScale" keeps its key; with both, the two
    // move to the chrome and the content loses them.
    if (content.contains("qxScale")) {
        installMarkupModifierRuntime();
        for (const auto& key : popoverChromeScaleKeys()) {
            const Value* value = content.find(std::string_view(key));
            if (!value)
                continue;
            // Copied before the removal, because the pointer refers to an entry inside the
            // content.
            const Value moved = *value;
            content.remove(Value(key));
            // An empty value leaves the chrome without the key rather than with nothing in it.
            if (moved.isNull())
                chrome.remove(Value(key));
            else
                chrome.set(Value(key), moved);
        }
    }
    MarkupDictionary window {
        {"nsClass", windowClass ? Value(windowClass) : Value()},
        {"qxHasShadow", Value(style.hasShadow)},
        {"qxCornerRadius", markupCGFloat(style.cornerRadius)},
        {"qxPointerLength", markupCGFloat(style.pointerLength)},
        {"qxPointerTipRadius", markupCGFloat(style.pointerTipRadius)},
        {"qxPayloadClass", Value(payloadClassName)},
        {"qxResizableHeight", Value(resizableHeight)},
        {"qxContentView", Value(std::move(chrome))},
        {"qxFlex", Value(MarkupDictionary {{"flow", Value("top")}, {"hugx", Value(true)}, {"hugy", Value(true)},
                       {"gap", Value(MarkupDictionary {{"h", markupCGFloat(8)}})}})},
        {"qxChildViews", Value(Array {named(std::move(content), "body")})},
    };
    // Without a window class the entry above holds a null, so the key is taken out and does not
    // reach the reader of the markup.
    if (!windowClass)
        window.remove(Value("nsClass"));
    // The key is left out when the style has no margins, so a reader can tell that from margins of
    // 0.
    if (style.margins)
        window.set(Value("qxPopoverMargins"), Value(MarkupDictionary {{"top", markupCGFloat(style.margins->top)},
                                                  {"left", markupCGFloat(style.margins->left)},
                                                  {"bottom", markupCGFloat(style.margins->bottom)},
                                                  {"right", markupCGFloat(style.margins->right)}}));
    return window;
}

MarkupDictionary controllerPopoverWindowInfo(MarkupDictionary content, const QXPopoverStyle& style,
    const std::shared_ptr<platform::runtime::RuntimeClass>& windowClass, bool contentResizes)
{
    // The plain window info is built first and then rearranged, so the chrome, the scale keys and
    // the margins come out the same for both kinds of popover.
    MarkupDictionary window = popoverWindowInfo(std::move(content), style, windowClass, "TNQXPopoverPayloadView", false);
    // Taken by value here, and the body below likewise, because the loop further down removes both
    // entries from the window.
    const Value flex = window.find("qxFlex") ? *window.find("qxFlex") : Value();
    // The window's one child is the body, under its own name or "body".
    std::optional<Value> body;
    if (const Value* children = window.find("qxChildViews"); children && children->array() && !children->array()->empty())
        body = (*children->array())[0];
    // These four describe a window that lays out its own children. That job passes to the payload,
    // which gets the flex settings and resizes only as contentResizes says.
    for (const char* key : {"qxFlex", "qxPayloadClass", "qxResizableHeight", "qxChildViews"})
        window.remove(Value(key));
    // The payload is made even when there is no body, and then has an empty child list.
    MarkupDictionary payload {
        {"nsClass", Value(QXClass("QXFlexHostView"))},
        {"qxViewName", Value("payload")},
        {"qxFlex", flex},
        {"qxResizableWidth", Value(contentResizes)},
        {"qxResizableHeight", Value(contentResizes)},
        {"qxChildren", Value(body ? Array {*body} : Array {})},
    };
    // The result is nested one level deeper than before: the window holds the payload, and the
    // payload holds the body.
    window.set(Value("qxChildren"), Value(Array {Value(std::move(payload))}));
    return window;
}
