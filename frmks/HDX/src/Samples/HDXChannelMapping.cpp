// HDXChannelMapping: validity, descriptions and the orders of mapping collections.
#include "HDXChannelMapping.h"

#include "HDXError.h"
#include "HDXSignatureCoder.h"
#include "platform/Foundation/Dictionary.h"

#include "platform/Foundation/Format.h"

#include <algorithm>
#include <cmath>

namespace {

// The coefficient a read archive keeps: limited to 0..1, not-a-number as unity
// (which is what the volume curve makes of it anyway).
float limitedMixcoeff(float mixcoeff) noexcept
{
    // Needs its own test because std::clamp hands not-a-number back unchanged: both of its
    // comparisons are false. Otherwise 1.7 becomes 1 and -0.2 becomes 0.
    if (std::isnan(mixcoeff))
        return 1.0f;
    return std::clamp(mixcoeff, 0.0f, 1.0f);
}

// Places "mono" after "left" and "right" and before channel 1 in the sorted channel lists.
constexpr int64_t kMonoKeyInCollections = 0;

// Collects the channel that project picks from each mapping, skipping null mappings and keeping
// the first of equal channels. The search is linear over the channels found so far.
template<typename Project>
std::vector<HDXChannel> distinctSorted(std::span<const HDXChannelMappingPtr> mappings, Project project)
{
    std::vector<HDXChannel> channels;
    for (const HDXChannelMappingPtr& mapping : mappings) {
        if (!mapping)
            continue;
        const HDXChannel& channel = project(*mapping);
        if (std::find(channels.begin(), channels.end(), channel) == channels.end())
            channels.push_back(channel);
    }
    // "mono" and a plain 0 share a key; keep their first-seen order.
    std::stable_sort(channels.begin(), channels.end(), [](const HDXChannel& a, const HDXChannel& b) {
        // Sources 2, right, mono, left have the keys 2, -1, 0, -2 and come out as left, right,
        // mono, 2.
        return a.orderKey(kMonoKeyInCollections) < b.orderKey(kMonoKeyInCollections);
    });
    return channels;
}

template<typename Project>
std::unordered_set<HDXChannel> distinctSet(const HDXChannelMapping::Set& mappings, Project project)
{
    std::unordered_set<HDXChannel> channels;
    for (const HDXChannelMappingPtr& mapping : mappings) {
        if (mapping)
            channels.insert(project(*mapping));
    }
    return channels;
}

// The order is weak because different channels can share a key, such as two numbers past
// INT64_MAX. "mono" has its default key -3 here, not the 0 of the channel lists.
std::weak_ordering compareKeys(const HDXChannel& a, const HDXChannel& b) noexcept
{
    return a.orderKey() <=> b.orderKey();
}

// Widens the strong order to a weak one so that this function and compareKeys have the same type;
// sortMappings picks between them with a conditional expression.
std::weak_ordering comparePlain(const HDXChannel& a, const HDXChannel& b) noexcept
{
    return HDXChannel::comparePlain(a, b);
}

} // namespace

// Keeps the coefficient as given. Only fromArchive and copy limit it to 0..1.
HDXChannelMappingPtr HDXChannelMapping::create(HDXChannel source, HDXChannel destination, float mixcoeff)
{
    return std::make_shared<HDXChannelMapping>(PassKey(), source, destination, mixcoeff);
}

HDXChannelMapping::HDXChannelMapping(PassKey, HDXChannel source, HDXChannel destination, float mixcoeff)
    : m_mixcoeff(mixcoeff), m_destination(destination), m_source(source)
{
}

