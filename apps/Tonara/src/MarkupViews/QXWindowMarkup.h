// QXWindowMarkup: a markup window's value (title, resizing, full-size content, content) and the attributes its
// root takes; and the minimum-height modifier of a markup node.
#pragma once

// Any thread: values only. The window controller puts info() at the root of
// the window's markup, the content under "qxChildren", and asks the renderer
// for the window, which the class under "nsClass" names.
//
//     QXWindowMarkup markup{"Audio Devices", true, false, [] { return content(); }};
//     MarkupDictionary root = markup.info();   // "qxWindowStyleMask" 15

#include <functional>
#include <string>

#include "platform/Foundation/Geometry.h"

#include "MarkupInfoValues.h"
#include "QXMarkupNode.h"

struct QXWindowMarkup {
    // Titled, closable and miniaturizable; resizable and the full-size content view add theirs.
    static constexpr uint64_t kStyleTitled = 1;
    static constexpr uint64_t kStyleClosable = 2;
    static constexpr uint64_t kStyleMiniaturizable = 4;
    static constexpr uint64_t kStyleResizable = 8;
    static constexpr uint64_t kStyleFullSizeContentView = 1 << 15;

    std::string title;
    bool isResizable = false;
    bool usesFullSizeContentView = false;
    std::function<QXMarkupNode()> makeContent;

    // Exactly seven entries: the class, the title, the style mask, the
    // full-size flag, and the initial, minimum and maximum sizes.
    MarkupDictionary info() const;
};

// `node` with its "qxFlex" minimum height ("miny") set to `height`, its other
// layout keys, attributes and children as they were; a "qxFlex" that is no
// dictionary is replaced.
QXMarkupNode minHeight(QXMarkupNode node, CGFloat height);
