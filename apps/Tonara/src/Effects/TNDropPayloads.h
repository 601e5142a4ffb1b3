// What models carry when they are dragged, copied and pasted: their content types, the payload bytes, and the reading back.
#pragma once

// A model travels as a keyed archive of its record written for drag and
// drop (so a fresh uuid). A pasteboard is open to every program of the user,
// so reading admits property-list classes only, within size and nesting
// bounds, and makes only a registered class of the family the caller
// expects: anything else is refused (the unarchiving error, or invalidType),
// and nothing is added anywhere. Main thread, except where said.
//
//     auto bytes = TNEncodeModelForDrop(*effect);                     // to the pasteboard under kEffectContentType
//     auto copy = TNDecodeForDrop<TNEffectModel>(*bytes);              // a new effect with the payload's uuid

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "MWApplicationReference.h"
#include "StorableModel.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/Transferable.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"

class HDXDevice;
class TNEffectModel;
class TNPreset;

inline constexpr const char* kApplicationContentType = "com.velmora.tonara.application";
inline constexpr const char* kDeviceContentType = "com.velmora.tonara.device";
inline constexpr const char* kEffectContentType = "com.velmora.tonara.effect";

// Bounds of a payload: its bytes, its containers' depth and its values in all.
inline constexpr size_t kMaxDropPayloadSize = 8 * 1024 * 1024;
inline constexpr size_t kMaxDropPayloadDepth = 64;
inline constexpr size_t kMaxDropPayloadValues = 200000;

inline constexpr const char* kInvalidApplicationReferencePayload = "Invalid application reference drop payload";

// Declares the three types, each of its own kind; once per process, any thread.
void TNDeclareDropContentTypes();

// Content types of each kind, most specific first; the first is what it travels as.
std::vector<std::string> TNEffectTypeIdentifiers();

// The model payload of the model's record for drag and drop.
[[nodiscard]] platform::Result<platform::foundation::Data> TNEncodeModelForDrop(const StorableModel& model);
// A new model of a registered class of `family` from a payload, taking the
// payload's uuid (or a fresh one when it has none).
[[nodiscard]] platform::Result<std::shared_ptr<StorableModel>> TNDecodeModelFromDrop(const platform::foundation::Data& data,
    std::string_view family);
template<typename T>
[[nodiscard]] platform::Result<std::shared_ptr<T>> TNDecodeForDrop(const platform::foundation::Data& data)
{
    auto made = TNDecodeModelFromDrop(data, T::kStorableClassName);
    if (!made)
        return made.error();
    return std::dynamic_pointer_cast<T>(*made);
}
// The payload's record, read under the same rules, for callers that look before they make.
[[nodiscard]] platform::Result<platform::foundation::Value> TNUnarchiveDropPayload(const platform::foundation::Data& data,
    bool admitNull);

// An application reference as the keyed archive of its property-list form
// (null for none). Reading refuses a form that names no application.
[[nodiscard]] platform::Result<platform::foundation::Data> TNEncodeApplicationReferenceForDrop(
    const std::shared_ptr<MWApplicationReference>& reference);
[[nodiscard]] platform::Result<std::shared_ptr<MWApplicationReference>> TNApplicationReferenceFromDrop(
    const platform::foundation::Data& data);

// An audio device as the device manager's archive of it. Reading refuses
// what is over the payload bounds or names no device (the unarchiving
// error); it answers the object this process holds for the device, or a
// disconnected one the manager keeps from then on. Any thread.
[[nodiscard]] platform::Result<platform::foundation::Data> TNEncodeDeviceForDrop(const std::shared_ptr<HDXDevice>& device);
[[nodiscard]] platform::Result<std::shared_ptr<HDXDevice>> TNDeviceFromDrop(const platform::foundation::Data& data);
[[nodiscard]] platform::Result<platform::appkit::PasteboardItem> TNPasteboardItemForDevice(const std::shared_ptr<HDXDevice>& device);

// The transfer representations of the kinds that answer none of their own:
// presets and application references travel as file URLs, audio devices as
// the device type; each runs its conversion on the main actor.
platform::appkit::DataRepresentation<TNPreset> TNPresetTransferRepresentation();
platform::appkit::DataRepresentation<MWApplicationReference> TNApplicationReferenceTransferRepresentation();
platform::appkit::DataRepresentation<HDXDevice> TNDeviceTransferRepresentation();

// The pasteboard item of an effect: its payload under the effect type.
[[nodiscard]] platform::Result<platform::appkit::PasteboardItem> TNPasteboardItemForEffect(const TNEffectModel& effect);

// Reads effects out of item providers; any thread: the decoding runs on the
// main queue, inline when already there.
struct TNEffectDropReader {
    static std::vector<std::string> readableTypeIdentifiersForItemProvider() { return {kEffectContentType}; }
    static platform::Result<std::shared_ptr<TNEffectModel>> objectWithItemProviderData(const platform::foundation::Data& data,
        const std::string& type);
};

// Drags out of the application's views never slide back when cancelled or refused; once per process.
void TNInstallDraggingWithoutSlideBack();
