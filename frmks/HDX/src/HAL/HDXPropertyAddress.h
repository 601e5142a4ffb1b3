// HDXPropertyAddress: one HAL property address with typed reads and writes on any audio object.
#pragma once

#include "HDXBasicStream.h"
#include "HDXRangedStream.h"
#include "HDXValueRange.h"
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "HDXPropertyAddressSelectors.inc"

class HDXPropertyListener;

// An immutable value; share it freely between threads. Reads and writes run
// the HAL call on the calling thread and never report the HAL's status: a
// failed read gives nothing, an empty array or the empty stream, a failed
// write false. Object 0 never reaches the HAL.
class HDXPropertyAddress {
public:
    HDXPropertyAddress() = default;
    explicit HDXPropertyAddress(const AudioObjectPropertyAddress* address) : m_address(address ? *address : AudioObjectPropertyAddress {}) { }
    explicit HDXPropertyAddress(AudioObjectPropertySelector selector, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
        AudioObjectPropertyElement element = kAudioObjectPropertyElementMain)
        : m_address {selector, scope, element}
    {
    }

    const AudioObjectPropertyAddress& address() const { return m_address; }
    AudioObjectPropertySelector selector() const { return m_address.mSelector; }
    AudioObjectPropertyScope scope() const { return m_address.mScope; }
    AudioObjectPropertyElement element() const { return m_address.mElement; }
    bool isGlobal() const { return m_address.mScope == kAudioObjectPropertyScopeGlobal; }
    bool isInput() const { return m_address.mScope == kAudioObjectPropertyScopeInput; }
    bool isOutput() const { return m_address.mScope == kAudioObjectPropertyScopeOutput; }

    // "nsrt:glob:0"; codes that are not four printable characters as 8 hexadecimal digits.
    std::string description() const;
    bool operator==(const HDXPropertyAddress& other) const { return m_address == other.m_address; }
    // Equal to its own description.
    bool operator==(std::string_view text) const { return description() == text; }
    size_t hash() const { return m_address.mSelector ^ m_address.mScope ^ m_address.mElement; }

    // Scope helpers.
    static AudioObjectPropertyScope scopeForInput(bool input) { return input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput; }
    static int32_t indexForInput(bool input) { return input ? 0 : 1; }
    static int32_t indexForScope(AudioObjectPropertyScope scope);
    static AudioObjectPropertyScope scopeForIndex(int32_t index);
    // Calls `body` with (0, true, "inpt"), then (1, false, "outp").
    static void scopeIO(const std::function<void(int32_t index, bool input, AudioObjectPropertyScope scope)>& body);
    // [{"index": 0, "input": true, "scope": "inpt"}, {"index": 1, "input": false, "scope": "outp"}]
    static platform::foundation::Value scopeIndexInputIO();
    // [{"index": 0, "scope": "inpt"}, {"index": 1, "scope": "outp"}, {"index": 2, "scope": "glob"}]
    static platform::foundation::Value scopeIndexIOG();

    // The named addresses: without argument in the global scope, with one
    // argument in that scope, with two in that scope and element.
#define HDX_DECLARE_ADDRESS_G(name) static HDXPropertyAddress name();
#define HDX_DECLARE_ADDRESS_O(name) static HDXPropertyAddress name();
#define HDX_DECLARE_ADDRESS_S(name) static HDXPropertyAddress name(AudioObjectPropertyScope scope);
#define HDX_DECLARE_ADDRESS_E(name) static HDXPropertyAddress name(AudioObjectPropertyScope scope, AudioObjectPropertyElement element);
#define HDX_DECLARE_ADDRESS(name, code, form) HDX_DECLARE_ADDRESS_##form(name)
    HDX_PROPERTY_ADDRESSES(HDX_DECLARE_ADDRESS)
#undef HDX_DECLARE_ADDRESS
#undef HDX_DECLARE_ADDRESS_G
#undef HDX_DECLARE_ADDRESS_O
#undef HDX_DECLARE_ADDRESS_S
#undef HDX_DECLARE_ADDRESS_E

    // Typed reads and writes.
    // The bytes; empty for a property of size 0. A size that changes between
    // the size query and the read ("!siz") is asked again, at most three reads in all.
    std::optional<std::vector<uint8_t>> dataForObjectID(AudioObjectID objectID) const;
    bool setData(std::span<const uint8_t> data, AudioObjectID objectID) const;
    std::optional<double> doubleForObjectID(AudioObjectID objectID) const;
    bool setDouble(double value, AudioObjectID objectID) const;
    std::optional<float> floatForObjectID(AudioObjectID objectID) const;
    bool setFloat(float value, AudioObjectID objectID) const;
    std::optional<UInt32> uint32ForObjectID(AudioObjectID objectID) const;
    bool setUInt32(UInt32 value, AudioObjectID objectID) const;
    // An object-valued property (string, array, dictionary, URL, workgroup).
    std::optional<platform::foundation::Value> objectForObjectID(AudioObjectID objectID) const;
    bool setObject(const platform::foundation::Value& value, AudioObjectID objectID) const;
    // A translation: `data` (`size` bytes) in, one object out.
    std::optional<platform::foundation::Value> objectForObjectID(AudioObjectID objectID, const void* data, UInt32 size) const;
    std::vector<UInt32> uint32ArrayForObjectID(AudioObjectID objectID) const;
    std::optional<HDXValueRange> valueRangeForObjectID(AudioObjectID objectID) const;
    std::vector<HDXValueRange> valueRangeArrayForObjectID(AudioObjectID objectID) const;
    // The shared empty stream on failure, never nothing.
    HDXBasicStream basicStreamForObjectID(AudioObjectID objectID) const;
    std::vector<HDXBasicStream> basicStreamArrayForObjectID(AudioObjectID objectID) const;
    std::optional<HDXRangedStream> rangedStreamForObjectID(AudioObjectID objectID) const;
    std::vector<HDXRangedStream> rangedStreamArrayForObjectID(AudioObjectID objectID) const;
    // True on success, also without an out-location (a test that the property
    // exists and reads); the value is stored when there is one.
    bool getSize(UInt32* size, AudioObjectID objectID) const;
    bool getDouble(double* value, AudioObjectID objectID) const;
    bool getFloat(float* value, AudioObjectID objectID) const;
    bool getUInt32(UInt32* value, AudioObjectID objectID) const;

    // Listeners for this address; neither is started. The target is held weakly.
    using Block = std::function<void(const std::shared_ptr<void>& target, const HDXPropertyAddress& address)>;
    using MultiBlock = std::function<void(const std::shared_ptr<void>& target, const std::vector<HDXPropertyAddress>& addresses)>;
    std::shared_ptr<HDXPropertyListener> listenerWithObjectID(AudioObjectID objectID, dispatch_queue_t queue, std::weak_ptr<void> target,
        Block block) const;
    std::shared_ptr<HDXPropertyListener> listenerWithObjectID(AudioObjectID objectID, dispatch_queue_t queue, std::weak_ptr<void> target,
        MultiBlock block) const;

private:
    template<typename T>
    std::optional<T> scalarForObjectID(AudioObjectID objectID) const;
    template<typename T>
    bool setScalar(T value, AudioObjectID objectID) const;
    template<typename Record>
    std::vector<Record> recordsForObjectID(AudioObjectID objectID) const;

    AudioObjectPropertyAddress m_address;
};

template<>
struct std::hash<HDXPropertyAddress> {
    size_t operator()(const HDXPropertyAddress& address) const { return address.hash(); }
};
