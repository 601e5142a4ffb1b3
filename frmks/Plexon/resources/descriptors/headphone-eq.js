markup.push({
    HeadphoneEQ: px.kind("com.velmora.HeadphoneEQ", "Headphone EQ", "Evens out the sound of a pair of headphones",
        "WLHeadphoneEQNode", "PXHeadphoneEQNode", [])
});
