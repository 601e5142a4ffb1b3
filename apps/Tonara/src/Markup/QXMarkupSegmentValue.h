// QXMarkupSegmentValue: the value a segment of a segmented selector stands for, as its info stores it.
#pragma once

// The segment's view compares it with the model value at the selector's key,
// which holds raw values: a type with a raw value (an enumeration of ours
// exposing `rawValue`, or a scoped enumeration) is stored as that raw value,
// any other info value as it is.
//
//     node.segmentValue(QXMarkupSegmentValue(MarkupValue("input")));
//     node.segmentValue(QXMarkupSegmentValue(Pane::output));   // its underlying integer

#include <concepts>
#include <type_traits>
#include <utility>

#include "MarkupInfoValues.h"

template <typename T>
concept QXMarkupHasRawValue = requires(const T& value) {
    { MarkupValue(value.rawValue) };
};

struct QXMarkupSegmentValue {
    MarkupValue value;

    QXMarkupSegmentValue(MarkupValue infoValue) : value(std::move(infoValue)) { }
    template <QXMarkupHasRawValue T>
    QXMarkupSegmentValue(const T& raw) : value(MarkupValue(raw.rawValue))
    {
    }
    template <typename T>
        requires std::is_enum_v<T>
    QXMarkupSegmentValue(T raw) : value(markupInteger(static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(raw))))
    {
    }
};
