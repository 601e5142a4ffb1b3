// Files are joined with nothing between them: the semicolon keeps this call from applying to the end of the one before.
;(function () {
    // A band setting names its identifier: its value key points at the selected band.
    function bandParameter(identifier, name, valueKey, unit, low, high) {
        var parameter = px.parameter(name, valueKey, unit, low, high);
        parameter.pxParameterIdentifier = identifier;
        return parameter;
    }
    markup.push({
        ParametricEQ: px.kind("com.velmora.ParametricEQ", "Parametric EQ", "Shapes the sound with up to ten bands",
            "WLParametricEqualizerNode", "PXParametricEqualizerNode", []),
        BandSettingsGroup: {
            qxChildViews: [
                bandParameter("frequency", "Frequency", "node.selectedBand.frequency", "Hz", 20, 20000),
                bandParameter("gain", "Gain", "node.selectedBand.gain", "dB", -12, 12),
                bandParameter("q", "Q", "node.selectedBand.Q", "", 0.4, 15)
            ]
        }
    });
})();
