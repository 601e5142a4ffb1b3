// QXMarkupPrinter: the canonical text of info values and node trees, through which markup is compared.
#pragma once

// Equal markup prints the same text, and different markup differently
// wherever the runtime would see a difference: dictionary keys are sorted,
// and the number types the layout vocabulary keeps apart print apart.
//
//     true, false            Booleans (never numbers)
//     4                      an integer (of any width)
//     4u                     an unsigned integer (as Foundation numbers keep one)
//     4.0, 0.5               a CGFloat
//     4.0d, 4.0f             a double, a single-precision float
//     "text"                 a string, escaped as in JSON
//     [a, b]  {"k": v}       lists, and dictionaries by sorted key
//     @class(QXDrawView)     a class descriptor
//     @painter{...}          a painter object left inside a list or dictionary
//     @node(stem {...} [...]) a node held as a value, its children in brackets
//     @action, @<kind>       any other object, by its kind (and its description when it has one)
//     null                   an absent value inside a list
//
// A node prints as one line, its stem and its attributes, followed by its
// children indented two spaces a level:
//
//     zstack {"nsClass": @class(QXDrawView), "qxFlex": {"flow": "top", "hugx": true, "hugy": true}}
//       label {"qxFlex": {"align": {"x": -1.0}, "anchored": true}}
//
// Any thread.

#include <string>

#include "MarkupInfoValues.h"

struct QXMarkupNode;

class QXMarkupPrinter {
public:
    static std::string valueText(const MarkupValue& value);
    static std::string dictionaryText(const MarkupDictionary& dictionary);
    // Ends with a newline.
    static std::string nodeText(const QXMarkupNode& node);
};
