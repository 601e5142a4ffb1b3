// QXMarkupText: storing under the plain key or its key-path twin.
#include "QXMarkupText.h"

QXMarkupNode QXMarkupText::store(const QXMarkupNode& node, std::string_view key) const
{
    const std::string plain(key);
    const std::string keyPath = plain + "KeyPath";
    if (isFixed())
        return node.attribute(keyPath, MarkupValue()).attribute(plain, MarkupValue(fixedText()));
    return node.attribute(plain, MarkupValue()).attribute(keyPath, MarkupValue(*binding()));
}
