// The built-in kinds the framework offers, by uid, each naming its info.
// A kind listed in the deny list is left out even when it is also allowed.
var px = {
    // One editable value of a settings view.
    parameter: function (name, valueKey, unit, low, high) {
        return { pxParameterName: name, qxValueKey: valueKey, pxUnit: unit, qxRangeMin: low, qxRangeMax: high };
    },
    kind: function (uid, name, overview, graphClass, modelClass, parameters) {
        return {
            pxNodeUID: uid, pxNodeName: name, pxNodeOverview: overview,
            wlNodeClass: graphClass, pxNodeClass: modelClass,
            pxNodeView: { qxChildViews: parameters }
        };
    }
};

markup.push({
    PXVLDescriptors: {
        allowList: {
            "com.velmora.Volume": "Volume",
            "com.velmora.LowPassFilter": "LowPassFilter",
            "com.velmora.HighPassFilter": "HighPassFilter",
            "com.velmora.Compressor": "SimpleCompressor",
            "com.velmora.ParametricEQ": "ParametricEQ",
            "com.velmora.Equalizer10": "Equalizer10"
        },
        denyList: {}
    }
});
