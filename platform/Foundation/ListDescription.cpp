// platform::foundation::describeList: the classic multi-line description of arrays and sets.
#include "platform/Foundation/ListDescription.h"

namespace platform::foundation {

// Builds the text by appending in one pass, four spaces per level, passing the deeper level on to
// each member's own description; with no members, only the two delimiters remain, each on its own
// indented line.
std::string describeList(
    std::span<const Value> members, unsigned indentLevel, std::string_view open, std::string_view close)
{
    std::string indent(4 * indentLevel, ' ');
    std::string inner(4 * (indentLevel + 1), ' ');
    std::string text = indent;
    text.append(open).append("\n");
    for (size_t i = 0; i < members.size(); ++i) {
        text += inner + members[i].description(indentLevel + 1);
        text += i + 1 < members.size() ? ",\n" : "\n";
    }
    return text.append(indent).append(close);
}

} // namespace platform::foundation
