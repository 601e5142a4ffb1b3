markup.push({
    SpeechDenoise: px.kind("com.velmora.SpeechDenoise", "Speech Denoise", "Lowers the noise between spoken words",
        "WLSpeechDenoiseNode", "PXSpeechDenoiseNode", [])
});
