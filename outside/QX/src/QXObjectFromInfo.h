// QXObjectFromInfo: objects made from markup infos, by the class an info names, and the constraints an info describes.
#pragma once

// A class joins with QXRegisterInfoClass(name, maker). vlObjectFromInfo<T>()
// makes the class the info's "qxClass" names, or T's own class when the info
// names none, checks that it is a T, and hands it the info. Markup that is
// bad (validateMarkup), names an unknown class or one that is not a T, or
// that the object itself refuses, gives an error that names the key.
// Registration is safe from any thread; objects are made where they live.
//
//     QXRegisterInfoClass("PXPopover", [] { return std::make_shared<PXPopover>(); });
//     auto popover = vlObjectFromInfo<PXPopover>(info->childInfoForKey("pxNodePopover"), "PXPopover");

#include <functional>
#include <memory>
#include <string>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

#include "QXInfo.h"

namespace platform::appkit {
class View;
}

// What an object made from an info is handed it with.
class QXInfoReceiving {
public:
    virtual ~QXInfoReceiving() = default;
    // The base's part first: an override calls its base before reading its own keys.
    [[nodiscard]] virtual platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) = 0;
};

using QXInfoClassMaker = std::function<std::shared_ptr<QXInfoReceiving>()>;
// A later registration under the same name replaces the earlier.
void QXRegisterInfoClass(const std::string& name, QXInfoClassMaker maker);
bool QXIsInfoClassRegistered(const std::string& name);

// The untyped form: `defaultClass` is used when the info names no class.
[[nodiscard]] platform::Result<std::shared_ptr<QXInfoReceiving>> vlObjectFromInfo(
    const std::shared_ptr<QXInfo>& info, const std::string& defaultClass);

template<typename T>
[[nodiscard]] platform::Result<std::shared_ptr<T>> vlObjectFromInfo(
    const std::shared_ptr<QXInfo>& info, const std::string& defaultClass)
{
    auto made = vlObjectFromInfo(info, defaultClass);
    if (!made)
        return made.error();
    auto typed = std::dynamic_pointer_cast<T>(made.value());
    if (!typed)
        return platform::Error{QXInfoErrorDomain, 5,
            "bad markup at 'qxClass': '" + info->stringForKey("qxClass", defaultClass) + "' is not a " + defaultClass};
    return typed;
}

// Pins of a view's edges to its superview's bounds, each with its inset,
// and fixed sizes; what an info's "qxConstraints" describes with the keys
// "top", "left", "bottom", "right", "width" and "height".
struct QXConstraints {
    std::optional<double> top, left, bottom, right, width, height;
    bool operator==(const QXConstraints&) const = default;
    bool empty() const { return !top && !left && !bottom && !right && !width && !height; }
    // The frame these give a view of `current` frame inside a superview of `bounds` (flipped: y down from the top).
    CGRect frameIn(CGRect bounds, CGRect current, bool flipped) const;
};

// Reads the constraints an info describes; an error names the bad key.
[[nodiscard]] platform::Result<QXConstraints> QXConstraintsFromInfo(const QXInfo& info);
// Applies them to `view` inside its superview now, and again whenever the
// caller lays out; a view without a superview keeps its frame. Main queue.
[[nodiscard]] platform::Result<QXConstraints> vlLoadConstraints(platform::appkit::View& view, const QXInfo& info);
