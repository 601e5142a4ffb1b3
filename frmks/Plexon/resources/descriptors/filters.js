markup.push({
    LowPassFilter: px.kind("com.velmora.LowPassFilter", "Low Pass Filter", "Removes the sound above a frequency",
        "WLLowPassFilterNode", "PXLowPassFilterNode", [
            px.parameter("Cutoff", "node.graphNode.cutoffFrequency", "Hz", 20, 20000)
        ]),
    HighPassFilter: px.kind("com.velmora.HighPassFilter", "High Pass Filter", "Removes the sound below a frequency",
        "WLHiPassFilterNode", "PXHiPassFilterNode", [
            px.parameter("Cutoff", "node.graphNode.cutoffFrequency", "Hz", 20, 20000)
        ])
});
