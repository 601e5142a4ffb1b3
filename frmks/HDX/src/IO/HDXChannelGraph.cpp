// HDXChannelGraph: channel mappings resolved to plain channel numbers between a device side and a client side.
#include "HDXChannelGraph.h"

#include "HDXDevice.h"
#include "HDXSource.h"

#include "platform/Foundation/Format.h"

#include <optional>
#include <unordered_map>

namespace {

// The plain channel a name stands for on this device: left is psc[0], right
// psc[1]. Nothing when the device gives no such channel or a number past its
// last channel: a mapping onto it would index beyond the device's buffers.
std::optional<uint32_t> preferredChannel(std::span<const uint32_t> psc, size_t index, uint32_t deviceChannelCount)
{
    if (index >= psc.size() || psc[index] < 1 || psc[index] > deviceChannelCount)
        return std::nullopt;
    return psc[index];
}

bool isWithin(const HDXChannel& channel, uint32_t count)
{
    return channel.isNumber() && channel.number() >= 1 && channel.number() <= count;
}

// Mono answers both here and in namesRight(), so a mono channel becomes one mapping for each
// preferred channel.
bool namesLeft(const HDXChannel& channel)
{
    return channel.name() == HDXChannel::Name::Left || channel.name() == HDXChannel::Name::Mono;
}

bool namesRight(const HDXChannel& channel)
{
    return channel.name() == HDXChannel::Name::Right || channel.name() == HDXChannel::Name::Mono;
}

// The output array, and for mixing the mappings recorded per destination.
class Resolution {
public:
    void append(HDXChannelMappingPtr mapping) { m_output.push_back(std::move(mapping)); }
    void record(HDXChannelMappingPtr mapping)
    {
        // The key is a number, so the destination must be numeric by now. Both lists share the
        // mapping object, which is how mixDown() changes the coefficients in the output.
        m_recorded[mapping->destination().number()].push_back(mapping);
        m_output.push_back(std::move(mapping));
    }

    // Every destination fed by at least two distinct mappings gets each of
    // them at its coefficient divided by their number.
    void mixDown()
    {
        for (auto& [destination, list] : m_recorded) {
            if (list.size() < 2)
                continue;
            // The list may repeat a mapping, and repeats must not raise the divisor. Mappings 1 to
            // 1 and 2 to 1 at 1.0 become 0.5 each. When both preferred channels are the same one,
            // mono yields two equal mappings, which keep 1.0.
            HDXChannelMapping::Set distinct(list.begin(), list.end());
            if (distinct.size() < 2)
                continue;
            for (const auto& mapping : list)
                mapping->setMixcoeff(float(double(mapping->mixcoeff()) / double(distinct.size())));
        }
    }

    const std::vector<HDXChannelMappingPtr>& output() const { return m_output; }

private:
    std::vector<HDXChannelMappingPtr> m_output;
    std::unordered_map<uint64_t, std::vector<HDXChannelMappingPtr>> m_recorded;
};

} // namespace

HDXChannelGraph::HDXChannelGraph(PassKey, bool input, HDXChannelMapPtr map)
    : m_input(input)
    , m_map(std::move(map))
{
}

// The last step of each factory. The PassKey lets make_shared use the public constructor while
// keeping other code from calling it.
HDXChannelGraphPtr HDXChannelGraph::withMappings(std::span<const HDXChannelMappingPtr> mappings, bool input)
{
    return std::make_shared<const HDXChannelGraph>(PassKey(), input, HDXChannelMap::create(mappings, input));
}

HDXChannelGraphPtr HDXChannelGraph::initWithDevice(const HDXDevice& device, uint32_t channelCount,
    std::span<const HDXChannelMappingPtr> mappings, bool input)
{
    return withMappings(resolvedChannelMappings(mappings, device, channelCount, input, false), input);
}

HDXChannelGraphPtr HDXChannelGraph::initWithDevice(const HDXDevice& device, uint32_t channelCount, const HDXSource& source)
{
    double volume = source.volume();
    // Volumes near the ends snap: below 0.001 the mappings stay but get the coefficient 0, and
    // above 0.999 the coefficients are used as they are, so a volume above 1 does not amplify.
    if (volume < 0.001)
        volume = 0;
    std::vector<HDXChannelMappingPtr> scaled;
    for (const auto& mapping : source.channelMappings()) {
        if (volume > 0.999)
            scaled.push_back(mapping);
        else
            scaled.push_back(HDXChannelMapping::create(mapping->source(), mapping->destination(),
                float(double(mapping->mixcoeff()) * volume)));
    }
    // Scaling precedes mixing down, so both factors apply: left and right into one channel at 1.0
    // with volume 0.5 end at 0.25 each. Mappings of the source that were passed on unscaled are
    // copied by the resolution, so the source's own stay unchanged.
    return withMappings(resolvedChannelMappings(scaled, device, channelCount, true, true), true);
}

