// Kinds made of the parametric equaliser's bands, each starting from its presets.
markup.push({
    BassTreble: px.withPresets(px.kind("com.velmora.BassTreble", "Bass & Treble", "Raises or lowers the low and the high end",
        "WLParametricEqualizerNode", "PXParametricEqualizerNode", []), [
            ["Flat", { bands: [px.band(6, 100, 0, 0.7), px.band(7, 8000, 0, 0.7)] }],
            ["More Bass", { bands: [px.band(6, 100, 6, 0.7), px.band(7, 8000, 0, 0.7)] }],
            ["More Treble", { bands: [px.band(6, 100, 0, 0.7), px.band(7, 8000, 6, 0.7)] }]
        ]),
    // Mains hum and its first harmonics, cut narrowly.
    Dehum: px.withPresets(px.kind("com.velmora.Dehum", "Dehum", "Removes mains hum",
        "WLParametricEqualizerNode", "PXParametricEqualizerNode", []), [
            ["50 Hz", { bands: [px.band(0, 50, -24, 10), px.band(0, 100, -18, 10), px.band(0, 150, -12, 10)] }],
            ["60 Hz", { bands: [px.band(0, 60, -24, 10), px.band(0, 120, -18, 10), px.band(0, 180, -12, 10)] }]
        ]),
    // Clicks are short bursts of high frequencies: a low pass softens them.
    Declick: px.withPresets(px.kind("com.velmora.Declick", "Declick", "Softens clicks and crackle",
        "WLLowPassFilterNode", "PXLowPassFilterNode", [
            px.parameter("Cutoff", "node.graphNode.cutoffFrequency", "Hz", 2000, 20000)
        ]), [["Gentle", { cutoffFrequency: 12000 }], ["Strong", { cutoffFrequency: 6000 }]])
});
