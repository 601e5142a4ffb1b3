// HDXDeviceReference: the persistent identity of a device side or of a default role, kept as canonical JSON text.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HDXDevice;

// Attribute keys.
inline constexpr std::string_view HDXDeviceUIDKey = "uid";
inline constexpr std::string_view HDXDeviceInputKey = "i";
inline constexpr std::string_view HDXDeviceTransportTypeKey = "t";
inline constexpr std::string_view HDXDeviceGenericUIDKey = "gid";
inline constexpr std::string_view HDXDeviceManufacturerKey = "m";
inline constexpr std::string_view HDXDeviceModelKey = "md";
inline constexpr std::string_view HDXDeviceNameKey = "n";
inline constexpr std::string_view HDXDeviceTypeKey = "dt";
inline constexpr std::string_view HDXDeviceOnDemandKey = "od";
inline constexpr std::string_view HDXDeviceMaskedKey = "mk";

// Values of HDXDeviceTypeKey in virtual references.
inline constexpr std::string_view HDXDeviceTypeDefault = "d";
inline constexpr std::string_view HDXDeviceTypeSoundEffects = "e";

// The stereo mixdown device, a fixed output that no HAL lists.
inline constexpr AudioObjectID HDXStereoMixdownDeviceID = 0x7FFFFFFF;
inline constexpr std::string_view HDXStereoMixdownDeviceUID = "HDXStereoMixdownDevice";

// An immutable value whose copies share one storage, so a copy is "the same
// object" (isEqual() answers true at once) and costs a reference count. The
// text is what is stored and sent; equality, hashing and matching read the
// attributes, so a stored text with other spacing or key order still equals
// the canonical one. Any thread; the initialisers that read the HAL and the
// I/O registry do so on the calling thread.
class HDXDeviceReference {
public:
    // Creation. Initialisers that can find no reference return nothing.

    // The canonical text of `attributes` (sorted keys, no white space, "/" as
    // "\/"); `attributes` is kept as it is. Attributes the JSON writer cannot
    // write are a programming fault.
    static HDXDeviceReference initWithAttributes(platform::foundation::Dictionary attributes);
    // A stored text: it must be a brace-enclosed JSON object. The text is kept
    // unchanged; a USB generic UID in it is cut back to its last "::".
    static std::optional<HDXDeviceReference> initWithString(std::string_view text);
    // The reference of a live HAL device, side `input` (or the whole device);
    // nothing for the input side of the stereo mixdown device, an unreadable
    // or internal UID, or a side without channels.
    static std::optional<HDXDeviceReference> initWithDeviceID(AudioObjectID deviceID, std::optional<bool> input);
    // As initWithDeviceID() when the HAL knows the UID, else {"uid", "i"}.
    static std::optional<HDXDeviceReference> initWithDeviceUID(const std::string& uid, std::optional<bool> input);
    static HDXDeviceReference initWithVirtualDefaultInputDevice();
    static HDXDeviceReference initWithVirtualDefaultOutputDevice();
    static HDXDeviceReference initWithVirtualSoundEffectsDevice();

    // The same attributes with "i" replaced by `input`, or removed for nothing.
    HDXDeviceReference deviceReferenceWithInput(std::optional<bool> input) const;

    // Nothing for no value or a text that is not a reference.
    static std::optional<HDXDeviceReference> convertFromString(const platform::foundation::Value* object);
    static std::optional<HDXDeviceReference> convertFromString(std::string_view text) { return initWithString(text); }

    // Validity: the brace test on a string, without parsing it.
    static bool isDeviceReferenceValid(const HDXDeviceReference&) { return true; }
    static bool isDeviceReferenceValid(const platform::foundation::Value* object);
    // An array whose every element passes (an empty array passes).
    static bool areDeviceReferencesValid(const platform::foundation::Value* object);

    // The generic form of a UID for a transport ("usb " or "dprt"); nothing
    // for other transports and for UIDs that have none. USB rules consult the
    // I/O registry and, for "AppleUSBAudioEngine:" UIDs, the system version.
    static std::optional<std::string> genericUIDForDeviceUID(std::string_view uid, UInt32 transportType);

    // The text, and the text as a string value.
    const std::string& string() const;
    platform::foundation::Value value() const { return platform::foundation::Value(string()); }
    std::string description() const { return string(); }
    size_t length() const;   // In UTF-16 units.

    const platform::foundation::Dictionary& attrs() const;
    // One attribute, or nothing.
    const platform::foundation::Value* attribute(std::string_view key) const;

    // Derived properties; nothing where the attribute is absent or not a string.
    std::optional<std::string> deviceUID() const;
    std::optional<std::string> genericUID() const;
    std::optional<platform::foundation::Value> input() const;
    std::optional<std::string> type() const;
    bool isVirtual() const;    // No "uid", and an "i".
    bool isDefault() const;    // No "uid", and "dt" is "d".
    bool isOnDemand() const;   // "od" as a boolean, false when absent.
    bool isGeneric() const;    // "gid" present.

    // Attribute equality: virtual references by "i" and "dt"; others by "i"
    // and "uid" and, when both are generic, by generic equality, save that
    // "t" absent on both sides counts as alike, so a reference always equals
    // itself. "od" and "mk" never take part. A string argument is parsed first.
    bool isEqual(const HDXDeviceReference& other) const;
    bool isEqual(std::string_view text) const;
    bool isEqual(const platform::foundation::Value* object) const;
    // "i", "m", "md" and "n" alike, and "gid" and "t" present and alike; the UIDs are not compared.
    bool isGenericallyEqual(const HDXDeviceReference& other) const;
    bool isGenericallyEqual(std::string_view text) const;
    // The side of "i" ^ the hash of "uid": equal references always hash alike.
    size_t hash() const;

    // Whether `device` is the one this reference names, asked of the device
    // manager's directory (HDXDeviceDirectory). False for no device.
    bool isMatchForDevice(const std::shared_ptr<HDXDevice>& device) const;

    bool operator==(const HDXDeviceReference& other) const { return isEqual(other); }
    bool isSameObject(const HDXDeviceReference& other) const { return m_storage == other.m_storage; }

    struct Hash {
        size_t operator()(const HDXDeviceReference& reference) const { return reference.hash(); }
    };

    // Opaque: defined in HDXDeviceReference.cpp.
    struct Storage;

private:
    explicit HDXDeviceReference(std::shared_ptr<const Storage> storage) : m_storage(std::move(storage)) { }

    std::shared_ptr<const Storage> m_storage;   // Never null.
};

template<>
struct std::hash<HDXDeviceReference> {
    size_t operator()(const HDXDeviceReference& reference) const { return reference.hash(); }
};
