// The generic editor of an Audio Unit: the list, the label its rows share, the pop-up row, the typed entry and the
// label shown when the filter matches nothing. The slider, switch, group and filter rows are the host application's.
;(function () {
    var labelText = { qxClass: "QXStringPainter", qxFontSize: 13, qxFontColor: "#3C3C43", qxHAlign: 1, qxVAlign: 0.5 };
    markup.push({
        GenericAUView: { qxClass: "PXGenericAudioUnitView", axTitle: "Parameters" },
        // The parameter's name, right-aligned against its control; the list measures every name with this painter.
        GenericAULabel: { qxClass: "QXLabelView", qxValueKey: "name", qxForePainter: labelText, axIsIgnored: true },
        GenericAUPopupMenuItem: {
            qxClass: "PXGenericAUParameterRow", qxDefaultItemHeight: 30,
            qxFlex: { flow: "left", insets: { l: 10, r: 10 } },
            qxChildren: [
                { "+": "GenericAULabel", qxViewName: "label", qxFlex: { sizex: 40, sizey: 18, margins: { r: 15 } } },
                {
                    qxClass: "QXPopupMenuView", qxViewName: "popupMenu", qxValueKey: "paramValue",
                    qxLockOnKey: "paramLocked", axValueKeyPath: "axValue", qxFlex: { sizex: 200, sizey: 24 },
                    qxBackPainter: { qxFillColor: "#FFFFFF", qxFrameColor: "#C7C7CC", qxCornerRadius: 5 },
                    qxForePainter: { qxClass: "QXStringPainter", qxFontSize: 13, qxFontColor: "#1C1C1E",
                        qxHAlign: 0, qxVAlign: 0.5, qxInsets: { l: 8, r: 20 } }
                }
            ]
        },
        // What a number typed into a row's slider is kept in until Return.
        GenericAUTypedEntryFace: { qxClass: "PXTypedEntryFace" },
        GenericAUNoMatchesLabel: {
            qxClass: "QXLabelView", qxDefaultDisplayValue: "No Matching Parameters", qxIntrinsicHeight: 17,
            qxForePainter: { qxClass: "QXStringPainter", qxFontSize: 13, qxFontColor: "#8E8E93", qxHAlign: 0.5, qxVAlign: 0.5 }
        }
    });
})();
