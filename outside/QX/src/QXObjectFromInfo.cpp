// QXObjectFromInfo: the class table, making objects, and constraints.
#include "QXObjectFromInfo.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <regex>

#include "platform/AppKit/View.h"

#include "QXButtonView.h"
#include "QXClasses.h"
#include "QXDrawView.h"
#include "QXFlexDocumentView.h"
#include "QXFlexHostView.h"
#include "QXFlexSpacerView.h"
#include "QXLabelView.h"
#include "QXLayerBridgeView.h"
#include "QXListItemView.h"
#include "QXPopover.h"
#include "QXPopupMenuView.h"
#include "QXSliderDragger.h"
#include "QXSliderView.h"
#include "QXSwitchView.h"
#include "QXView.h"

using platform::Error;
using platform::Result;

namespace {

Error markupError(int64_t code, std::string message)
{
    return Error{QXInfoErrorDomain, code, std::move(message)};
}

// The runtime's own makers, bound once to their declared descriptors.
void bindRuntimeMakers()
{
    static std::once_flag bound;
    // Runs once per process, so a maker registered under one of these names afterwards is not
    // overwritten by later calls.
    std::call_once(bound, [] {
        QXDeclareClasses();
        QXRegisterInfoClass("QXView", [] { return std::make_shared<QXView>(); });
        QXRegisterInfoClass("QXPopover", [] { return QXPopover::make(); });
        QXRegisterInfoClass("QXButtonView", [] { return std::make_shared<QXButtonView>(); });
        QXRegisterInfoClass("QXListItemView", [] { return std::make_shared<QXListItemView>(); });
        QXRegisterInfoClass("QXDrawView", [] { return std::make_shared<QXDrawView>(); });
        QXRegisterInfoClass("QXLabelView", [] { return std::make_shared<QXLabelView>(); });
        QXRegisterInfoClass("QXFlexHostView", [] { return std::make_shared<QXFlexHostView>(); });
        QXRegisterInfoClass("QXFlexDocumentView", [] { return std::make_shared<QXFlexDocumentView>(); });
        QXRegisterInfoClass("QXFlexSpacerView", [] { return std::make_shared<QXFlexSpacerView>(); });
        QXRegisterInfoClass("QXLayerBridgeView", [] { return std::make_shared<QXLayerBridgeView>(); });
        QXRegisterInfoClass("QXSwitchView", [] { return std::make_shared<QXSwitchView>(); });
        QXRegisterInfoClass("QXSliderView", [] { return std::make_shared<QXSliderView>(); });
        // Set on the descriptor directly, and only if the class is declared. QXRegisterInfoClass()
        // would declare a missing one, and accepts only makers of QXInfoReceiving objects.
        if (auto dragger = platform::runtime::ClassRegistry::lookUpClass("QXSliderDragger"))
            dragger->setMaker([] { return std::make_shared<QXSliderDragger>(); });
        QXRegisterInfoClass("QXPopupMenuView", [] { return std::make_shared<QXPopupMenuView>(); });
    });
}

// The key that chose an info's class, and that class's name.
struct ClassChoice {
    std::shared_ptr<platform::runtime::RuntimeClass> descriptor;
    std::string key;
    std::string name;
};

// Picks the class without making anything: "nsClass", then "qxClass", then the default. The
// descriptor may be null; key and name are filled in regardless, so that an error can say which
// key asked for what.
ClassChoice classOf(const QXInfo& info, const std::string& defaultClass)
{
    // A present "nsClass" decides even when it holds no class: the descriptor is then null, the
    // name is the held value's description, and "qxClass" is not consulted.
    if (const auto* held = info.objectForKey("nsClass")) {
        auto descriptor = held->objectAs<platform::runtime::RuntimeClass>();
        return {descriptor, "nsClass", descriptor ? descriptor->name() : held->description()};
    }
    if (info.hasKey("qxClass")) {
        std::string name = info.stringForKey("qxClass");
        return {platform::runtime::ClassRegistry::lookUpClass(name), "qxClass", name};
    }
    return {platform::runtime::ClassRegistry::lookUpClass(defaultClass), "qxClass", defaultClass};
}

} // namespace

void QXRegisterInfoClass(const std::string& name, QXInfoClassMaker maker)
{
    // Comes first so that a name declared there meets its existing descriptor instead of becoming
    // a new root class.
    QXDeclareClasses();
    auto descriptor = platform::runtime::ClassRegistry::declareClass(name);
    // The wrapper widens the maker's result to RuntimeInstance, the type descriptors deal in;
    // vlObjectFromInfo() casts it back.
    descriptor->setMaker([maker = std::move(maker)]() -> std::shared_ptr<platform::runtime::RuntimeInstance> { return maker(); });
}

