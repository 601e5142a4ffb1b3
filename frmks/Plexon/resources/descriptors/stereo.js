markup.push({
    Balance: px.withPresets(px.kind("com.velmora.Balance", "Balance", "Lowers one side to even out the other",
        "WLBalanceNode", "PXBalanceNode", [
            px.parameter("Balance", "node.graphNode.balance", "%", -1, 1)
        ]), [["Centered", { balance: 0 }], ["Left 50%", { balance: -0.5 }], ["Right 50%", { balance: 0.5 }]]),
    Pan: px.withPresets(px.kind("com.velmora.Pan", "Pan", "Moves the sound towards one side",
        "WLPanNode", "PXPanNode", [
            px.parameter("Pan", "node.graphNode.pan", "%", -1, 1)
        ]), [["Centered", { pan: 0 }], ["Left 100%", { pan: -1 }], ["Right 100%", { pan: 1 }]])
});
