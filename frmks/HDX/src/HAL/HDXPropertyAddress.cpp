// HDXPropertyAddress: the named addresses, the "!siz" retry and the typed reads and writes.
#include "HDXPropertyAddress.h"

#include "HDXPropertyListener.h"
#include "NSString+HDX.h"
#include "platform/CoreAudio/ObjectReference.h"

#include <cstring>

using platform::foundation::Value;

namespace {

// Two retries after the first read: a property that keeps changing size gives up.
constexpr int kMaxReads = 3;

// The parameter is a reference to exactly five chars, four characters and the terminator, so a
// selector literal of any other length does not compile.
constexpr UInt32 code(const char (&text)[5])
{
    return kFourCC(text);
}

} // namespace

// The four forms differ in what the caller chooses. G passes the selector alone and leaves scope
// and element to the constructor's defaults.
#define HDX_DEFINE_ADDRESS_G(name, selector)                                     \
    HDXPropertyAddress HDXPropertyAddress::name()                                \
    {                                                                            \
        return HDXPropertyAddress(code(selector));                               \
    }
// O fixes the output scope, so the generated function takes no arguments.
#define HDX_DEFINE_ADDRESS_O(name, selector)                                     \
    HDXPropertyAddress HDXPropertyAddress::name()                                \
    {                                                                            \
        return HDXPropertyAddress(code(selector), kAudioObjectPropertyScopeOutput); \
    }
// S lets the caller pick the scope and leaves the element to the constructor's default.
#define HDX_DEFINE_ADDRESS_S(name, selector)                                     \
    HDXPropertyAddress HDXPropertyAddress::name(AudioObjectPropertyScope scope)  \
    {                                                                            \
        return HDXPropertyAddress(code(selector), scope);                        \
    }
// E takes both scope and element, for properties that are addressed per element.
#define HDX_DEFINE_ADDRESS_E(name, selector)                                                                  \
    HDXPropertyAddress HDXPropertyAddress::name(AudioObjectPropertyScope scope, AudioObjectPropertyElement element) \
    {                                                                                                         \
        return HDXPropertyAddress(code(selector), scope, element);                                            \
    }
// The third argument is pasted onto the macro name, so an entry (name, selector, S) expands
// through HDX_DEFINE_ADDRESS_S. A new form letter in the list needs a macro of that suffix here.
#define HDX_DEFINE_ADDRESS(name, selector, form) HDX_DEFINE_ADDRESS_##form(name, selector)
HDX_PROPERTY_ADDRESSES(HDX_DEFINE_ADDRESS)

std::string HDXPropertyAddress::description() const
{
    return initWithAudioObjectPropertyAddress(&m_address);
}

// Every scope other than input and output maps to 2, so the way back through scopeForIndex() gives
// the global scope, not the scope that went in.
int32_t HDXPropertyAddress::indexForScope(AudioObjectPropertyScope scope)
{
    if (scope == kAudioObjectPropertyScopeInput)
        return 0;
    if (scope == kAudioObjectPropertyScopeOutput)
        return 1;
    return 2;
}

// Any index other than 0 and 1, negative ones included, yields the global scope; there is no
// failure result.
AudioObjectPropertyScope HDXPropertyAddress::scopeForIndex(int32_t index)
{
    if (index == 0)
        return kAudioObjectPropertyScopeInput;
    if (index == 1)
        return kAudioObjectPropertyScopeOutput;
    return kAudioObjectPropertyScopeGlobal;
}

// Calls `body` twice before returning, input first. The index passed agrees with indexForScope(),
// so it can serve as a subscript for per-side storage.
void HDXPropertyAddress::scopeIO(const std::function<void(int32_t, bool, AudioObjectPropertyScope)>& body)
{
    body(0, true, kAudioObjectPropertyScopeInput);
    body(1, false, kAudioObjectPropertyScopeOutput);
}

// The same index, side and scope triples that scopeIO() passes, as data. Keep the two in step.
Value HDXPropertyAddress::scopeIndexInputIO()
{
    using platform::foundation::Array;
    using platform::foundation::Dictionary;
    return Value(Array {
        Value(Dictionary {{"index", Value(int32_t(0))}, {"input", Value(true)}, {"scope", Value(uint32_t(kAudioObjectPropertyScopeInput))}}),
        Value(Dictionary {{"index", Value(int32_t(1))}, {"input", Value(false)}, {"scope", Value(uint32_t(kAudioObjectPropertyScopeOutput))}}),
    });
}

