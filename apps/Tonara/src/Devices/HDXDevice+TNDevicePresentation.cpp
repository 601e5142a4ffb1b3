// HDXDevice+TNDevicePresentation: the device questions of lists and menus.
#include "HDXDevice+TNDevicePresentation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceAttached.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "HDXDeviceIcon.h"
#include "HDXVirtualDeviceConfig.h"
#include "MWImageAdditions.h"
#include "KSAudiodClient.h"
#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"
#include "platform/Dispatch/Queue.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "RLYDeviceConnectionState.h"
#include "RLYNetworkDevice.h"
#include "TNBluetooth.h"
#include "platform/AppKit/NamedImages.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/ImageDestination.h"
#include "platform/CoreGraphics/SystemSymbols.h"
#include "platform/Foundation/Array.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using platform::foundation::Value;
using platform::graphics::Image;

namespace {

constexpr std::string_view kDisconnectedPrefix = "disconnected:";

// Each erase resumes the search where the part stood, so back-to-back repeats go too, but a match
// formed across the cut is not found: taking "ab" out of "aabb" leaves "ab". The part must not be
// empty, as an empty one is found at every position and the loop would not end.
void removeAll(std::string& text, std::string_view part)
{
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

bool isReachable(const HDXDevice& device)
{
    const platform::observation::AnyValue value = device.valueForKey("isReachable");
    // A missing value or one of another type gives null here and counts as not reachable.
    const bool* reachable = value.get<bool>();
    return reachable && *reachable;
}

// A string as it is, anything else as its %@ text.
std::string plainText(const Value& value)
{
    if (const std::string* text = value.string())
        return *text;
    return value.description();
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// The shortest text that reads back as the same number, with a point kept on whole numbers ("1.0").
std::string doubleText(double value)
{
    char text[32];
    // to_chars writes no terminating zero, so the string is built from the returned end pointer.
    const auto written = std::to_chars(text, text + sizeof text, value);
    std::string result(text, written.ptr);
    // 1 becomes "1.0" and -1 becomes "-1.0", while 0.5 and 1e+22 stay as they are. Infinities and
    // NaN are left out, since ".0" after "inf" would make no sense.
    if (std::isfinite(value) && result.find_first_of(".e") == std::string::npos)
        result += ".0";
    return result;
}

// The template icons made for a device, by the text of their size ("{16, 16}").
struct TemplateIcons {
    std::map<std::string, Image> bySize;
};
// Only the address of this constant matters: it is the key under which a device's TemplateIcons
// are attached. Its value is never read.
const char kTemplateIconsKey = 0;

// An icon that states no size gets the default point size of symbols, so that a drawn image never
// starts from an empty rectangle.
CGSize sizeOf(const HDXDeviceIcon& icon)
{
    if (icon.size.isZero())
        return {Image::kSymbolPointSize, Image::kSymbolPointSize};
    return {icon.size.width, icon.size.height};
}

} // namespace

std::optional<Image> deviceIconImage(const HDXDeviceIcon& icon)
{
    std::optional<Image> image;
    switch (icon.source) {
    case HDXDeviceIcon::Source::Symbol:
        image = Image::systemSymbol(icon.name);
        break;
    case HDXDeviceIcon::Source::File:
        if (auto bitmap = platform::graphics::Bitmap::readPNG(icon.name))
            image = Image::bitmap(std::make_shared<const platform::graphics::Bitmap>(std::move(bitmap).value()));
        break;
    case HDXDeviceIcon::Source::Resource: {
        // The handler keeps its own copy of the name because the image can outlive the icon it was
        // made from.
        auto drawn = Image::drawn(sizeOf(icon), false, [name = icon.name](platform::graphics::DrawingContext& context, CGRect rect) {
            context.setFillColor(platform::graphics::Color::black());
            platform::graphics::SystemSymbols::draw(context, name, rect);
            return true;
        });
        if (drawn)
            image = std::move(drawn).value();
        break;
    }
    }
    // The icon decides whether it is a template here; templateIcon() later overrides that on its
    // own copy.
    if (image)
        image->setTemplate(icon.isTemplate);
    return image;
}

const std::optional<Image>& noRedirectIcon()
{
    // The lookup runs once even when several threads ask first, and a missing image is remembered
    // as well. The object is never deleted, so the returned reference stays valid until the
    // process ends.
    static const auto* icon = new const std::optional<Image>([]() -> std::optional<Image> {
        std::optional<Image> named = platform::appkit::NamedImages::imageNamed("device.noredirect");
        if (named)
            named->setTemplate(true);
        return named;
    }());
    return *icon;
}

std::optional<Image> templateIcon(const HDXDevice& device, CGSize size)
{
    const std::shared_ptr<HDXDevice> noRedirect = noRedirectDevice();
    const std::shared_ptr<HDXDevice> tracking = trackSystemEffectsDevice();
    // The placeholders are recognised by identity, not by UID. Their shared image is returned in
    // its own size, ignoring the one asked for, and skips the cache. Without that image they go on
    // like any other device.
    if ((&device == noRedirect.get() || &device == tracking.get()) && noRedirectIcon())
        return noRedirectIcon();
    TemplateIcons& icons = attachedState<TemplateIcons>(device, &kTemplateIconsKey);
    const std::string key = HDXIconSize {size.width, size.height}.description();
    // Only finished images are stored, so a device that has no icon yet is asked again on the next
    // call.
    if (auto cached = icons.bySize.find(key); cached != icons.bySize.end())
        return cached->second;

    const HDXDeviceIconRef icon = device.deviceIcon();
    std::optional<Image> source = icon ? deviceIconImage(*icon) : std::nullopt;
    if (!source)
        return std::nullopt;
    source->setTemplate(true);
    const CGSize noted = source->size();
    // The handler captures the image and its size by value and never touches the device. An image
    // already handed out therefore keeps drawing the old icon after a change, which is why the
    // cache has to be dropped then.
    auto drawn = Image::drawn(size, false, [image = *source, noted](platform::graphics::DrawingContext& context, CGRect destination) {
        image.draw(context, aspectFitRect(noted, destination), platform::graphics::CompositeOperation::SourceOver, 1.0);
        return true;
    });
    if (!drawn)
        return std::nullopt;
    Image made = std::move(drawn).value();
    made.setTemplate(true);
    icons.bySize.emplace(key, made);
    return made;
}

void resetTemplateIcons(const HDXDevice& device)
{
    // All sizes go at once; the next templateIcon() call for a size reads the device's icon anew.
    attachedState<TemplateIcons>(device, &kTemplateIconsKey).bySize.clear();
}

std::optional<std::vector<uint8_t>> icnsData(const HDXDevice& device)
{
    std::vector<uint8_t> data;
    // The destination writes into the vector above and is told to expect one image, so exactly one
    // must be added before finalize(). The bytes are complete only once that call has succeeded.
    std::unique_ptr<platform::graphics::ImageDestination> destination
        = platform::graphics::ImageDestination::create(data, platform::graphics::kICNSTypeIdentifier, 1);
    if (!destination)
        return std::nullopt;
    const HDXDeviceIconRef icon = device.deviceIconForSize(HDXIconSize {MWLargeIconSize.width, MWLargeIconSize.height});
    std::optional<Image> image = icon ? deviceIconImage(*icon) : std::nullopt;
    if (!image)
        return std::nullopt;
    constexpr platform::graphics::Color kMidGrey = platform::graphics::Color::grey(0.5);
    auto square = vl_squareBitmapWithDimension(vl_imageWithTint(*image, kMidGrey), 128, 1);
    if (!square)
        return std::nullopt;
    destination->addImage(square->bitmap);
    if (!destination->finalize())
        return std::nullopt;
    return data;
}

void logDebugDescription(const HDXDevice& device)
{
    // Checked first, so that an inactive debugger costs neither the archive nor the lock lookups
    // below.
    if (!TNAudioDebugLogIsActive())
        return;
    const std::string archive = debugText(device.archive(), "\t\t");
    std::string locks;
    // lockBinding() takes a shared pointer to a non-const device, hence the cast; the bindings are
    // only read here. The device must already be owned by a shared pointer, or shared_from_this()
    // throws.
    const auto shared = std::const_pointer_cast<HDXDevice>(device.shared_from_this());
    for (LockedSettings setting : allLockedSettings)
        locks += "\t\t" + std::string(caseName(setting)) + " locked: " + boolText(lockBinding(shared, setting).get()) + "\n";
    const std::optional<Value> priority = device.overrideForKey(rawValue(HDXDeviceCustomOverride::sortPriority));
    // A missing override and one that is no number both print as "-1.0".
    const std::optional<double> sortPriority = priority ? priority->doubleValue() : std::nullopt;
    // Everything that comes from the device is turned into text on the caller's thread, so the
    // queued block holds strings only and neither reads the device nor keeps it alive.
    const std::string overrides = "\tsortPriority: " + doubleText(sortPriority.value_or(-1.0)) + "\n"
        + "\tnickname: " + nickname(device).value_or("") + "\n"
        + "\thidden: " + boolText(hiddenFromUI(device)) + "\n"
        + "\tignored: " + boolText(isIgnored(device)) + "\n"
        + "\tmaxVolume: " + doubleText(maxVolume(device)) + "\n"
        + "\tbalance: " + doubleText(device.balance()) + "\n"
        + "\tsoftwareVolume: " + boolText(forceSoftwareVolume(device)) + "\n"
        + "\tlocks:\n" + locks;
    // The daemon may take its time to answer: not on the caller's thread.
    platform::dispatch::Queue::global(platform::dispatch::QoS::Utility)->async(
        [description = device.description(), uid = device.deviceUID().value_or(""), archive, overrides] {
            std::shared_ptr<HDXVirtualDeviceConfig> config = KSAudiodClient::sharedClient()->virtualDeviceForUID(uid);
            const std::string configuration = config ? debugText(config->archive(), "\t\t") : "";
            // Asked again because the debugger may have been switched off while the block waited
            // or the daemon answered.
            if (TNAudioDebugLogIsActive())
                MWLogDebuggerMessage(TNAudioDebuggerName,
                    description + "\n\tarchive:\n" + archive + "\n\tconfig:\n" + configuration + "\n" + overrides);
        });
}

bool supportsBeingSetAsSystemDevice(const HDXDevice& device)
{
    // The order matters: a network receiver is accepted without any Bluetooth lookup. Every other
    // device goes through awaitingConnection(), so its rule about the calling thread holds here
    // too.
    return isRLYDevice(device) || awaitingConnection(device) || device.canBeDefaultDevice();
}

bool supportsBeingSetAsSystemEffectsDevice(const HDXDevice& device)
{
    // Inputs are turned away before any connection is looked up.
    if (!isOutput(device))
        return false;
    return isRLYDevice(device) || awaitingConnection(device) || device.canBeSoundEffectsDevice();
}

std::optional<std::string> bluetoothKey(const HDXDevice& device)
{
    // The device is asked first, so the Bluetooth object is not touched for other kinds of device.
    if (!device.isBluetooth() || !TNBluetooth::shared()->hasPermissions())
        return std::nullopt;
    std::string key = device.deviceUID().value_or("");
    // Both prefixes are matched by case, so they must be removed before the key is lower-cased;
    // afterwards the capital one would no longer be found. "DISCONNECTED_BT:AA-BB-CC-DD-EE-FF" on
    // an output ends as "aa-bb-cc-dd-ee-ff:output".
    removeAll(key, TNDisconnectedBluetoothUIDPrefix);
    removeAll(key, kDisconnectedPrefix);
    // The audio devices' UIDs carry their direction already; the key names it once.
    const std::string_view direction = device.isInput() ? ":input" : ":output";
    if (!key.ends_with(direction))
        key += direction;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

std::optional<TNBluetoothCounterpart> bluetoothCounterpart(const HDXDevice& device)
{
    const std::optional<std::string> key = bluetoothKey(device);
    if (!key)
        return std::nullopt;
    // The key names the direction after the address.
    auto bluetooth = platform::iobluetooth::IOBluetoothDevice::deviceWithAddressString(key->substr(0, key->rfind(':')));
    if (!bluetooth)
        return std::nullopt;
    // The manager is searched by an exact UID, so the address is put in capitals first and the
    // suffix added after, which keeps it in small letters: "AA-BB-CC-DD-EE-FF:output". A Bluetooth
    // input therefore also leads to the output of the same address.
    std::string uid = bluetooth->addressString();
    std::transform(uid.begin(), uid.end(), uid.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    uid += ":output";
    auto output = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
    if (!output)
        return std::nullopt;
    return TNBluetoothCounterpart {std::move(bluetooth), std::move(output)};
}

bool awaitingConnection(const HDXDevice& device)
{
    if (!device.isBluetooth())
        return false;
    if (std::optional<std::string> key = bluetoothKey(device)) {
        // Cutting at the last colon leaves addresses that contain colons whole. There is always
        // one, because bluetoothKey() ends every key in ":input" or ":output".
        const std::string address = key->substr(0, key->rfind(':'));
        if (auto paired = platform::iobluetooth::IOBluetoothDevice::deviceWithAddressString(address)) {
            if (paired->isConnected())
                return true;
            // A paired device without an address cannot be matched against the advertising ones,
            // so it is not looked up.
            if (!paired->addressString().empty() && TNBluetooth::shared()->isAdvertisingWithDeviceAddress(paired->addressString()))
                return true;
        }
    }
    // Also reached without the Bluetooth permission, or when the paired device is neither
    // connected nor advertising; the audio device's own state then decides.
    return device.isConnected() && device.isHidden();
}

bool tnIsReachable(const HDXDevice& device)
{
    // While such a device connects or activates it may not yet report itself reachable, and it
    // would otherwise drop out as unreachable in between.
    if (device.isBluetooth())
        return isReachable(device) || connecting(device) || activating(device);
    return isReachable(device);
}

bool tnConnecting(const HDXDevice& device)
{
    if (isDeviceGroup(device))
        return connecting(device);
    return connectionState(device) == RLYDeviceConnectionState::connecting;
}

CGRect aspectFitRect(CGSize imageSize, CGRect rect)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative sizes,
    // before the divisions below.
    if (!(imageSize.width > 0) || !(imageSize.height > 0))
        return rect;
    // The smaller ratio makes both sides fit: 32 by 16 into 20 by 20 gives 0.625, hence 20 by 10
    // with 5 left free above and below.
    const CGFloat scale = std::min(rect.size.width / imageSize.width, rect.size.height / imageSize.height);
    const CGSize fitted {imageSize.width * scale, imageSize.height * scale};
    const CGRect fit {{CGRectGetMidX(rect) - fitted.width / 2, CGRectGetMidY(rect) - fitted.height / 2}, fitted};
    std::shared_ptr<platform::graphics::GraphicsContext> current = platform::graphics::GraphicsContext::current();
    platform::graphics::DrawingContext* context = current ? current->drawingContext() : nullptr;
    // Without a context there is no pixel grid to align to, so the exact fit is returned,
    // fractions included.
    if (!context)
        return fit;
    // Rounding has to happen in device space, since a whole number of points need not be a whole
    // number of pixels under the context's transform.
    const CGRect destination = context->convertRectToDeviceSpace(rect);
    const CGRect device = context->convertRectToDeviceSpace(fit);
    // Whole pixels, never wider or taller than the destination's own.
    const CGFloat width = std::min(std::floor(destination.size.width), std::round(device.size.width));
    const CGFloat height = std::min(std::floor(destination.size.height), std::round(device.size.height));
    // The origin is rounded after the size, from the centre of the exact fit. With one pixel per
    // point, 16 by 9 into 15 by 15 at the origin fits as 15 by 8.44, becomes 15 by 8, and its y of
    // 3.5 rounds to 4.
    const CGRect pixels {{std::round(CGRectGetMidX(device) - width / 2), std::round(CGRectGetMidY(device) - height / 2)},
        {width, height}};
    return context->convertRectToUserSpace(pixels);
}

std::string debugText(const platform::foundation::Dictionary& values, std::string_view indent)
{
    // The entries point into the dictionary, which must stay unchanged until the text is done.
    std::vector<std::pair<std::string, const Value*>> entries;
    for (const auto& entry : values)
        entries.emplace_back(plainText(entry.key), &entry.value);
    // Sorting by key text makes two dumps comparable whatever order the dictionary yields. Keys
    // with the same text, such as the number 1 and the string "1", come in no fixed order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [key, value] : entries) {
        // Lists are handled before the line splitting, so an element that contains line breaks
        // keeps them unindented.
        if (const platform::foundation::Array* list = value->array()) {
            text.append(indent).append(key).append(": [");
            bool first = true;
            for (const Value& element : *list) {
                if (!first)
                    text += ", ";
                first = false;
                text += plainText(element);
            }
            text += "]\n";
            continue;
        }
        const std::string plain = plainText(*value);
        std::vector<std::string> lines;
        // The split always yields at least one line: an empty value gives one empty line and
        // prints as "key: ". A trailing line break counts as a further, empty line, so "a"
        // followed by a break takes the block form.
        for (size_t start = 0;;) {
            const size_t end = plain.find('\n', start);
            lines.push_back(plain.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        if (lines.size() == 1) {
            text.append(indent).append(key).append(": ").append(lines.front()).append("\n");
            continue;
        }
        text.append(indent).append(key).append(":\n");
        for (const std::string& line : lines)
            text.append(indent).append("\t").append(line).append("\n");
    }
    return text;
}
