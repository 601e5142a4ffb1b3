// Files are joined with nothing between them: the semicolon keeps this call from applying to the end of the one before.
;(function () {
    var names = ["32 Hz", "64 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz", "16 kHz"];
    var bands = [];
    for (var band = 0; band < names.length; ++band)
        bands.push(px.parameter(names[band], "node.band" + band + "Gain", "dB", -12, 12));
    bands.push(px.parameter("Preamp", "node.preampGain", "dB", -12, 12));
    markup.push({
        Equalizer10: px.kind("com.velmora.Equalizer10", "10-Band EQ", "Shapes the sound in ten octaves",
            "WL10BandEqualizerNode", "PX10BandEqualizerNode", bands)
    });
})();
