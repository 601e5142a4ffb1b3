// platform::appkit::ColorCatalog: one guarded table for the process.
#include "platform/AppKit/ColorCatalog.h"

#include <mutex>

namespace platform::appkit {

namespace {

struct Catalogue {
    std::mutex mutex;
    ColorCatalog::Colors colors;   // Guarded by mutex.
};

Catalogue& catalogue()
{
    // Never destroyed: drawing on other threads may read it while the process exits.
    static auto& shared = *new Catalogue;
    return shared;
}

} // namespace

std::optional<DynamicColor> ColorCatalog::colorNamed(std::string_view name)
{
    auto& table = catalogue();
    std::lock_guard lock(table.mutex);
    auto found = table.colors.find(name);
    if (found == table.colors.end())
        return std::nullopt;
    return found->second;
}

void ColorCatalog::setApplicationColors(Colors colors)
{
    auto& table = catalogue();
    std::lock_guard lock(table.mutex);
    table.colors = std::move(colors);
}

ColorCatalog::Colors ColorCatalog::applicationColors()
{
    auto& table = catalogue();
    std::lock_guard lock(table.mutex);
    return table.colors;
}

} // namespace platform::appkit
