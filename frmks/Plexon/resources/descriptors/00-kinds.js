// The built-in kinds the framework offers, by uid, each naming its info.
// A kind listed in the deny list is left out even when it is also allowed.
var px = {
    // One editable value of a settings view.
    parameter: function (name, valueKey, unit, low, high) {
        return { pxParameterName: name, qxValueKey: valueKey, pxUnit: unit, qxRangeMin: low, qxRangeMax: high };
    },
    // Every kind's popover is the editors' "PXNodePopover", its settings view inside.
    popover: function () {
        return { "+": "PXNodePopover" };
    },
    kind: function (uid, name, overview, graphClass, modelClass, parameters) {
        return {
            pxNodeUID: uid, pxNodeName: name, pxNodeOverview: overview,
            wlNodeClass: graphClass, pxNodeClass: modelClass,
            pxNodeView: { qxChildViews: parameters },
            pxNodePopover: px.popover()
        };
    },
    // The kind's built-in presets: [name, values] pairs, listed by name in the popover's presets view.
    withPresets: function (info, presets) {
        var list = [];
        var rows = [];
        for (var i = 0; i < presets.length; ++i) {
            list.push({ presetName: presets[i][0], presetValues: presets[i][1] });
            rows.push({
                qxClass: "QXLabelView", qxViewName: "preset." + i, qxDefaultValue: presets[i][0],
                qxForePainter: { qxClass: "QXStringPainter", qxFontSize: 12, qxFontColor: "#1C1C1E", qxHAlign: 0 },
                qxConstraints: { top: 10 + i * 20, left: 16, right: 16, height: 18 }
            });
        }
        info.pxNodePresets = {
            qxClass: "QXDrawView", qxDefaultPresets: list, qxChildren: rows,
            qxBackPainter: { qxFillColor: "#FFFFFF", qxCornerRadius: 6, qxInsets: { l: 8, r: 8, t: 4, b: 8 } }
        };
        return info;
    },
    // A band of the parametric equaliser in its graph form: 0 peak, 6 low shelf, 7 high shelf.
    band: function (type, frequency, gain, q) {
        return { type: type, frequency: frequency, gain: gain, Q: q, slope: 1 };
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
            "com.velmora.Equalizer10": "Equalizer10",
            "com.velmora.Balance": "Balance",
            "com.velmora.Pan": "Pan",
            "com.velmora.Sync": "Sync",
            "com.velmora.Boost": "Boost",
            "com.velmora.SpeechDenoise": "SpeechDenoise",
            "com.velmora.BassTreble": "BassTreble",
            "com.velmora.Declick": "Declick",
            "com.velmora.Dehum": "Dehum"
        },
        // Offered only by a host that moves it to the allow list under the info "HeadphoneEQ".
        denyList: {
            "com.velmora.HeadphoneEQ": "HeadphoneEQ"
        }
    }
});
