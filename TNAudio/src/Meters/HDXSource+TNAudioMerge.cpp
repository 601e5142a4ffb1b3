// HDXSource+TNAudioMerge: the field-by-field merge of a newly built source into an existing one.
#include "HDXSource+TNAudioMerge.h"

#include "HDXProcessReference+CustomHash.h"

#include "platform/Foundation/Array.h"

#include <cmath>
#include <set>

namespace {

// References that do not parse are left out, so two lists that differ only in such texts compare
// as equal.
std::set<size_t> customHashes(const std::vector<std::string>& references)
{
    std::set<size_t> hashes;
    for (const auto& text : references) {
        if (auto reference = HDXProcessReference::initWithString(text))
            hashes.insert(customHash(*reference));
    }
    return hashes;
}

} // namespace

// Works field by field so that the existing source keeps what did not change. update() uses the
// result to decide whether the daemon has to be told.
bool merge(HDXSource& source, const HDXSource& newer)
{
    bool changed = false;
    // Both sources must have a channel map, as the two are dereferenced here.
    if (!source.channelMap()->isEqual(*newer.channelMap())) {
        source.setChannelMappings(newer.channelMappings());
        changed = true;
    }
    if (!(source.deviceReference() == newer.deviceReference())) {
        source.setDeviceReference(newer.deviceReference());
        changed = true;
    }
    // Device references compare without their on-demand flag.
    if (source.deviceReference().isOnDemand() != newer.deviceReference().isOnDemand()) {
        source.setDeviceReference(newer.deviceReference());
        changed = true;
    }
    if (customHashes(source.processReferences()) != customHashes(newer.processReferences())) {
        platform::foundation::Array references;
        for (const auto& text : newer.processReferences())
            references.append(platform::foundation::Value(text));
        const platform::foundation::Value value(std::move(references));
        // The newer list is taken over whole, including its order, its repeats and any text that
        // did not parse.
        source.setProcessReferences(&value);
        changed = true;
    }
    if (source.mutingMode() != newer.mutingMode()) {
        source.setMutingMode(newer.mutingMode());
        changed = true;
    }
    // A change from 0.5 to 0.5005 is ignored and the old volume stays; a change from 0.5 to 0.502
    // is copied.
    if (std::fabs(source.volume() - newer.volume()) > 0.001) {
        source.setVolume(newer.volume());
        changed = true;
    }
    return changed;
}
