// The editors' colours, from the hue of the accent colour (themeHue, in degrees).
// Files are joined with nothing between them: the semicolon keeps this call from applying to the end of the one before.
;(function () {
    function hex(value) {
        var text = Math.round(Math.max(0, Math.min(1, value)) * 255).toString(16);
        return text.length < 2 ? "0" + text : text;
    }
    // Hue in degrees, saturation and lightness 0 … 1.
    function hsl(hue, saturation, lightness) {
        var chroma = (1 - Math.abs(2 * lightness - 1)) * saturation;
        var sector = (((hue % 360) + 360) % 360) / 60;
        var x = chroma * (1 - Math.abs(sector % 2 - 1));
        var rgb = sector < 1 ? [chroma, x, 0] : sector < 2 ? [x, chroma, 0] : sector < 3 ? [0, chroma, x]
            : sector < 4 ? [0, x, chroma] : sector < 5 ? [x, 0, chroma] : [chroma, 0, x];
        var m = lightness - chroma / 2;
        return "#" + hex(rgb[0] + m) + hex(rgb[1] + m) + hex(rgb[2] + m);
    }
    markup.push({
        PXTheme: {
            themeHue: themeHue,
            accentColor: hsl(themeHue, 0.8, 0.5),
            curveColor: hsl(themeHue, 0.7, 0.6),
            curveFillColor: hsl(themeHue, 0.5, 0.25)
        }
    });
})();
markup.length;
