// HDXKeyPath: a key path text parsed into names and indexes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Syntax: names separated by "."; "[digits]" is an index (one "." after "]" is
// optional); "\\" and "\." put those characters into a name. "a.b[2].c" is the
// names a and b, the index 2 and the name c.
struct HDXKeyPath {
    using Component = std::variant<std::string, int64_t>;

    // The components of `text`, or nothing for an invalid key path, which is
    // logged at ERROR as "Invalid key path: <text>". The empty text is invalid.
    static std::optional<HDXKeyPath> parse(std::string_view text);

    std::vector<Component> components;

    bool operator==(const HDXKeyPath&) const = default;
};