// Each entry stands at the array position named by its "index", matching indexForScope(). There is
// no "input" key, since the global entry belongs to neither side.
Value HDXPropertyAddress::scopeIndexIOG()
{
    using platform::foundation::Array;
    using platform::foundation::Dictionary;
    return Value(Array {
        Value(Dictionary {{"index", Value(int32_t(0))}, {"scope", Value(uint32_t(kAudioObjectPropertyScopeInput))}}),
        Value(Dictionary {{"index", Value(int32_t(1))}, {"scope", Value(uint32_t(kAudioObjectPropertyScopeOutput))}}),
        Value(Dictionary {{"index", Value(int32_t(2))}, {"scope", Value(uint32_t(kAudioObjectPropertyScopeGlobal))}}),
    });
}

// Asks for the size, then reads that many bytes. The property can grow between the two calls, so a
// size error starts again with a fresh size. Nothing means failure, while an empty vector means
// the property exists and holds no bytes.
std::optional<std::vector<uint8_t>> HDXPropertyAddress::dataForObjectID(AudioObjectID objectID) const
{
    if (objectID == kAudioObjectUnknown)
        return std::nullopt;
    for (int read = 0; read < kMaxReads; ++read) {
        UInt32 size = 0;
        if (AudioObjectGetPropertyDataSize(objectID, &m_address, 0, nullptr, &size) != kAudioHardwareNoError)
            return std::nullopt;
        if (size == 0)
            return std::vector<uint8_t>();
        std::vector<uint8_t> buffer(size);
        UInt32 returned = size;
        OSStatus status = AudioObjectGetPropertyData(objectID, &m_address, 0, nullptr, &returned, buffer.data());
        if (status == kAudioHardwareNoError) {
            // The property may have shrunk since its size was asked: with 16 bytes expected and 8
            // returned, the vector is cut to 8 so that no zero padding is taken for data.
            if (returned < buffer.size())
                buffer.resize(returned);
            return buffer;
        }
        // Only a size mismatch is worth another read; any other error ends the attempt at once.
        if (status != kAudioHardwareBadPropertySizeError)
            return std::nullopt;
    }
    // Reached when all three reads ended in a size error.
    return std::nullopt;
}

bool HDXPropertyAddress::setData(std::span<const uint8_t> data, AudioObjectID objectID) const
{
    if (objectID == kAudioObjectUnknown)
        return false;
    return AudioObjectSetPropertyData(objectID, &m_address, 0, nullptr, UInt32(data.size()), data.data()) == kAudioHardwareNoError;
}

// Reads straight into a T, so T must be a plain type with the property's own memory layout. The
// size is fixed by T, so there is no size query and no retry as in dataForObjectID().
template<typename T>
std::optional<T> HDXPropertyAddress::scalarForObjectID(AudioObjectID objectID) const
{
    if (objectID == kAudioObjectUnknown)
        return std::nullopt;
    // Zeroed first, so bytes that a shorter answer leaves unwritten read as zero.
    T value {};
    UInt32 size = sizeof value;
    if (AudioObjectGetPropertyData(objectID, &m_address, 0, nullptr, &size, &value) != kAudioHardwareNoError)
        return std::nullopt;
    return value;
}

// T is deduced from the argument and decides the byte count sent: setFloat() sends 4 bytes,
// setDouble() 8. Keep the parameter types of those setters equal to the property's type.
template<typename T>
bool HDXPropertyAddress::setScalar(T value, AudioObjectID objectID) const
{
    if (objectID == kAudioObjectUnknown)
        return false;
    return AudioObjectSetPropertyData(objectID, &m_address, 0, nullptr, sizeof value, &value) == kAudioHardwareNoError;
}

std::optional<double> HDXPropertyAddress::doubleForObjectID(AudioObjectID objectID) const
{
    return scalarForObjectID<double>(objectID);
}

bool HDXPropertyAddress::setDouble(double value, AudioObjectID objectID) const
{
    return setScalar(value, objectID);
}

