// HDXChannelMap: ordering, stereo test, equality and descriptions of maps.
#include "HDXChannelMap.h"

#include "HDXError.h"
#include "HDXSignatureCoder.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

// Validity is tested before sorting because sortMappings drops null elements: a null in the list
// must fail the whole map, not vanish from it. An empty list gives an empty map.
HDXChannelMapPtr HDXChannelMap::create(std::span<const HDXChannelMappingPtr> mappings, bool input)
{
    if (!HDXChannelMapping::areMappingsValid(mappings, input))
        return nullptr;
    return std::make_shared<HDXChannelMap>(PassKey(), HDXChannelMapping::sortMappings(mappings, input), input);
}

HDXChannelMap::HDXChannelMap(PassKey, std::vector<HDXChannelMappingPtr> mappings, bool input)
    : m_input(input), m_mappings(std::move(mappings))
{
}

// Stops at the first bad part, so a caller gets a whole map or an error, never a partial list.
platform::Result<HDXChannelMapPtr> HDXChannelMap::fromArchive(const platform::foundation::Value& archive)
{
    const platform::foundation::Dictionary* dictionary = archive.dictionary();
    if (!dictionary)
        return hdx_errorWithString("archive not valid");
    const platform::foundation::Value* input = dictionary->find("input");
    // Stays empty when the key is absent or of another type, which keeps "no direction" apart from
    // a stored false.
    std::optional<bool> isInput;
    if (input && input->isBoolean())
        isInput = input->boolean();
    else if (input && input->isNumber())
        isInput = input->number()->boolValue();
    if (!isInput)
        return hdx_errorWithString("input not valid");
    const platform::foundation::Value* list = dictionary->find("mappings");
    const platform::foundation::Array* elements = list ? list->array() : nullptr;
    if (!elements)
        return hdx_errorWithString("channel mappings not valid");
    std::vector<HDXChannelMappingPtr> mappings;
    mappings.reserve(elements->size());
    for (const platform::foundation::Value& element : *elements) {
        platform::Result<HDXChannelMappingPtr> mapping = HDXChannelMapping::fromArchive(element);
        if (!mapping)
            return hdx_errorWithString("channel mapping not valid");
        mappings.push_back(std::move(mapping).value());
    }
    // Sorting again makes the result independent of the archived order, except that mappings with
    // the same two channels keep their relative order.
    return std::make_shared<HDXChannelMap>(PassKey(), HDXChannelMapping::sortMappings(mappings, *isInput), *isInput);
}

platform::foundation::Value HDXChannelMap::archive() const
{
    platform::foundation::Array mappings;
    // Elements are used without a null test here and in the methods below: create and fromArchive
    // both fill the list through sortMappings, which leaves nulls out.
    for (const HDXChannelMappingPtr& mapping : m_mappings)
        mappings.append(mapping->archive());
    return platform::foundation::Value(platform::foundation::Dictionary{
        {"input", platform::foundation::Value(m_input)},
        {"mappings", platform::foundation::Value(std::move(mappings))},
    });
}

void HDXChannelMap::encodeSignature(HDXSignatureCoder& coder) const
{
    coder.encodeBOOL(m_input);
    for (const HDXChannelMappingPtr& mapping : m_mappings)
        mapping->encodeSignature(coder);
}

// Coefficients are part of the signature but not of isEqual, so equal maps can have different
// signatures, and setMixcoeff on a shared mapping changes the next result.
std::string HDXChannelMap::signature() const
{
    HDXSignatureCoder coder;
    encodeSignature(coder);
    return coder.finalize();
}

bool HDXChannelMap::isMapValid(const HDXChannelMapPtr& map) noexcept
{
    return map && HDXChannelMapping::areMappingsValid(map->m_mappings, map->m_input);
}

// Relies on the sorted list, in which destinations lead. An output map of 1>R and 2>L is kept as
// 2>L, 1>R and counts as stereo. An input map is ordered by stream number, so 1<R and 2<L stay in
// that order and do not.
bool HDXChannelMap::isStereo() const noexcept
{
    if (m_mappings.size() != 2)
        return false;
    auto deviceSide = [this](const HDXChannelMappingPtr& mapping) -> const HDXChannel& {
        return m_input ? mapping->source() : mapping->destination();
    };
    return deviceSide(m_mappings[0]).name() == HDXChannel::Name::Left
        && deviceSide(m_mappings[1]).name() == HDXChannel::Name::Right;
}

std::string HDXChannelMap::description() const
{
    std::string text;
    for (const HDXChannelMappingPtr& mapping : m_mappings) {
        if (!text.empty())
            text += ", ";
        text += mapping->descriptionWithInput(m_input);
    }
    return text;
}

size_t HDXChannelMap::hash() const noexcept
{
    // Depends on order and leaves coefficients out, in step with isEqual, so equal maps hash
    // alike.
    size_t hash = m_mappings.size();
    for (const HDXChannelMappingPtr& mapping : m_mappings)
        hash = hash * 31 + mapping->hash();
    return hash ^ (m_input ? 1 : 0);
}

bool HDXChannelMap::isEqual(const HDXChannelMap& other) const noexcept
{
    // Equal sizes keep the index below in range for both lists.
    if (m_input != other.m_input || m_mappings.size() != other.m_mappings.size())
        return false;
    for (size_t i = 0; i < m_mappings.size(); ++i) {
        if (!m_mappings[i]->isEqual(*other.m_mappings[i]))
            return false;
    }
    return true;
}
