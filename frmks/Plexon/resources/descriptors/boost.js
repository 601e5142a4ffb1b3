markup.push({
    Boost: px.kind("com.velmora.Boost", "Boost", "Makes quiet sound louder without clipping",
        "WLDerazUzodeNode", "PXDerazUzodeNode", [
            px.parameter("Boost", "node.magicOn", "", 0, 1)
        ])
});
