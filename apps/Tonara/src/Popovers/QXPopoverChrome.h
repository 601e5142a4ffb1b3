// QXPopoverChrome: the window info of a popover dressed in a style: the chrome's content view with its two outline
// layers, the window's shape keys, the body, and the popover controller's variant of it.
#pragma once

// Pure values; any thread, except that content carrying a scale animation
// installs the markup's modifier runtime first, which is main-thread work.
// The chrome is a material container when the style names a material (the
// outline then has no fill: the material shows through), else a plain draw
// view whose outline is filled with the style's background. Behind the
// content a shape layer at z −10 holds the fill, in front of it one at z 10
// the stroke; the popover window draws its outline into both. Content that
// scales (it holds "qxScale") hands its scale and animation keys to the
// chrome, so that the whole popover, outline included, scales.
//
//     auto info = popoverWindowInfo(content, QXPopoverStyle::standard(), QXClass("TNQXMarkupPopoverWindow"),
//         "TNQXPopoverPayloadView", false);
//     auto window = QXBuilderRenderer::objectFromMarkup(Value(info));

#include <memory>
#include <optional>
#include <string>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "MarkupInfoValues.h"
#include "QXMarkupColor.h"
#include "QXPopoverStyle.h"

// The keys content hands to the chrome when it scales.
const std::vector<std::string>& popoverChromeScaleKeys();

// One layer-hosting view that fills its superview, its root a shape layer at
// `zPosition` painted with the fill (none: fully transparent) and the stroke (none: no stroke).
MarkupDictionary popoverShapeLayerInfo(const std::optional<QXMarkupColor>& fill, const std::optional<QXMarkupColor>& stroke,
    double zPosition, double strokeWidth);

// The window info: `windowClass` built around the chrome, its payload of
// `payloadClassName` holding `content` as its one child, named "body" unless
// it has a name of its own. No window class: the info names none.
MarkupDictionary popoverWindowInfo(MarkupDictionary content, const QXPopoverStyle& style,
    const std::shared_ptr<platform::runtime::RuntimeClass>& windowClass, const std::string& payloadClassName,
    bool resizableHeight);

// The popover controller's form: the body nested in a flex host named "payload" whose resizing follows `contentResizes`.
MarkupDictionary controllerPopoverWindowInfo(MarkupDictionary content, const QXPopoverStyle& style,
    const std::shared_ptr<platform::runtime::RuntimeClass>& windowClass, bool contentResizes);

// The class descriptors the chrome names, declared once.
void QXDeclarePopoverChromeClasses();
