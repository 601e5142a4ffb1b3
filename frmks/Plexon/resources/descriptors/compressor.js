markup.push({
    SimpleCompressor: px.kind("com.velmora.Compressor", "Compressor", "Evens out loud and quiet passages",
        "WLSimpleCompressorNode", "PXSimpleCompressorNode", [
            px.parameter("Push", "node.graphNode.push", "%", 0, 1),
            px.parameter("Speed", "node.graphNode.speed", "%", 0, 1),
            px.parameter("Makeup", "node.graphNode.makeup", "%", 0, 2)
        ])
});
