markup.push({
    Volume: px.kind("com.velmora.Volume", "Volume", "Raises, lowers and mutes the sound", "WLVolumeNode", "PXVolumeNode", [
        px.parameter("Volume", "node.gain", "%", 0, 1),
        px.parameter("Overdrive", "node.smartOverdrive", "", 1, 4)
    ])
});
