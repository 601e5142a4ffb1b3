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
        pxNodePopover: px.popover()
    }
});
