markup.push({
    Sync: px.kind("com.velmora.Sync", "Sync", "Delays the sound to line it up with other outputs",
        "WLSyncNode", "PXSyncNode", [
            px.parameter("Delay", "node.delayStepped", "ms", 0, 1000)
        ])
});
