// platform::appintents::DisplayRepresentation: how Shortcuts shows an entity or an enumeration case, and a type's name.
#pragma once

// Values. An image is its encoded bytes (PNG); a template image is drawn in
// the colour Shortcuts chooses, taking only its shape from the bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::appintents {

struct DisplayImage {
    std::vector<uint8_t> data;
    bool isTemplate = false;
    friend bool operator==(const DisplayImage&, const DisplayImage&) = default;
};

struct DisplayRepresentation {
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<DisplayImage> image;
    friend bool operator==(const DisplayRepresentation&, const DisplayRepresentation&) = default;
};

// The name Shortcuts gives a whole type ("Device"), built once by each type.
struct TypeDisplayRepresentation {
    std::string name;
    friend bool operator==(const TypeDisplayRepresentation&, const TypeDisplayRepresentation&) = default;
};

} // namespace platform::appintents
