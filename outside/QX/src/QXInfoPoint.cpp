// QXInfoPoint: reading the two forms.
#include "QXInfoPoint.h"

#include "QXInfo.h"

CGPoint pointForKey(const QXInfo& info, std::string_view key, CGPoint defaultValue)
{
    const auto* value = info.objectForKey(key);
    if (!value)
        return defaultValue;
    auto coordinate = [](const platform::foundation::Value* part) -> std::optional<double> {
        if (!part || !part->isNumber())
            return std::nullopt;
        return part->doubleValue();
    };
    if (value->isDictionary()) {
        auto x = value->find("x");
        auto y = value->find("y");
        // A coordinate that is present but no number rejects the whole point: {"x": 5, "y": "a"}
        // gives the default, while {"x": 5} gives (5, 0).
        if ((x && !x->isNumber()) || (y && !y->isNumber()))
            return defaultValue;
        return CGPointMake(coordinate(x).value_or(0), coordinate(y).value_or(0));
    }
    // Exactly two entries count: [3, 4] gives (3, 4), but [3] and [3, 4, 5] fall through to the
    // default.
    if (const auto* array = value->array(); array && array->size() == 2) {
        auto x = coordinate(&(*array)[0]);
        auto y = coordinate(&(*array)[1]);
        if (x && y)
            return CGPointMake(*x, *y);
    }
    return defaultValue;
}
