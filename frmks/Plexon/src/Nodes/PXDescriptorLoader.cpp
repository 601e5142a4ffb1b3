#include <mutex>

#include "PXNodeUI.h"
#include "QXInfo.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

Value parameter(const char* name, const char* valueKey, const char* unit, double low, double high)
{
    return Dictionary{{"pxParameterName", name}, {"qxValueKey", valueKey}, {"pxUnit", unit}, {"qxRangeMin", low}, {"qxRangeMax", high}};
}

// A band setting names its identifier: its value key points at the selected band.
Value bandParameter(const char* identifier, const char* name, const char* valueKey, const char* unit, double low, double high)
{
    Dictionary dictionary = *parameter(name, valueKey, unit, low, high).dictionary();
    dictionary.set("pxParameterIdentifier", identifier);
    return dictionary;
}

Value kind(const char* uid, const char* name, const char* overview, const char* graphClass, const char* modelClass, Array parameters)
{
    return Dictionary{{"pxNodeUID", uid}, {"pxNodeName", name}, {"pxNodeOverview", overview}, {"wlNodeClass", graphClass},
        {"pxNodeClass", modelClass}, {"pxNodeView", Dictionary{{"qxChildViews", std::move(parameters)}}}};
}

Value builtinInfos()
{
    Array tenBands;
    const char* names[] = {"32 Hz", "64 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz", "16 kHz"};
    for (int band = 0; band < 10; ++band) {
        const std::string key = "node.band" + std::to_string(band) + "Gain";
        tenBands.append(parameter(names[band], key.c_str(), "dB", -12, 12));
    }
    tenBands.append(parameter("Preamp", "node.preampGain", "dB", -12, 12));
    return Dictionary{
        {"PXVLDescriptors",
            Dictionary{{"allowList",
                           Dictionary{{"com.velmora.Volume", "Volume"}, {"com.velmora.LowPassFilter", "LowPassFilter"},
                               {"com.velmora.HighPassFilter", "HighPassFilter"}, {"com.velmora.Compressor", "SimpleCompressor"},
                               {"com.velmora.ParametricEQ", "ParametricEQ"}, {"com.velmora.Equalizer10", "Equalizer10"}}},
                {"denyList", Dictionary{}}}},
        {"Volume",
            kind("com.velmora.Volume", "Volume", "Raises, lowers and mutes the sound", "WLVolumeNode", "PXVolumeNode",
                Array{parameter("Volume", "node.gain", "%", 0, 1), parameter("Overdrive", "node.smartOverdrive", "", 1, 4)})},
        {"LowPassFilter",
            kind("com.velmora.LowPassFilter", "Low Pass Filter", "Removes the sound above a frequency", "WLLowPassFilterNode",
                "PXLowPassFilterNode", Array{parameter("Cutoff", "node.graphNode.cutoffFrequency", "Hz", 20, 20000)})},
        {"HighPassFilter",
            kind("com.velmora.HighPassFilter", "High Pass Filter", "Removes the sound below a frequency", "WLHiPassFilterNode",
                "PXHiPassFilterNode", Array{parameter("Cutoff", "node.graphNode.cutoffFrequency", "Hz", 20, 20000)})},
        {"SimpleCompressor",
            kind("com.velmora.Compressor", "Compressor", "Evens out loud and quiet passages", "WLSimpleCompressorNode",
                "PXSimpleCompressorNode",
                Array{parameter("Push", "node.graphNode.push", "%", 0, 1), parameter("Speed", "node.graphNode.speed", "%", 0, 1),
                    parameter("Makeup", "node.graphNode.makeup", "%", 0, 2)})},
        {"ParametricEQ",
            kind("com.velmora.ParametricEQ", "Parametric EQ", "Shapes the sound with up to ten bands", "WLParametricEqualizerNode",
                "PXParametricEqualizerNode", Array{})},
        {"Equalizer10",
            kind("com.velmora.Equalizer10", "10-Band EQ", "Shapes the sound in ten octaves", "WL10BandEqualizerNode", "PX10BandEqualizerNode",
                std::move(tenBands))},
        {"BandSettingsGroup",
            Dictionary{{"qxChildViews",
                Array{bandParameter("frequency", "Frequency", "node.selectedBand.frequency", "Hz", 20, 20000),
                    bandParameter("gain", "Gain", "node.selectedBand.gain", "dB", -12, 12),
                    bandParameter("q", "Q", "node.selectedBand.Q", "", 0.4, 15)}}}},
    };
}

PXDescriptorLoader::Replacement& replacement()
{
    static auto& slot = *new PXDescriptorLoader::Replacement;
    return slot;
}

} // namespace

Value PXDescriptorLoader::originalLoadJavaScriptInfo() const
{
    return builtinInfos();
}

Value PXDescriptorLoader::loadJavaScriptInfo() const
{
    return replacement() ? replacement()(*this) : originalLoadJavaScriptInfo();
}

void PXDescriptorLoader::setLoadJavaScriptInfoReplacement(Replacement newReplacement)
{
    replacement() = std::move(newReplacement);
}