std::optional<float> HDXPropertyAddress::floatForObjectID(AudioObjectID objectID) const
{
    return scalarForObjectID<float>(objectID);
}

bool HDXPropertyAddress::setFloat(float value, AudioObjectID objectID) const
{
    return setScalar(value, objectID);
}

std::optional<UInt32> HDXPropertyAddress::uint32ForObjectID(AudioObjectID objectID) const
{
    return scalarForObjectID<UInt32>(objectID);
}

bool HDXPropertyAddress::setUInt32(UInt32 value, AudioObjectID objectID) const
{
    return setScalar(value, objectID);
}

// The property's data is the reference itself, so it is read as a pointer-sized scalar and then
// turned into a Value by adoptObjectReference(). A failed read returns before that step.
std::optional<Value> HDXPropertyAddress::objectForObjectID(AudioObjectID objectID) const
{
    auto reference = scalarForObjectID<platform::coreaudio::ObjectReference>(objectID);
    if (!reference)
        return std::nullopt;
    return platform::coreaudio::adoptObjectReference(&*reference);
}

bool HDXPropertyAddress::setObject(const Value& value, AudioObjectID objectID) const
{
    // The HAL copies the value; ownership stays here.
    Value copy = value;
    // What is sent is the pointer, not the bytes of the Value, so `copy` has to outlive the
    // setScalar() call.
    platform::coreaudio::ObjectReference reference = &copy;
    return setScalar(reference, objectID);
}

// Reads a translation property: `data` is the input to translate and the result is an object. The
// input is needed only for the duration of the call.
std::optional<Value> HDXPropertyAddress::objectForObjectID(AudioObjectID objectID, const void* data, UInt32 size) const
{
    if (objectID == kAudioObjectUnknown)
        return std::nullopt;
    platform::coreaudio::ObjectReference output = nullptr;
    // The HAL reads the input through this record and writes the reference into `output` through
    // the pointer in it, which is why `output`, not `translation`, is adopted below. The cast is
    // there because the record's input field is a non-const pointer.
    AudioValueTranslation translation {const_cast<void*>(data), size, &output, sizeof output};
    UInt32 translationSize = sizeof translation;
    if (AudioObjectGetPropertyData(objectID, &m_address, 0, nullptr, &translationSize, &translation) != kAudioHardwareNoError)
        return std::nullopt;
    return platform::coreaudio::adoptObjectReference(&output);
}

// Splits the raw bytes into records. A failed read and an empty property both give an empty
// vector, so callers that must tell them apart use dataForObjectID().
template<typename Record>
std::vector<Record> HDXPropertyAddress::recordsForObjectID(AudioObjectID objectID) const
{
    std::vector<Record> records;
    auto data = dataForObjectID(objectID);
    if (!data)
        return records;
    // The division drops a trailing partial record: 10 bytes read as UInt32 give 2 values and the
    // last 2 bytes are ignored.
    records.resize(data->size() / sizeof(Record));
    // An empty property leaves records.data() null, and memcpy to null is
    // undefined even for no bytes.
    if (!records.empty())
        std::memcpy(records.data(), data->data(), records.size() * sizeof(Record));
    return records;
}

std::vector<UInt32> HDXPropertyAddress::uint32ArrayForObjectID(AudioObjectID objectID) const
{
    return recordsForObjectID<UInt32>(objectID);
}

// Nothing when the read fails, and also when withRange() itself returns nothing.
std::optional<HDXValueRange> HDXPropertyAddress::valueRangeForObjectID(AudioObjectID objectID) const
{
    auto range = scalarForObjectID<AudioValueRange>(objectID);
    return range ? HDXValueRange::withRange(&*range) : std::nullopt;
}

std::vector<HDXValueRange> HDXPropertyAddress::valueRangeArrayForObjectID(AudioObjectID objectID) const
{
    std::vector<HDXValueRange> ranges;
    // Builds each range directly from its bounds, in the HAL's order, without going through
    // withRange() as the single read does.
    for (const AudioValueRange& range : recordsForObjectID<AudioValueRange>(objectID))
        ranges.emplace_back(range.mMinimum, range.mMaximum);
    return ranges;
}

