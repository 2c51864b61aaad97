// What the page and its worker share: how the program's 8-bit text becomes
// characters, and the font the plot's texts are measured and drawn in.
'use strict';

const ovalisCommon = (() => {
    const utf8 = new TextDecoder('utf-8', { fatal: true });
    const windows1252 = new TextDecoder('windows-1252');

    // Text as the desktop program shows it: UTF-8 when it is valid, else
    // the Windows code page the data files come from.
    function decodeText(bytes) {
        try {
            return utf8.decode(bytes);
        } catch {
            return windows1252.decode(bytes);
        }
    }

    // The plot window's face at a size in points.
    function plotFont(points) {
        return `${Math.max(points, 1)}pt Arial, "Liberation Sans", Helvetica, sans-serif`;
    }

    // Advance, line height and ascent of text in a 2D context, in whole
    // pixels; an estimate where the browser gives no font box.
    function textMetrics(context, text, points) {
        context.font = plotFont(points);
        const m = context.measureText(text);
        const pixels = (Math.max(points, 1) * 96) / 72;
        const ascent = Number.isFinite(m.fontBoundingBoxAscent) ? m.fontBoundingBoxAscent : pixels * 0.905;
        const descent = Number.isFinite(m.fontBoundingBoxDescent) ? m.fontBoundingBoxDescent : pixels * 0.212;
        return { width: Math.round(m.width), height: Math.round(ascent + descent), ascent: Math.round(ascent) };
    }

    return { decodeText, plotFont, textMetrics };
})();
