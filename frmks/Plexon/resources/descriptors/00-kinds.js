// The built-in kinds the framework offers, by uid, each naming its info.
// A kind listed in the deny list is left out even when it is also allowed.
var px = {
    // One editable value of a settings view.
    parameter: function (name, valueKey, unit, low, high) {
        return { pxParameterName: name, qxValueKey: valueKey, pxUnit: unit, qxRangeMin: low, qxRangeMax: high };
    },
    // A kind's settings view: a row a parameter, its name right-aligned beside its slider, the view as large as its
    // rows, so whoever hosts it can measure it before placing it.
    settingsView: function (parameters) {
        var rowHeight = 28, margin = 12, labelWidth = 90, gap = 10, sliderWidth = 220;
        var views = [];
        for (var i = 0; i < parameters.length; ++i) {
            var top = margin + i * rowHeight;
            views.push({
                qxClass: "QXLabelView", qxDefaultValue: parameters[i].pxParameterName + ":",
                qxConstraints: { top: top, left: margin, width: labelWidth, height: 20 },
                qxForePainter: { qxClass: "QXStringPainter", qxFontSize: 12, qxFontColor: "#3C3C43", qxHAlign: 1, qxVAlign: 0.5 }
            });
            var slider = {
                qxClass: "QXSliderView",
                qxConstraints: { top: top, left: margin + labelWidth + gap, width: sliderWidth, height: 20 },
                qxTrackPainter: { qxClass: "QXPainter", qxFillColor: "#D1D1D6", qxCornerRadius: 2, qxInsets: { t: 8, b: 8, l: 2, r: 2 } },
                qxKnobPainter: { qxClass: "QXPainter", qxFillColor: "#FFFFFF", qxFrameColor: "#AEAEB2", qxCornerRadius: 10 }
            };
            for (var key in parameters[i])
                slider[key] = parameters[i][key];
            views.push(slider);
        }
        var rows = Math.max(parameters.length, 1);
        return {
            qxConstraints: { width: 2 * margin + labelWidth + gap + sliderWidth, height: 2 * margin + rows * rowHeight - 8 },
            qxChildViews: views
        };
    },
    // Every kind's popover is the editors' "PXNodePopover", its settings view inside.
    popover: function () {
        return { "+": "PXNodePopover" };
    },
    kind: function (uid, name, overview, graphClass, modelClass, parameters) {
        return {
            pxNodeUID: uid, pxNodeName: name, pxNodeOverview: overview,
            wlNodeClass: graphClass, pxNodeClass: modelClass,
            pxNodeView: px.settingsView(parameters),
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