HDXChannelGraphPtr HDXChannelGraph::initWithMappings(std::span<const HDXChannelMappingPtr> mappings, bool input)
{
    std::vector<HDXChannelMappingPtr> own;
    // Reducing drops null entries, so each mapping can be dereferenced here. There is no device to
    // resolve names against, and channel numbers are not compared with any count in this function.
    for (const auto& mapping : reducedChannelMappings(mappings))
        own.push_back(HDXChannelMapping::create(mapping->source(), mapping->destination(), mapping->mixcoeff()));
    return withMappings(own, input);
}

const std::vector<HDXChannelMappingPtr>& HDXChannelGraph::mappings() const noexcept
{
    // Static, because the function returns a reference and a local vector would leave it dangling.
    static const std::vector<HDXChannelMappingPtr> none;
    return m_map ? m_map->mappings() : none;
}

std::string HDXChannelGraph::description() const
{
    return platform::foundation::format("<%@: %p, [%@]>", "HDXChannelGraph", static_cast<const void*>(this),
        m_map ? m_map->description() : std::string());
}

std::vector<HDXChannelMappingPtr> HDXChannelGraph::resolvedChannelMappings(std::span<const HDXChannelMappingPtr> mappings,
    const HDXDevice& device, uint32_t channelCount, bool input, bool mix)
{
    // The span handed on only views this vector, so it has to live through the call.
    const std::vector<uint32_t> psc = device.preferredStereoChannels();
    return resolvedChannelMappings(mappings, device.channelCount(), channelCount, input, mix, psc);
}

std::vector<HDXChannelMappingPtr> HDXChannelGraph::resolvedChannelMappings(std::span<const HDXChannelMappingPtr> mappings,
    uint32_t deviceChannelCount, uint32_t channelCount, bool input, bool mix, std::span<const uint32_t> psc)
{
    // When left or right is empty, the branches below drop the mappings that name it.
    const std::optional<uint32_t> left = preferredChannel(psc, 0, deviceChannelCount);
    const std::optional<uint32_t> right = preferredChannel(psc, 1, deviceChannelCount);
    // Every mapping the graph keeps is a new object, so mixing down changes
    // only the graph's coefficients and a caller's later change never reaches it.
    auto make = [](HDXChannel source, HDXChannel destination, const HDXChannelMappingPtr& from) {
        return HDXChannelMapping::create(source, destination, from->mixcoeff());
    };

    Resolution resolution;
    for (const auto& mapping : mappings) {
        if (!HDXChannelMapping::isMappingValid(mapping, input))
            continue;
        const HDXChannel& source = mapping->source();
        const HDXChannel& destination = mapping->destination();
        if (input) {
            // isWithin() refuses names as well, so the client side must be numeric.
            if (!isWithin(destination, channelCount))
                continue;
            if (!source.isNumber()) {
                // Two separate tests let mono give two mappings. With psc 1 and 2, mono to channel
                // 1 records 1 to 1 and 2 to 1, and each is halved later if mix is on.
                if (namesLeft(source) && left)
                    resolution.record(make(*left, destination, mapping));
                if (namesRight(source) && right)
                    resolution.record(make(*right, destination, mapping));
                continue;
            }
            if (!isWithin(source, deviceChannelCount))
                continue;
            // Only the preferred pair takes part in mixing down; other channels keep their coefficients.
            if ((left && source.number() == *left) || (right && source.number() == *right))
                resolution.record(make(source, destination, mapping));
            else
                resolution.append(make(source, destination, mapping));
        } else {
            // Output mappings are appended and not recorded, so mixDown() leaves them alone: a
            // channel sent to mono keeps its full coefficient on both preferred channels.
            if (!isWithin(source, channelCount))
                continue;
            if (!destination.isNumber()) {
                if (namesLeft(destination) && left)
                    resolution.append(make(source, *left, mapping));
                if (namesRight(destination) && right)
                    resolution.append(make(source, *right, mapping));
                continue;
            }
            if (isWithin(destination, deviceChannelCount))
                resolution.append(make(source, destination, mapping));
        }
    }
    if (mix)
        resolution.mixDown();
    // Resolving can make mappings equal, such as left and channel 1 when left is channel 1. The
    // first is kept, with its coefficient.
    return reducedChannelMappings(resolution.output());
}

std::vector<HDXChannelMappingPtr> HDXChannelGraph::reducedChannelMappings(std::span<const HDXChannelMappingPtr> mappings)
{
    std::vector<HDXChannelMappingPtr> reduced;
    HDXChannelMapping::Set seen;
    for (const auto& mapping : mappings) {
        // The insertion fails for a mapping equal to an earlier one. The entries kept are the same
        // objects, not copies.
        if (mapping && seen.insert(mapping).second)
            reduced.push_back(mapping);
    }
    return reduced;
}
