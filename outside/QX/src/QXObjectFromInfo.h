// QXObjectFromInfo: objects made from markup infos, by the class an info names, and the constraints an info describes.
#pragma once

// Classes are the descriptors of platform/ObjectRuntime's registry
// (QXClasses.h); QXRegisterInfoClass(name, maker) binds a maker to the
// descriptor of that name. vlObjectFromInfo<T>() makes the class the info
// holds under "nsClass" (a descriptor), else the one "qxClass" names, else
// the default class; checks that the object is a T; hands it the info; and
// keeps it, weakly, in the parent info under the info's key. Markup that is
// bad (validateMarkup), names an unknown class, a class without a maker or
// one that does not make a T, or that the object itself refuses, gives an
// error naming the key's path ("qxChildren.1.nsClass"). Registration is safe
// from any thread; objects are made where they live.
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
class QXInfoReceiving : public platform::runtime::RuntimeInstance {
public:
    ~QXInfoReceiving() override = default;
    // The base's part first: an override calls its base before reading its own keys.
    [[nodiscard]] virtual platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) = 0;
};

using QXInfoClassMaker = std::function<std::shared_ptr<QXInfoReceiving>()>;
// Binds the maker to the class's descriptor, declared first, as a root
// class, when no class of that name is; a later maker replaces the earlier.
void QXRegisterInfoClass(const std::string& name, QXInfoClassMaker maker);
// Whether the class is declared and has a maker.
bool QXIsInfoClassRegistered(const std::string& name);

// The refusal of an object that is not a `kind`, naming the key that chose its class.
platform::Error QXNotOfKindError(const QXInfo& info, const std::string& kind);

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
        return QXNotOfKindError(*info, defaultClass);
    return typed;
}

// Pins of a view's edges to its superview's bounds, each with its inset,
// and fixed sizes; what an info's "qxConstraints" describes with the keys
// "top", "left", "bottom", "right", "width" and "height", and what its
// "qxLayout" visual formats pinning both edges of an axis say
// ("H:|-0-[self]-0-|", "V:|[self]|"); "qxConstraints" wins where both speak.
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
