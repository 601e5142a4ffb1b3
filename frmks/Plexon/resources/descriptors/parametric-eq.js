// Files are joined with nothing between them: the semicolon keeps this call from applying to the end of the one before.
;(function () {
    // A band setting names its identifier: its value key points at the selected band.
    function bandParameter(identifier, name, valueKey, unit, low, high) {
        var parameter = px.parameter(name, valueKey, unit, low, high);
        parameter.pxParameterIdentifier = identifier;
        return parameter;
    }
    var kind = px.withPresets(px.kind("com.velmora.ParametricEQ", "Parametric EQ", "Shapes the sound with up to ten bands",
        "WLParametricEqualizerNode", "PXParametricEqualizerNode", []), [
            ["Flat", { bands: [px.band(0, 1000, 0, 1)] }],
            ["Loudness", { bands: [px.band(6, 100, 4, 0.7), px.band(7, 8000, 3, 0.7)] }],
            ["Voice", { bands: [px.band(6, 120, -4, 0.7), px.band(0, 2500, 3, 1.2)] }]
        ]);
    // The plot of the bands' curve, a button on each band's dot, as large as the plot's space.
    kind.pxNodeView.qxChildren = [{
        qxClass: "PXParametricBandPlotView", qxViewName: "bandPlot",
        pxBandButton: { qxViewName: "bandButton" }, pxBandButtonSize: 24,
        qxConstraints: { top: 0, left: 0, width: 576, height: 290 }
    }];
    markup.push({
        ParametricEQ: kind,
        BandSettingsGroup: {
            qxChildViews: [
                bandParameter("frequency", "Frequency", "node.selectedBand.frequency", "Hz", 20, 20000),
                bandParameter("gain", "Gain", "node.selectedBand.gain", "dB", -12, 12),
                bandParameter("q", "Q", "node.selectedBand.Q", "", 0.4, 15)
            ]
        }
    });
})();