bool QXIsInfoClassRegistered(const std::string& name)
{
    // The runtime's makers are bound lazily, so without this a built-in class could be reported as
    // having none.
    bindRuntimeMakers();
    auto descriptor = platform::runtime::ClassRegistry::lookUpClass(name);
    return descriptor && descriptor->hasMaker();
}

Error QXNotOfKindError(const QXInfo& info, const std::string& kind)
{
    // The kind doubles as the default class, so the choice comes out as it did in
    // vlObjectFromInfo() when that was given the same default. An info at "qxChildren.1" whose
    // "qxClass" is "QXLabelView", asked for a QXPopover, is reported at 'qxChildren.1.qxClass'.
    auto choice = classOf(info, kind);
    return markupError(5, "bad markup at '" + info.keyPathFor(choice.key) + "': '" + choice.name + "' is not a " + kind);
}

Result<std::shared_ptr<QXInfoReceiving>> vlObjectFromInfo(const std::shared_ptr<QXInfo>& info, const std::string& defaultClass)
{
    if (!info)
        return markupError(6, "no markup info to make a " + defaultClass + " from");
    // Validation sees only this info's dictionary, so its error paths start here. For an info at
    // "qxChildren.1", "at 'qxLayout'" becomes "at 'qxChildren.1.qxLayout'"; a message without the
    // marker passes unchanged.
    if (auto valid = QXInfo::validateMarkup(info->dictionary()); !valid) {
        if (info->keyPath().empty())
            return valid.error();
        // Named from the topmost info down, as the caller's markup reads.
        auto error = valid.error();
        const std::string marker = "at '";
        if (auto at = error.message.find(marker); at != std::string::npos)
            error.message.insert(at + marker.size(), info->keyPath() + ".");
        return error;
    }
    // Must come before the instance is made, or the built-in classes may still lack makers.
    bindRuntimeMakers();
    auto choice = classOf(*info, defaultClass);
    std::string at = "bad markup at '" + info->keyPathFor(choice.key) + "': ";
    if (!choice.descriptor)
        return markupError(7, at + "no class named '" + choice.name + "'");
    auto instance = choice.descriptor->makeInstance();
    // Null covers two cases, a class without a maker and a maker that returned null; the message
    // tells them apart.
    if (!instance)
        return markupError(7, at + "class '" + choice.name + "' " + (choice.descriptor->hasMaker() ? "made nothing" : "has no maker"));
    auto object = std::dynamic_pointer_cast<QXInfoReceiving>(instance);
    if (!object)
        return markupError(5, at + "'" + choice.name + "' makes nothing markup can be given to");
    // Marked before the info is handed over, so the view already counts as made from markup while
    // it reads its keys.
    if (auto* view = dynamic_cast<QXView*>(object.get()))
        view->vlSetMadeFromMarkup();
    if (auto taken = object->vlSetInfo(info); !taken)
        return taken.error();
    // Reached only once the object has accepted its info, so a refused object is not recorded in
    // the parent.
    if (const auto& parent = info->parent())
        parent->setObjectForChildKey(info->key(), object);
    return object;
}

namespace {

// One axis: the view's origin and length inside [start, start + length] of its superview, pinned at
// the low end, the high end, both (stretching) or neither, with a fixed length where one is given.
void placeOnAxis(double start, double length, std::optional<double> low, std::optional<double> high,
    std::optional<double> fixed, double& origin, double& size)
{
    // Read before size is written below: without a fixed length the view keeps its current one.
    double own = fixed.value_or(size);
    // Two pins decide the length and the fixed one is ignored. Length 200 with pins 10 and 30
    // gives origin start + 10 and size 160; pins that together exceed the length give size 0, not
    // a negative one.
    if (low && high) {
        origin = start + *low;
        size = std::max(0.0, length - *low - *high);
    } else if (low) {
        origin = start + *low;
        size = own;
    } else if (high) {
        size = own;
        // The far edge is held, so the origin depends on the size: length 200, pin 30 and size 50
        // put it at start + 120.
        origin = start + length - *high - own;
    } else {
        // With no pin the origin stays and only a fixed length has an effect.
        size = own;
    }
}

} // namespace