// A failed read becomes the empty stream, so unlike the other single reads there is no separate
// failure result.
HDXBasicStream HDXPropertyAddress::basicStreamForObjectID(AudioObjectID objectID) const
{
    auto desc = scalarForObjectID<AudioStreamBasicDescription>(objectID);
    return desc ? HDXBasicStream(*desc) : HDXBasicStream::empty();
}

std::vector<HDXBasicStream> HDXPropertyAddress::basicStreamArrayForObjectID(AudioObjectID objectID) const
{
    std::vector<HDXBasicStream> streams;
    for (const AudioStreamBasicDescription& desc : recordsForObjectID<AudioStreamBasicDescription>(objectID))
        streams.emplace_back(desc);
    return streams;
}

std::optional<HDXRangedStream> HDXPropertyAddress::rangedStreamForObjectID(AudioObjectID objectID) const
{
    auto desc = scalarForObjectID<AudioStreamRangedDescription>(objectID);
    return desc ? HDXRangedStream::withDesc(&*desc) : std::nullopt;
}

std::vector<HDXRangedStream> HDXPropertyAddress::rangedStreamArrayForObjectID(AudioObjectID objectID) const
{
    std::vector<HDXRangedStream> streams;
    for (const AudioStreamRangedDescription& desc : recordsForObjectID<AudioStreamRangedDescription>(objectID))
        streams.emplace_back(desc);
    return streams;
}

// A null `size` turns this into a test of whether the property answers. On failure `*size` is left
// as it was.
bool HDXPropertyAddress::getSize(UInt32* size, AudioObjectID objectID) const
{
    if (objectID == kAudioObjectUnknown)
        return false;
    UInt32 value = 0;
    if (AudioObjectGetPropertyDataSize(objectID, &m_address, 0, nullptr, &value) != kAudioHardwareNoError)
        return false;
    if (size)
        *size = value;
    return true;
}

// Reports success apart from the value, so `value` may be null, and on failure a default the
// caller put there survives. getFloat() and getUInt32() follow the same rule.
bool HDXPropertyAddress::getDouble(double* value, AudioObjectID objectID) const
{
    auto read = doubleForObjectID(objectID);
    if (read && value)
        *value = *read;
    return read.has_value();
}

bool HDXPropertyAddress::getFloat(float* value, AudioObjectID objectID) const
{
    auto read = floatForObjectID(objectID);
    if (read && value)
        *value = *read;
    return read.has_value();
}

bool HDXPropertyAddress::getUInt32(UInt32* value, AudioObjectID objectID) const
{
    auto read = uint32ForObjectID(objectID);
    if (read && value)
        *value = *read;
    return read.has_value();
}

// Wraps `block` in an adapter that turns the raw address of each call into an HDXPropertyAddress.
// Naming the Block type selects the single-address form of the listener. The target is passed on
// weakly, and `block` receives it as a shared pointer, so it need not capture the target itself.
std::shared_ptr<HDXPropertyListener> HDXPropertyAddress::listenerWithObjectID(AudioObjectID objectID, dispatch_queue_t queue,
    std::weak_ptr<void> target, Block block) const
{
    return HDXPropertyListener::create(objectID, &m_address, std::move(queue), std::move(target),
        HDXPropertyListener::Block([block = std::move(block)](const std::shared_ptr<void>& target, const AudioObjectPropertyAddress* address) {
            block(target, HDXPropertyAddress(address));
        }));
}

// As above, but one notification's addresses arrive together in a single call, letting the
// receiver handle related changes at once.
std::shared_ptr<HDXPropertyListener> HDXPropertyAddress::listenerWithObjectID(AudioObjectID objectID, dispatch_queue_t queue,
    std::weak_ptr<void> target, MultiBlock block) const
{
    return HDXPropertyListener::create(objectID, &m_address, std::move(queue), std::move(target),
        HDXPropertyListener::MultiBlock(
            [block = std::move(block)](const std::shared_ptr<void>& target, UInt32 count, const AudioObjectPropertyAddress* addresses) {
                // Built afresh for each call, so the receiver gets wrapped addresses in the order
                // delivered, instead of the raw array and count.
                std::vector<HDXPropertyAddress> wrapped;
                for (UInt32 index = 0; index < count; ++index)
                    wrapped.emplace_back(&addresses[index]);
                block(target, wrapped);
            }));
}
