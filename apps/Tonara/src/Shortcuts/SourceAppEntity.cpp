// SourceAppEntity: a source's snapshot with its effects, device and icon, and the way back to the live source.
#include "SourceAppEntity.h"

#include <fstream>
#include <iterator>

#include "EntityIcons.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "MWImageAdditions.h"
#include "ModelsList.h"
#include "StorableModelError.h"
#include "TNAppModelSource.h"
#include "TNAudioImmediateDispatch.h"
#include "TNImageHelpers.h"
#include "TNModelSource.h"
#include "platform/Concurrency/Actor.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Array.h"

using platform::appintents::DisplayImage;
using platform::appintents::DisplayRepresentation;
using platform::appintents::EntityProperty;
using platform::appintents::TypeDisplayRepresentation;
using platform::concurrency::Async;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Image;
using SourcePtr = std::shared_ptr<TNModelSource>;

namespace {

// Decodes in memory and freezes the bitmap before wrapping it as an image. Bytes that do not
// decode give no image, and the decoder's error is dropped.
std::optional<Image> decodedPNG(std::span<const uint8_t> bytes)
{
    platform::Result<Bitmap> bitmap = Bitmap::fromPNGData(bytes);
    if (!bitmap)
        return std::nullopt;
    return Image::bitmap(Bitmap::freeze(std::move(*bitmap)));
}

// A file that cannot be opened and one that holds no PNG both end as no image, so callers have a
// single case to handle.
std::optional<Image> decodedPNGFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // The braces keep this from being read as a function declaration. The iterators do not convert
    // to bytes, so the range constructor is chosen and the whole file is read.
    const std::vector<uint8_t> bytes {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return decodedPNG(bytes);
}

// What a source's icon draws: its symbol, its asset's picture, or an application's icon given as PNG.
std::optional<Image> drawableImage(const SourceImage& icon)
{
    std::optional<Image> image;
    // The first form present wins, and a failure does not fall through to the next one. An
    // application icon whose data does not decode gives no image, even when it also has a path.
    if (icon.symbol)
        image = *icon.symbol;
    else if (icon.asset)
        image = decodedPNGFile(icon.asset->path);
    else if (icon.appIcon && icon.appIcon->data)
        image = decodedPNG(*icon.appIcon->data);
    else if (icon.appIcon)
        image = decodedPNGFile(icon.appIcon->path);
    // The flag is only ever switched on here, so an image that already is a template stays one
    // when the icon does not ask for it.
    if (image && icon.isTemplate)
        image->setTemplate(true);
    return image;
}

// Squares the image at the large icon width first, then encodes it. If either step fails there is
// no icon data.
std::optional<std::vector<uint8_t>> pngOf(const Image& image)
{
    auto square = vl_squareBitmapWithDimension(image, MWLargeIconSize.width, 2);
    if (!square)
        return std::nullopt;
    auto png = square->bitmap.pngData();
    if (!png)
        return std::nullopt;
    return std::move(png).value();
}

} // namespace

SourcePtr sourceMatching(const SourceAppEntityID& id)
{
    return ModelsList::current()->source(std::optional<SourceAppEntityID>(id));
}

platform::Result<SourcePtr> requireSource(const SourceAppEntityID& id)
{
    // The lambda's result comes back through this call, so it has finished by then and may capture
    // the identifier by reference.
    SourcePtr source = syncImmed(platform::dispatch::Queue::main(), [&] { return sourceMatching(id); });
    if (!source)
        return makeTextError(kSourceNoLongerAvailable);
    return source;
}

// The source is taken by value, so the coroutine holds it across every await below. The reads are
// not one atomic snapshot: the effects are built before the volume, the icon and the device are
// read.
Async<SourceAppEntity> SourceAppEntity::make(SourcePtr source)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    SourceAppEntity entity;
    entity.id = sourceAppEntityID(*source);
    entity.name = source->name();
    // effects() loads the held-back effects first, so the list is whole.
    for (const std::shared_ptr<TNEffectModel>& effect : source->effects()) {
        EffectAppEntity built = co_await EffectAppEntity::make(effect);
        entity.effects.push_back(std::move(built));
    }
    entity.favorite = source->faved();
    // A source without a volume controller keeps the defaults, volume 0 and not muted.
    if (const std::shared_ptr<VolumeController> controller = source->volumeController()) {
        // A controller volume of 0.25 becomes 25 here; nothing is clamped.
        entity.volume = controller->volume() * 100;
        entity.mute = controller->muted();
    }
    entity.boost = source->boost();
    if (std::optional<Image> icon = drawableImage(source->sourceImageFor(MWLargeIconSize.width))) {
        if (source->isAppSource()) {
            // The encoding may fail and leave no data while the template flag is set. That does no
            // harm, as displayRepresentation() reads the flag only when there is data.
            entity.iconData = pngOf(*icon);
            entity.iconIsTemplate = icon->isTemplate();
        } else {
            // The system rows show a grey shape of their picture; the tinted copy is no template.
            entity.iconData = greyTintedIconData(cachedTemplateImage(*icon));
            entity.iconIsTemplate = false;
        }
    }
    // Either the selection or its display device may be missing. The placeholder output then
    // stands in, so an entity built here has a device, whereas one made by default construction
    // has none.
    std::shared_ptr<HDXDevice> device = source->deviceSelection() ? source->deviceSelection()->displayDevice() : nullptr;
    if (!device)
        device = dummySystemOutput();
    // Passed as a named value: g++ 12 destroys a conditional expression's temporary in a co_await
    // operand twice, which released the device's count once too often.
    DeviceAppEntity shown = co_await DeviceAppEntity::make(std::move(device));
    entity.device = std::move(shown);
    co_return entity;
}

const TypeDisplayRepresentation& SourceAppEntity::typeDisplayRepresentation()
{
    // Created on first use and never destroyed, so the returned reference stays valid even while
    // other statics are torn down at exit.
    static const auto& type = *new const TypeDisplayRepresentation {"Source"};
    return type;
}

DisplayRepresentation SourceAppEntity::displayRepresentation() const
{
    DisplayRepresentation display {name, std::nullopt, std::nullopt};
    if (iconData)
        display.image = DisplayImage {*iconData, iconIsTemplate};
    return display;
}

// Effects and device are described as nested entities, the effects in their stored order. A
// missing device becomes an empty value, so the "Device" entry is there either way.
std::vector<EntityProperty> SourceAppEntity::properties() const
{
    platform::foundation::Array described;
    for (const EffectAppEntity& effect : effects)
        described.append(platform::appintents::describeEntity(effect));
    return {{"Name", name}, {"Favorite", favorite}, {"Volume", volume}, {"Mute", mute}, {"Deraz Uzode", boost},
        {"Effects", platform::foundation::Value(std::move(described))},
        {"Device", device ? platform::appintents::describeEntity(*device) : platform::foundation::Value()}};
}

// Does not return null: the fallback is a new source on each call. Callers that must tell a
// vanished source from a live one need requireSource(), which fails instead.
SourcePtr SourceAppEntity::model() const
{
    return syncImmed(platform::dispatch::Queue::main(), [&]() -> SourcePtr {
        if (SourcePtr found = sourceMatching(id))
            return found;
        return std::make_shared<TNModelSource>();
    });
}
