// The node popover every kind shows (its descriptor names it under pxNodePopover), the presets window in its two
// forms, the focus ring of the framework's controls and the colours of its switches.
// Files are joined with nothing between them: the semicolon keeps this call from applying to the end of the one before.
;(function () {
    var buttonSize = { width: 16, height: 16 };
    // A header button that shows one of the popover model's button values; the model answers none to hide it.
    function headerButton(valueKey, symbol, toolTip) {
        return {
            qxClass: "PXHeaderButton", qxViewName: valueKey, qxValueKey: valueKey, qxButtonType: "toggle",
            qxLockOnKey: "isLocked", qxToolTip: toolTip, qxConstraints: buttonSize,
            qxForePainter: { qxClass: "QXSystemSymbolPainter", qxSymbolName: symbol, qxFontSize: 13, qxTintColor: "#8E8E93" }
        };
    }
    var headerHeight = 28;
    var presetsHeight = 96;
    markup.push({
        PXNodePopover: {
            qxCornerRadius: 10, qxPointerLength: 10, qxHasShadow: true,
            // The outline (the rounded body and the pointer) is filled behind the content and stroked over it.
            pxBodyColor: "#F2F2F7", pxOutlineColor: "#C7C7CC",
            qxContentView: {
                qxChildren: [{ qxViewName: "popoverBackground" }, { qxViewName: "popoverForeground" }]
            },
            qxPayloadClass: "QXView",
            qxChildren: [
                { qxClass: "PXPopoverHeader", qxViewName: "header",
                    qxConstraints: { top: 6, left: 8, right: 8, height: headerHeight } },
                { qxViewName: "settingsContainer",
                    qxConstraints: { top: headerHeight + 8, left: 0, right: 0, bottom: presetsHeight } },
                { qxViewName: "presetsContainer",
                    qxConstraints: { bottom: 0, left: 0, right: 0, height: presetsHeight } }
            ],
            pxLeftViews: [headerButton("closeBtn", "xmark.circle.fill", "Close")],
            pxTitleView: {
                qxClass: "PXEditableLabel", qxValueKey: "displayName", qxLockOnKey: "isLocked",
                pxLabelDescription: "Effect Name", qxAxLabel: "Effect Name",
                qxConstraints: { width: 220, height: 24 },
                qxTextPainter: { qxClass: "QXStringPainter", qxFontSize: 13, qxFontWeight: "semibold", qxFontColor: "#1C1C1E",
                    qxHAlign: 0.5 },
                qxInsertionPointColor: "#007AFF", qxSelectionColor: "#B3D7FF",
                // The edit buttons in the colour of the popover's chrome.
                buttonColor: "#6E6E73"
            },
            pxRightViews: [
                headerButton("detachBtn", "arrow.up.forward.circle.fill", "Detach"),
                headerButton("pinBtn", "pin.circle.fill", "Pin")
            ]
        },
        // The presets window hung on a popover: over its settings, the list filling it.
        PresetsSheet: {
            qxConstraints: { width: 260, height: 220 },
            qxBackPainter: { qxFillColor: "#FFFFFF", qxCornerRadius: 8 },
            qxChildren: [{ qxViewName: "presetsList", qxConstraints: { top: 8, left: 8, right: 8, bottom: 8 } }],
            pxWindowSizeKey: "PresetsSheet %@"
        },
        // The presets window of its own.
        PresetsWindow: {
            qxConstraints: { width: 320, height: 400 },
            qxChildren: [{ qxViewName: "presetsList", qxConstraints: { top: 12, left: 12, right: 12, bottom: 12 } }],
            pxWindowSizeKey: "PresetsWindow %@"
        },
        // What the framework's controls share: the focus ring drawn where the system asks for its mask.
        BaseControlView: {
            qxFocusRingPainter: { qxFillColor: "#000000", qxCornerRadius: 4 }
        },
        // The switches: accent green on, a grey track off, a white thumb.
        PXSwitch: {
            qxOnColor: "#34C759", qxOffColor: "#D1D1D6", qxTextColor: "#FFFFFF", qxThumbColor: "#FFFFFF",
            qxOnText: "On", qxOffText: "Off",
            dark: { qxOffColor: "#48484A", qxThumbColor: "#E5E5EA" }
        },
        PXHorizontalSwitch: { "+": "PXSwitch", qxClass: "PXHorizontalSwitchPainter" },
        PXHorizontalSwitchLarge: { "+": "PXSwitch", qxClass: "PXHorizontalSwitchLargePainter" },
        PXVerticalSwitch: { "+": "PXSwitch", qxClass: "PXVerticalSwitchPainter" },
        PXVerticalSwitchLarge: { "+": "PXSwitch", qxClass: "PXVerticalSwitchLargePainter" }
    });
})();