platform::Result<HDXChannelMappingPtr> HDXChannelMapping::fromArchive(const platform::foundation::Value& archive)
{
    const platform::foundation::Dictionary* dictionary = archive.dictionary();
    if (!dictionary)
        return hdx_errorWithString("archive not valid");
    const platform::foundation::Value* source = dictionary->find("src");
    // An absent key and an unreadable value both end as an empty optional and give the same error.
    std::optional<HDXChannel> sourceChannel = source ? HDXChannel::fromValue(*source) : std::nullopt;
    if (!sourceChannel)
        return hdx_errorWithString("source not valid");
    const platform::foundation::Value* destination = dictionary->find("dst");
    std::optional<HDXChannel> destinationChannel = destination ? HDXChannel::fromValue(*destination) : std::nullopt;
    if (!destinationChannel)
        return hdx_errorWithString("destination not valid");
    float mixcoeff = 1.0f;
    // Only an absent "mc" falls back to unity; a present value that is neither a number nor a
    // boolean is an error.
    if (const platform::foundation::Value* coefficient = dictionary->find("mc")) {
        if (const platform::foundation::Number* number = coefficient->number())
            mixcoeff = number->floatValue();
        else if (std::optional<bool> flag = coefficient->boolean())
            mixcoeff = *flag ? 1.0f : 0.0f;
        else
            return hdx_errorWithString("mixcoeff not valid");
    }
    return create(*sourceChannel, *destinationChannel, limitedMixcoeff(mixcoeff));
}

// Writes the current coefficient unlimited; a mapping set to 1.5 is archived with 1.5 and read
// back with 1.
platform::foundation::Value HDXChannelMapping::archive() const
{
    return platform::foundation::Value(platform::foundation::Dictionary{
        {"src", m_source.value()},
        {"dst", m_destination.value()},
        {"mc", platform::foundation::Value(mixcoeff())},
    });
}

namespace {

void encodeChannel(HDXSignatureCoder& coder, const HDXChannel& channel)
{
    if (channel.isNumber())
        coder.encodeUInt32(static_cast<uint32_t>(channel.number()));
    else
        coder.encodeString(channel.nameText());
}

} // namespace

// The feeding order is part of the signature: 1>2 and 2>1 feed the same numbers the other way
// round and must stay distinct.
void HDXChannelMapping::encodeSignature(HDXSignatureCoder& coder) const
{
    encodeChannel(coder, m_source);
    encodeChannel(coder, m_destination);
    coder.encodeDouble(static_cast<double>(mixcoeff()));
}

std::string HDXChannelMapping::signature() const
{
    HDXSignatureCoder coder;
    encodeSignature(coder);
    return coder.finalize();
}

// The device side may be a number or a name and is not tested. Source 1 to destination "left" is
// valid for output, but not for input, where the destination must be a number.
bool HDXChannelMapping::isMappingValid(const HDXChannelMappingPtr& mapping, bool input) noexcept
{
    if (!mapping)
        return false;
    return input ? mapping->destination().isNumber() : mapping->source().isNumber();
}

bool HDXChannelMapping::areMappingsValid(std::span<const HDXChannelMappingPtr> mappings, bool input) noexcept
{
    return std::all_of(mappings.begin(), mappings.end(),
        [input](const HDXChannelMappingPtr& mapping) { return isMappingValid(mapping, input); });
}

// The copy takes the coefficient of this moment; later changes to either mapping do not reach the
// other.
HDXChannelMappingPtr HDXChannelMapping::copy() const
{
    return create(m_source, m_destination, limitedMixcoeff(mixcoeff()));
}

HDXChannelMappingPtr HDXChannelMapping::mappingWithoutMixcoeff()
{
    // The comparison is exact, so 0.9995 already yields a new mapping. At unity the caller gets
    // this same shared object, and a later setMixcoeff on the result changes this mapping too.
    // shared_from_this needs an object owned by a shared_ptr, which create provides.
    if (mixcoeff() == 1.0f)
        return shared_from_this();
    return create(m_source, m_destination, 1.0f);
}

std::string HDXChannelMapping::descriptionWithInput(bool input) const
{
    // The stream side comes first in both directions: source "right" to destination 2 reads "2<R"
    // for input, source 1 to destination "left" reads "1>L" for output.
    std::string text = input ? m_destination.description() + "<" + m_source.description()
                             : m_source.description() + ">" + m_destination.description();
    float coefficient = mixcoeff();
    if (coefficient != 1.0f)
        text += platform::foundation::format("@%g", static_cast<double>(coefficient));
    return text;
}

