// TNQXMenuMeterIcons: the menu-bar items' icons: a source's image made drawable, an application's icon rendered for
// light and dark menu bars, the two process-wide caches of those renditions, and where rendering runs.
#pragma once

// The caches are keyed by the source object and hold it weakly, so a later
// source that happens to reuse a released one's address finds nothing; any
// thread may read them, though the models write them on the main queue only.
// Rendering runs on the user-initiated global queue unless a test hands in
// its own executor (a manual one decides when a render lands).
//
//     if (auto light = TNQXMenuMeterIconCache::light().find(*source)) ...
//     TNQXMenuMeterIconCache::setRenderExecutor([&](std::function<void()> work) { pending.push_back(work); });

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/CoreGraphics/Image.h"

#include "SourceImage.h"

class TNModelSource;

class TNQXMenuMeterIconCache {
public:
    // The side of a rendered icon, in points.
    static constexpr double kIconSide = 20;
    // The application's image asked for before it is scaled down.
    static constexpr double kApplicationImageSide = 500;

    static TNQXMenuMeterIconCache& light();
    static TNQXMenuMeterIconCache& dark();

    std::optional<platform::graphics::Image> find(const TNModelSource& source) const;
    void store(const std::shared_ptr<TNModelSource>& source, platform::graphics::Image image);
    // Empties both caches.
    static void removeAllForTesting();

    using Executor = std::function<void(std::function<void()> work)>;
    static void setRenderExecutor(Executor executor);
    // Runs `work` where application icons are rendered.
    static void render(std::function<void()> work);

private:
    struct Entry {
        std::weak_ptr<TNModelSource> source;
        platform::graphics::Image image;
    };
    mutable std::mutex m_lock;
    std::unordered_map<const TNModelSource*, Entry> m_entries;  // Guarded by m_lock.
};

// What `image` draws (its symbol, its asset's picture, or an application's PNG icon), as a copy marked as a
// template; none when it holds nothing that decodes.
std::optional<platform::graphics::Image> menuMeterTemplateImage(const SourceImage& image);
// A template icon as the menu bar shows it on a light or a dark bar: monochrome ink, 20 points, a bitmap per screen scale.
platform::graphics::Image menuBarRendition(const platform::graphics::Image& templateImage, bool dark);
