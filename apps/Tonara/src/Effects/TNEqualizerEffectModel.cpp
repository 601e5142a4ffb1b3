/*
 * Keeps an effect tied to a 10-band equaliser node and lets older records and short band names
 * reach it. A record passes through migratedRecord before the base class decodes it, so flat
 * settings arrive there in the node's archive form. For that they are laid over a fresh node's
 * values, converted to its keys and decibels, and read back from it. Reading and setting a
 * parameter widen the band name by the same rule before the base class takes over.
 */
#include "TNEqualizerEffectModel.h"

#include <cmath>

#include "TNGraphNodeProcessing.h"
#include "TNPresetSubclasses.h"
#include "WL10BandEqualizerNode.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<double> numberAt(const Dictionary& dictionary, const std::string& key)
{
    const Value* value = dictionary.find(Value(key));
    // Booleans are turned away explicitly, so a stored true is not taken for a gain; infinite and
    // NaN values count as missing too.
    if (!value || !value->isNumber() || value->isBoolean())
        return std::nullopt;
    std::optional<double> number = value->doubleValue();
    return number && std::isfinite(*number) ? number : std::nullopt;
}

// The -1 … 1 values of the migrated form in the node's decibels.
void putGainsInNodeForm(Dictionary& graphNode)
{
    const Value* existing = graphNode.find("gains");
    Array gains;
    // Every band gets an entry, in order: the migrated value if there is one, else the entry of an
    // existing list of the right length, else 0. A "band3Gain" of 0.5 becomes half of kMaxGain,
    // and 1.4 is clamped to 1 and gives kMaxGain.
    for (int band = 0; band < WL10BandEqualizerNode::kBandCount; ++band) {
        const std::string key = "band" + std::to_string(band) + "Gain";
        std::optional<double> migrated = numberAt(graphNode, key);
        // The flat key goes, so that "gains" alone carries the band's value.
        graphNode.remove(Value(key));
        double dB = 0;
        if (migrated)
            dB = std::clamp(*migrated, -1.0, 1.0) * WL10BandEqualizerNode::kMaxGain;
        else if (existing && existing->array() && existing->array()->size() == WL10BandEqualizerNode::kBandCount)
            dB = existing->array()->at(static_cast<size_t>(band))->doubleValue().value_or(0);
        gains.append(Value(static_cast<float>(dB)));
    }
    graphNode.set(Value("gains"), Value(std::move(gains)));
    // The value is moved from -1 … 1 to a position in 0 … 1 first: 0.5 becomes (0.5 + 1) / 2 =
    // 0.75, which converts to (2 * 0.75 - 1) = 0.5 times kMaxGain.
    if (std::optional<double> preamp = numberAt(graphNode, "preampGain"))
        graphNode.set(Value("preampGain"),
            Value(static_cast<float>(TNEqualizerPreampGainDB((std::clamp(*preamp, -1.0, 1.0) + 1) / 2))));
}

} // namespace

TNEqualizerEffectModel::TNEqualizerEffectModel()
{
    qxEffectRowMarkup = TNEffectRowMarkupMakers::closure(&TNEffectRowMarkupMakers::preset);
    // If the kind is unknown or its node cannot be made, the node from the base constructor stays.
    if (auto kind = TNEffectDescriptor(kEqualizer10NodeUID)) {
        if (auto made = kind->createNode(); made.ok())
            setNode(*made);
    }
}

std::string TNEqualizerEffectModel::presetType() const
{
    return TN10BandEQPreset::kStorableClassName;
}

bool TNEqualizerEffectModel::acceptsNode(const PXNode& node) const
{
    // Goes by the class of the graph node, not by the descriptor; a node without a graph node is
    // refused, as the cast of null gives null.
    return dynamic_cast<const WL10BandEqualizerNode*>(node.graphNode().get()) != nullptr;
}

Dictionary TNEqualizerEffectModel::migratedRecord(Dictionary record)
{
    const Value* storedSettings = record.find("nodeSettings");
    const Value* storedKind = record.find("nodeDescriptor");
    // Both the settings and the kind are needed, since the kind decides which fresh node the
    // settings are laid over.
    if (!storedSettings || !storedSettings->dictionary() || !storedKind || !storedKind->string())
        return record;
    std::string kindUID = *storedKind->string();
    // The newer name serves only for the lookup here; the record keeps the "nodeDescriptor" it
    // came with.
    if (kindUID == kOlderEqualizer10NodeUID)
        kindUID = kEqualizer10NodeUID;
    auto kind = TNEffectDescriptor(kindUID);
    if (!kind)
        return record;
    Dictionary settings = *storedSettings->dictionary();
    // Settings that have a "graphNode" are in the archive form already and skip the conversion.
    if (!settings.contains("graphNode")) {
        auto fresh = kind->createNode();
        if (!fresh.ok())
            return record;
        Value archiveValue = (*fresh)->archive();
        Dictionary archive = archiveValue.dictionary() ? *archiveValue.dictionary() : Dictionary();
        const Value* graph = archive.find("graphNode");
        Dictionary graphNode = graph && graph->dictionary() ? *graph->dictionary() : Dictionary();
        // Stored values replace the fresh node's, and whatever the record lacks keeps the fresh
        // node's value.
        for (const auto& entry : settings)
            graphNode.set(entry.key, entry.value);
        // The renaming must come first, because putGainsInNodeForm looks for the "band<n>Gain"
        // keys.
        graphNode = TN10BandEQPreset::MigrateCPKStyleToWLStyle(graphNode);
        putGainsInNodeForm(graphNode);
        archive.set(Value("graphNode"), Value(std::move(graphNode)));
        (*fresh)->vlUpdateFromPlist(Value(std::move(archive)));
        Value updated = (*fresh)->archive();
        settings = updated.dictionary() ? *updated.dictionary() : Dictionary();
    }
    record.set(Value("nodeSettings"), Value(std::move(settings)));
    return record;
}

platform::Result<void> TNEqualizerEffectModel::decode(const Dictionary& record, const LoadContexts& contexts)
{
    return TNEffectModel::decode(migratedRecord(record), contexts);
}

std::string TNEqualizerEffectModel::parameterIdentifier(const std::string& identifier)
{
    // "band3" becomes "band3Gain", while "band3Gain" and "preampGain" stay as they are.
    if (identifier.rfind("band", 0) == 0 && !endsWith(identifier, "Gain"))
        return identifier + "Gain";
    return identifier;
}

std::optional<EffectParameterEntity> TNEqualizerEffectModel::parameter(const std::string& identifier) const
{
    std::optional<EffectParameterEntity> found = TNEffectModel::parameter(parameterIdentifier(identifier));
    if (found)
        found->id.parameter = identifier;
    return found;
}

platform::concurrency::Async<void> TNEqualizerEffectModel::setParameter(EffectParameterEntity entity, double value)
{
    entity.id.parameter = parameterIdentifier(entity.id.parameter);
    return TNEffectModel::setParameter(std::move(entity), value);
}
