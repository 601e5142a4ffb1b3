// Installed Audio Units: a unit the allow list names uses that info, any other "AUGeneric".
// A deny-listed unit is never offered, though it is still found by its uid.
markup.push({
    PXAUDescriptors: {
        allowList: {},
        denyList: {}
    },
    AUGeneric: {
        pxNodeOverview: "An installed Audio Unit effect",
        wlNodeClass: "WLAudioUnitNode",
        pxNodeClass: "PXAudioUnitNode",
        // The unit's own editor or the generic list, filling the popover's settings.
        pxNodeView: {
            qxChildren: [{
                qxClass: "PXAudioUnitView", qxViewName: "audioUnitView", qxLoadingKey: "isLoadingView",
                qxConstraints: { top: 0, left: 0, right: 0, bottom: 0 },
                borderInsets: { t: 0, l: 0, b: 0, r: 0 },
                qxLoadingSpinnerColor: "#8E8E93",
                qxBackPainter: { qxFillColor: "#F2F2F7", generic: { qxFillColor: "#FFFFFF" } }
            }]
        },
        pxNodePopover: px.popover()
    }
});
