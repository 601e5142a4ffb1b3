// HDXDeviceIcon: an icon as this library hands it out: which image, at what size, and whether it is a template.
#pragma once

#include <memory>
#include <string>

struct HDXIconSize {
    double width = 0;
    double height = 0;

    bool isZero() const { return width == 0 && height == 0; }
    bool operator==(const HDXIconSize&) const = default;
    // "{16, 16}", as sizes are written in cache keys.
    std::string description() const;
};

// The image itself is drawn by whoever shows it; this names it. Immutable and shared.
struct HDXDeviceIcon {
    enum class Source {
        Resource,   // One of the library's own images, by name ("device.usb").
        Symbol,     // A system symbol, by name and variable value.
        File,       // An image file a device publishes, by path.
    };

    Source source = Source::Resource;
    std::string name;   // Resource or symbol name, or the file's path.
    double variable = 0;
    HDXIconSize size;   // Zero for the unsized icon; a file's own size.
    bool isTemplate = true;

    std::string description() const;
};

using HDXDeviceIconRef = std::shared_ptr<const HDXDeviceIcon>;
