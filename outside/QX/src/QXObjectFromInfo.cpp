// QXObjectFromInfo: the class table, making objects, and constraints.
#include "QXObjectFromInfo.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/AppKit/View.h"

#include "QXPopover.h"
#include "QXView.h"

using platform::Error;
using platform::Result;

namespace {

struct ClassTable {
    std::mutex mutex;
    std::map<std::string, QXInfoClassMaker> makers;  // Guarded by mutex.
};

ClassTable& classTable()
{
    // The runtime's own classes are there from the start.
    static auto& table = *new ClassTable{{}, {
        {"QXView", [] { return std::make_shared<QXView>(); }},
        {"QXPopover", [] { return QXPopover::make(); }},
    }};
    return table;
}

Error markupError(int64_t code, std::string message)
{
    return Error{QXInfoErrorDomain, code, std::move(message)};
}

} // namespace

void QXRegisterInfoClass(const std::string& name, QXInfoClassMaker maker)
{
    auto& table = classTable();
    std::lock_guard lock(table.mutex);
    table.makers[name] = std::move(maker);
}

bool QXIsInfoClassRegistered(const std::string& name)
{
    auto& table = classTable();
    std::lock_guard lock(table.mutex);
    return table.makers.contains(name);
}

Result<std::shared_ptr<QXInfoReceiving>> vlObjectFromInfo(const std::shared_ptr<QXInfo>& info, const std::string& defaultClass)
{
    if (!info)
        return markupError(6, "no markup info to make a " + defaultClass + " from");
    if (auto valid = QXInfo::validateMarkup(info->dictionary()); !valid)
        return valid.error();
    std::string className = info->stringForKey("qxClass", defaultClass);
    QXInfoClassMaker maker;
    {
        auto& table = classTable();
        std::lock_guard lock(table.mutex);
        if (auto found = table.makers.find(className); found != table.makers.end())
            maker = found->second;
    }
    if (!maker)
        return markupError(7, "bad markup at 'qxClass': no class named '" + className + "'");
    auto object = maker();
    if (!object)
        return markupError(7, "bad markup at 'qxClass': class '" + className + "' made nothing");
    if (auto taken = object->vlSetInfo(info); !taken)
        return taken.error();
    return object;
}

namespace {

// One axis: the view's origin and length inside [start, start + length] of its superview, pinned at
// the low end, the high end, both (stretching) or neither, with a fixed length where one is given.
void placeOnAxis(double start, double length, std::optional<double> low, std::optional<double> high,
    std::optional<double> fixed, double& origin, double& size)
{
    double own = fixed.value_or(size);
    if (low && high) {
        origin = start + *low;
        size = std::max(0.0, length - *low - *high);
    } else if (low) {
        origin = start + *low;
        size = own;
    } else if (high) {
        size = own;
        origin = start + length - *high - own;
    } else {
        size = own;
    }
}

} // namespace

CGRect QXConstraints::frameIn(CGRect bounds, CGRect current, bool flipped) const
{
    CGRect frame = current;
    placeOnAxis(bounds.origin.x, bounds.size.width, left, right, width, frame.origin.x, frame.size.width);
    // In an unflipped superview "top" is measured down from the top edge, which is the high y.
    placeOnAxis(bounds.origin.y, bounds.size.height, flipped ? top : bottom, flipped ? bottom : top, height,
        frame.origin.y, frame.size.height);
    return frame;
}

Result<QXConstraints> QXConstraintsFromInfo(const QXInfo& info)
{
    QXConstraints constraints;
    const auto* value = info.objectForKey("qxConstraints");
    if (!value)
        return constraints;
    if (!value->isDictionary())
        return markupError(1, "bad markup at 'qxConstraints': expected a dictionary");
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
    if (auto superview = view.superview(); superview && !constraints->empty())
        view.setFrame(constraints->frameIn(superview->bounds(), view.frame(), superview->isFlipped()));
    return constraints;
}