// Works each axis out separately from the current frame, so an axis without constraints comes out
// unchanged. With bounds 100 high from y 0, top 10 and height 20 give y 10 when flipped and 100 -
// 10 - 20 = 70 when not.
CGRect QXConstraints::frameIn(CGRect bounds, CGRect current, bool flipped) const
{
    CGRect frame = current;
    placeOnAxis(bounds.origin.x, bounds.size.width, left, right, width, frame.origin.x, frame.size.width);
    // In an unflipped superview "top" is measured down from the top edge, which is the high y.
    placeOnAxis(bounds.origin.y, bounds.size.height, flipped ? top : bottom, flipped ? bottom : top, height,
        frame.origin.y, frame.size.height);
    return frame;
}

// "qxLayout": visual formats that pin the view to both edges of its superview on one axis, "H:|-8-[self]-8-|" or
// "V:|[self]|", each inset optional. Other formats are refused rather than laid out wrongly.
static Result<void> readVisualFormats(const platform::foundation::Value& formats, QXConstraints& constraints)
{
    if (!formats.array())
        return markupError(1, "bad markup at 'qxLayout': expected an array of visual formats");
    // Compiled once and kept. Group 1 is the axis, 2 and 3 the insets, which are unsigned
    // decimals. The whole text must match, so spaces, relations and other views' names are
    // refused.
    static const std::regex pinned(R"(^([HV]):\|(?:-([0-9]+(?:\.[0-9]+)?)-)?\[self\](?:-([0-9]+(?:\.[0-9]+)?)-)?\|$)");
    size_t index = 0;
    for (const auto& format : *formats.array()) {
        std::smatch match;
        const std::string* text = format.string();
        if (!text || !std::regex_match(*text, match, pinned))
            return markupError(1, "bad markup at 'qxLayout." + std::to_string(index)
                    + "': expected \"H:|-inset-[self]-inset-|\" or \"V:|-inset-[self]-inset-|\"");
        // An inset left out means flush with the edge: "H:|-8-[self]|" gives left 8 and right 0.
        const double leading = match[2].matched ? std::stod(match[2].str()) : 0;
        const double trailing = match[3].matched ? std::stod(match[3].str()) : 0;
        // A later format for the same axis replaces both pins of the earlier one. "V:" always
        // reads top first; frameIn() deals with flipping.
        if (match[1] == "H") {
            constraints.left = leading;
            constraints.right = trailing;
        } else {
            constraints.top = leading;
            constraints.bottom = trailing;
        }
        ++index;
    }
    return {};
}

Result<QXConstraints> QXConstraintsFromInfo(const QXInfo& info)
{
    QXConstraints constraints;
    // Read first, so that the dictionary below overrides pin by pin: "H:|-8-[self]-8-|" with
    // "left" 20 ends as left 20, right 8.
    if (const auto* formats = info.objectForKey("qxLayout"))
        if (auto read = readVisualFormats(*formats, constraints); !read)
            return read.error();
    const auto* value = info.objectForKey("qxConstraints");
    if (!value)
        return constraints;
    if (!value->isDictionary())
        return markupError(1, "bad markup at 'qxConstraints': expected a dictionary");
    // Ties each key to its member, so one loop checks and stores all six. Insets may be negative,
    // which puts an edge outside the superview; sizes may not.
    struct Slot {
        const char* key;
        std::optional<double> QXConstraints::*field;
        bool nonNegative;
    };
    const Slot slots[] = {
        {"top", &QXConstraints::top, false},
        {"left", &QXConstraints::left, false},
        {"bottom", &QXConstraints::bottom, false},
        {"right", &QXConstraints::right, false},
        {"width", &QXConstraints::width, true},
        {"height", &QXConstraints::height, true},
    };
    for (const Slot& slot : slots) {
        const auto* entry = value->find(slot.key);
        if (!entry)
            continue;
        // Only a value that is itself a number counts, whatever doubleValue() might make of
        // another kind. Infinities and NaN are refused, as they would spoil the frame arithmetic.
        auto number = entry->isNumber() ? entry->doubleValue() : std::nullopt;
        if (!number || !std::isfinite(*number) || (slot.nonNegative && *number < 0))
            return markupError(1, std::string("bad markup at 'qxConstraints.") + slot.key + "': expected a "
                    + (slot.nonNegative ? "size of at least 0" : "finite number"));
        constraints.*slot.field = *number;
    }
    return constraints;
}

Result<QXConstraints> vlLoadConstraints(platform::appkit::View& view, const QXInfo& info)
{
    auto constraints = QXConstraintsFromInfo(info);
    if (!constraints)
        return constraints;
    // The constraints are returned even when nothing is applied, so the caller can still use them
    // once the view has a superview.
    if (auto superview = view.superview(); superview && !constraints->empty())
        view.setFrame(constraints->frameIn(superview->bounds(), view.frame(), superview->isFlipped()));
    return constraints;
}
