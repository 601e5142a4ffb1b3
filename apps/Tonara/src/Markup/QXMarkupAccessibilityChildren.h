// QXMarkupAccessibilityChildren: how an accessibility host exposes the accessibility elements inside it.
#pragma once

#include <string_view>

enum class QXMarkupAccessibilityChildren { Ignore, Combine, Contain };

// The text the host reads under "axChildren".
constexpr std::string_view accessibilityChildrenText(QXMarkupAccessibilityChildren children)
{
    switch (children) {
    case QXMarkupAccessibilityChildren::Ignore:
        return "ignore";
    case QXMarkupAccessibilityChildren::Combine:
        return "combine";
    case QXMarkupAccessibilityChildren::Contain:
        return "contain";
    }
    return "contain";
}