std::vector<HDXChannel> HDXChannelMapping::sources(std::span<const HDXChannelMappingPtr> mappings)
{
    return distinctSorted(mappings, [](const HDXChannelMapping& mapping) -> const HDXChannel& { return mapping.source(); });
}

std::vector<HDXChannel> HDXChannelMapping::destinations(std::span<const HDXChannelMappingPtr> mappings)
{
    return distinctSorted(mappings, [](const HDXChannelMapping& mapping) -> const HDXChannel& { return mapping.destination(); });
}

std::unordered_set<HDXChannel> HDXChannelMapping::sources(const Set& mappings)
{
    return distinctSet(mappings, [](const HDXChannelMapping& mapping) -> const HDXChannel& { return mapping.source(); });
}

std::unordered_set<HDXChannel> HDXChannelMapping::destinations(const Set& mappings)
{
    return distinctSet(mappings, [](const HDXChannelMapping& mapping) -> const HDXChannel& { return mapping.destination(); });
}

// For example 2>L, 1>R, 1>L becomes 1>L, 1>R, 2>L. Mappings with equal keys keep their given
// order.
std::vector<HDXChannelMappingPtr> HDXChannelMapping::sortMappings(std::span<const HDXChannelMappingPtr> mappings)
{
    std::vector<HDXChannelMappingPtr> sorted;
    for (const HDXChannelMappingPtr& mapping : mappings) {
        // Nulls must go before the sort, as the comparison dereferences both elements.
        if (mapping)
            sorted.push_back(mapping);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const HDXChannelMappingPtr& a, const HDXChannelMappingPtr& b) {
        auto order = compareKeys(a->source(), b->source());
        if (order != 0)
            return order < 0;
        return compareKeys(a->destination(), b->destination()) < 0;
    });
    return sorted;
}

std::vector<HDXChannelMappingPtr> HDXChannelMapping::sortMappings(std::span<const HDXChannelMappingPtr> mappings, bool input)
{
    std::vector<HDXChannelMappingPtr> sorted;
    for (const HDXChannelMappingPtr& mapping : mappings) {
        if (mapping)
            sorted.push_back(mapping);
    }
    // Destinations lead in both directions; only the way each side is compared changes. For
    // output, 1>R and 2>L become 2>L, 1>R, because "left" has key -2 and "right" -1. For input,
    // 2<L and 1<R become 1<R, 2<L by stream number.
    auto compareDestinations = input ? comparePlain : compareKeys;
    auto compareSources = input ? compareKeys : comparePlain;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const HDXChannelMappingPtr& a, const HDXChannelMappingPtr& b) {
        auto order = compareDestinations(a->destination(), b->destination());
        if (order != 0)
            return order < 0;
        // Sources decide only between equal destinations: 2>L and 1>L become 1>L, 2>L.
        return compareSources(a->source(), b->source()) < 0;
    });
    return sorted;
}

// Compares by position, so the same mappings in another order are not equal.
bool HDXChannelMappingsEqualIncludingMixcoeff(std::span<const HDXChannelMappingPtr> a, std::span<const HDXChannelMappingPtr> b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Two nulls count as equal and a null beside a mapping does not. Past this test a non-null
        // a[i] therefore means a non-null b[i], which the coefficient test below relies on.
        if (!HDXChannelMapping::Equal()(a[i], b[i]))
            return false;
        // The negated "less than" also makes a not-a-number difference unequal, which a plain "at
        // least 0.001" test would let through. 0.5 and 0.5005 match, 0.5 and 0.502 do not.
        if (a[i] && !(std::fabs(a[i]->mixcoeff() - b[i]->mixcoeff()) < 0.001f))
            return false;
    }
    return true;
}
