/*
 * Turns a source's image into a drawable template, renders it in the menu bar's ink, and keeps
 * finished renditions in one cache for light bars and one for dark. The caches are keyed by source
 * address, with a weak pointer beside each image to prove that the address still means the same
 * source. render() only chooses where work runs; storing the results is left to the caller.
 */
#include "TNQXMenuMeterIcons.h"

#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/Queue.h"

#include "TNImageHelpers.h"
#include "TNModelSource.h"

using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Image;

namespace {

std::optional<Image> menuMeterDecodedPNG(std::span<const uint8_t> bytes)
{
    platform::Result<Bitmap> bitmap = Bitmap::fromPNGData(bytes);
    if (!bitmap)
        return std::nullopt;
    return Image::bitmap(Bitmap::freeze(std::move(*bitmap)));
}

std::optional<Image> menuMeterDecodedPNGFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // Stream-buffer iterators take the bytes raw, where formatted extraction would skip those that
    // look like white space and spoil the PNG.
    const std::vector<uint8_t> bytes {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return menuMeterDecodedPNG(bytes);
}

TNQXMenuMeterIconCache::Executor& menuMeterRenderExecutor()
{
    // Allocated once and never destroyed, so work still running at process exit does not meet a
    // dead executor. The two caches below are held the same way.
    static auto& executor = *new TNQXMenuMeterIconCache::Executor;
    return executor;
}

} // namespace

TNQXMenuMeterIconCache& TNQXMenuMeterIconCache::light()
{
    static auto& cache = *new TNQXMenuMeterIconCache;
    return cache;
}

TNQXMenuMeterIconCache& TNQXMenuMeterIconCache::dark()
{
    static auto& cache = *new TNQXMenuMeterIconCache;
    return cache;
}

std::optional<Image> TNQXMenuMeterIconCache::find(const TNModelSource& source) const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_entries.find(&source);
    // An expired weak pointer locks to null, which never equals the address asked for, so an entry
    // left by a released source counts as a miss.
    if (found == m_entries.end() || found->second.source.lock().get() != &source)
        return std::nullopt;
    return found->second.image;
}

void TNQXMenuMeterIconCache::store(const std::shared_ptr<TNModelSource>& source, Image image)
{
    if (!source)
        return;
    const std::lock_guard<std::mutex> guard(m_lock);
    // Entries of released sources go as new ones come, so the caches stay as small as the sources shown.
    std::erase_if(m_entries, [](const auto& entry) { return entry.second.source.expired(); });
    // Replaces the image when the source already has one, where a plain insert would keep the old.
    m_entries.insert_or_assign(source.get(), Entry {source, std::move(image)});
}

void TNQXMenuMeterIconCache::removeAllForTesting()
{
    for (TNQXMenuMeterIconCache* cache : {&light(), &dark()}) {
        // Each lock is released before the next is taken, so the two are never held together.
        const std::lock_guard<std::mutex> guard(cache->m_lock);
        cache->m_entries.clear();
    }
}

void TNQXMenuMeterIconCache::setRenderExecutor(Executor executor)
{
    // No lock guards the executor, so it must be set while nothing is calling render(). An empty
    // one brings the global queue back.
    menuMeterRenderExecutor() = std::move(executor);
}

void TNQXMenuMeterIconCache::render(std::function<void()> work)
{
    if (const Executor& executor = menuMeterRenderExecutor()) {
        executor(std::move(work));
        return;
    }
    platform::dispatch::Queue::global(platform::dispatch::QoS::UserInitiated)->async(std::move(work));
}

std::optional<Image> menuMeterTemplateImage(const SourceImage& icon)
{
    std::optional<Image> image;
    // The first kind present decides: a symbol, then an asset, then an application icon's data,
    // then its file. Data that fails to decode gives nothing; the path is not tried after it.
    if (icon.symbol)
        image = *icon.symbol;
    else if (icon.asset)
        image = menuMeterDecodedPNGFile(icon.asset->path);
    else if (icon.appIcon && icon.appIcon->data)
        image = menuMeterDecodedPNG(*icon.appIcon->data);
    else if (icon.appIcon)
        image = menuMeterDecodedPNGFile(icon.appIcon->path);
    if (image)
        image->setTemplate(true);
    return image;
}

Image menuBarRendition(const Image& templateImage, bool dark)
{
    // The menu bar's ink: near-black on a light bar, white on a dark one.
    const Color ink = dark ? Color::white() : Color::grey(0.1);
    const double side = TNQXMenuMeterIconCache::kIconSide;
    return rasterizedForScreens(templateImage.tinted(ink), CGSizeMake(side, side), true);
}
