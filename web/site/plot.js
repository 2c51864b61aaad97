// The plot as the core drew it (web/shell/PageCanvas: pen, brush and font
// changes, rectangles, lines, ellipses and texts in pixels), replayed on a
// canvas and written as SVG. Thin pens cover whole pixels and wide ones are
// rounded, dashes are measured in pen widths, a text's top-left corner lies
// at its point: the desktop program's picture at the same size.
'use strict';

const ovalisPlot = (() => {
    const SET_PEN = 1, SET_BRUSH = 2, SET_FONT = 3, FILL_RECT = 4, LINE = 5, ELLIPSE = 6, TEXT = 7, TEXT_UP = 8;
    const PEN_CLEAR = 5;
    const DASHES = { 1: [18, 6], 2: [3, 3], 3: [9, 6, 3, 6], 4: [9, 3, 3, 3, 3, 3] };

    // 0x00BBGGRR as a CSS colour.
    function colour(value) {
        const v = value >>> 0;
        return `rgb(${v & 0xff},${(v >> 8) & 0xff},${(v >> 16) & 0xff})`;
    }

    // The drawing's texts, decoded.
    function texts(picture) {
        const list = [];
        let start = 0;
        for (const end of picture.ends) {
            list.push(ovalisCommon.decodeText(picture.texts.subarray(start, end)));
            start = end;
        }
        return list;
    }

    // Walks the operations with the tools in force at each shape.
    function walk(picture, shapes) {
        const ops = picture.ops;
        const state = {
            pen: { colour: 0, width: 1, style: 0 },
            brush: { colour: 0xffffff, clear: false },
            font: { points: 10, colour: 0 },
        };
        const words = texts(picture);
        for (let i = 0; i < ops.length;) {
            switch (ops[i]) {
            case SET_PEN: state.pen = { colour: ops[i + 1], width: ops[i + 2], style: ops[i + 3] }; i += 4; break;
            case SET_BRUSH: state.brush = { colour: ops[i + 1], clear: ops[i + 2] !== 0 }; i += 3; break;
            case SET_FONT: state.font = { points: Math.max(ops[i + 1], 1), colour: ops[i + 2] }; i += 3; break;
            case FILL_RECT: shapes.rect(state, ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4]); i += 5; break;
            case LINE: shapes.line(state, ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4]); i += 5; break;
            case ELLIPSE: shapes.ellipse(state, ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4]); i += 5; break;
            case TEXT: shapes.text(state, ops[i + 1], ops[i + 2], words[ops[i + 3]], false); i += 4; break;
            case TEXT_UP: shapes.text(state, ops[i + 1], ops[i + 2], words[ops[i + 3]], true); i += 4; break;
            default: throw new Error(`unknown drawing operation ${ops[i]}`);
            }
        }
    }

    function penWidth(pen) {
        return Math.max(pen.width, 1);
    }

    // Where a line's ends lie: thin lines on pixel centres.
    function offset(pen) {
        return penWidth(pen) % 2 === 1 ? 0.5 : 0;
    }

    // Draws the picture on a 2D context whose unit is one of its pixels.
    function draw(context, picture) {
        context.save();
        walk(picture, {
            rect(state, left, top, right, bottom) {
                context.fillStyle = colour(state.brush.colour);
                context.fillRect(left, top, right - left, bottom - top);
            },
            line(state, x0, y0, x1, y1) {
                const pen = state.pen;
                if (pen.style === PEN_CLEAR)
                    return;
                const w = penWidth(pen), o = offset(pen);
                context.strokeStyle = colour(pen.colour);
                context.lineWidth = w;
                context.lineCap = w > 1 ? 'round' : 'square';
                context.setLineDash((DASHES[pen.style] || []).map((d) => d * w));
                context.beginPath();
                context.moveTo(x0 + o, y0 + o);
                context.lineTo(x1 + o, y1 + o);
                context.stroke();
            },
            ellipse(state, left, top, right, bottom) {
                const rx = (right - left - 1) / 2, ry = (bottom - top - 1) / 2;
                if (rx < 0 || ry < 0)
                    return;
                context.beginPath();
                context.ellipse((left + right) / 2, (top + bottom) / 2, rx, ry, 0, 0, 2 * Math.PI);
                if (!state.brush.clear) {
                    context.fillStyle = colour(state.brush.colour);
                    context.fill();
                }
                if (state.pen.style !== PEN_CLEAR) {
                    context.strokeStyle = colour(state.pen.colour);
                    context.lineWidth = 1;
                    context.setLineDash((DASHES[state.pen.style] || []));
                    context.stroke();
                }
            },
            text(state, x, y, text, up) {
                const m = ovalisCommon.textMetrics(context, text, state.font.points);
                context.fillStyle = colour(state.font.colour);
                context.textBaseline = 'alphabetic';
                if (up) {
                    context.save();
                    context.translate(x, y);
                    context.rotate(-Math.PI / 2);
                    context.fillText(text, 0, m.ascent);
                    context.restore();
                } else {
                    context.fillText(text, x, y + m.ascent);
                }
            },
        });
        context.restore();
    }

    // Text as XML character data: markup escaped, control characters
    // (which XML cannot hold) left out.
    function escape(text) {
        return text.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f]/g, '')
            .replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
    }

    // The picture as an SVG document of its size; measure is a 2D context
    // for the texts' ascents.
    function svg(picture, measure) {
        const parts = [`<svg xmlns="http://www.w3.org/2000/svg" width="${picture.width}" height="${picture.height}" ` +
            `viewBox="0 0 ${picture.width} ${picture.height}">`];
        const stroke = (pen) => {
            const w = penWidth(pen);
            const dashes = (DASHES[pen.style] || []).map((d) => d * w);
            return `stroke="${colour(pen.colour)}" stroke-width="${w}" stroke-linecap="${w > 1 ? 'round' : 'square'}"` +
                (dashes.length ? ` stroke-dasharray="${dashes.join(' ')}"` : '');
        };
        walk(picture, {
            rect(state, left, top, right, bottom) {
                parts.push(`<rect x="${left}" y="${top}" width="${right - left}" height="${bottom - top}" ` +
                    `fill="${colour(state.brush.colour)}"/>`);
            },
            line(state, x0, y0, x1, y1) {
                if (state.pen.style === PEN_CLEAR)
                    return;
                const o = offset(state.pen);
                parts.push(`<line x1="${x0 + o}" y1="${y0 + o}" x2="${x1 + o}" y2="${y1 + o}" ${stroke(state.pen)}/>`);
            },
            ellipse(state, left, top, right, bottom) {
                const rx = (right - left - 1) / 2, ry = (bottom - top - 1) / 2;
                if (rx < 0 || ry < 0)
                    return;
                const fill = state.brush.clear ? 'none' : colour(state.brush.colour);
                const outline = state.pen.style === PEN_CLEAR ? 'stroke="none"'
                    : stroke({ colour: state.pen.colour, width: 1, style: state.pen.style });
                parts.push(`<ellipse cx="${(left + right) / 2}" cy="${(top + bottom) / 2}" rx="${rx}" ry="${ry}" ` +
                    `fill="${fill}" ${outline}/>`);
            },
            text(state, x, y, text, up) {
                const m = ovalisCommon.textMetrics(measure, text, state.font.points);
                const font = `font-family="Arial, 'Liberation Sans', Helvetica, sans-serif" font-size="${state.font.points}pt"`;
                const place = up ? `x="0" y="${m.ascent}" transform="translate(${x} ${y}) rotate(-90)"`
                    : `x="${x}" y="${y + m.ascent}"`;
                parts.push(`<text ${place} ${font} fill="${colour(state.font.colour)}" xml:space="preserve">` +
                    `${escape(text)}</text>`);
            },
        });
        parts.push('</svg>\n');
        return parts.join('\n');
    }

    return { draw, svg };
})();
