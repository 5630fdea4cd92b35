// The records of Windows metafiles. Parameters are 16-bit words in the reverse order of the call's
// arguments (y before x, bottom before left).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pixmill/pxmfrecords.h"

namespace px::mf {

namespace {

// Function numbers as read from the word at offset 4 of each record. PlayWmfRecords stops at kEof,
// and Play passes over any number that has no case.
enum WmfFunction : uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kRestoreDc = 0x0127,
    kSetMapMode = 0x0103,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kSetBkColor = 0x0201,
    kSetBkMode = 0x0102,
    kSetTextColor = 0x0209,
    kSetTextAlign = 0x012E,
    kSetPolyFillMode = 0x0106,
    kIntersectClipRect = 0x0416,
    kCreatePenIndirect = 0x02FA,
    kCreateBrushIndirect = 0x02FC,
    kCreateFontIndirect = 0x02FB,
    kCreatePalette = 0x00F7,
    kCreatePatternBrush = 0x01F9,
    kDibCreatePatternBrush = 0x0142,
    kCreateRegion = 0x06FF,
    kCreateBitmapIndirect = 0x02FD,
    kCreateBitmap = 0x06FE,
    kSelectObject = 0x012D,
    kDeleteObject = 0x01F0,
    kMoveTo = 0x0214,
    kLineTo = 0x0213,
    kPolyline = 0x0325,
    kPolygon = 0x0324,
    kPolyPolygon = 0x0538,
    kRectangle = 0x041B,
    kEllipse = 0x0418,
    kTextOut = 0x0521,
    kExtTextOut = 0x0A32,
    kSetTextCharExtra = 0x0108,
    kSetTextJustification = 0x020A,
    kStretchDib = 0x0F43,
    kDibStretchBlt = 0x0B41,
    kDibBitBlt = 0x0940,
    kSetRop2 = 0x0104,
    kSetStretchBltMode = 0x0107,
    kSetPixel = 0x041F,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kRoundRect = 0x061C,
    kFloodFill = 0x0419,
    kExtFloodFill = 0x0548,
    kBitBlt = 0x0922,
    kStretchBlt = 0x0B23,
    kSetDibToDev = 0x0D33,
    kOffsetWindowOrg = 0x020F,
    kOffsetViewportOrg = 0x0211,
    kScaleWindowExt = 0x0410,
    kScaleViewportExt = 0x0412,
    kExcludeClipRect = 0x0415,
    kOffsetClipRgn = 0x0220,
    kSelectClipRegion = 0x012C,
    kFillRegion = 0x0228,
    kFrameRegion = 0x0429,
    kInvertRegion = 0x012A,
    kPaintRegion = 0x012B,
    kPatBlt = 0x061D,
    kSelectPalette = 0x0234,
    kRealizePalette = 0x0035,
    kSetPalEntries = 0x0037,
    kEscape = 0x0626,
};

// The escape that sets the miter limit.
constexpr uint16_t kEscapeSetMiterLimit = 0x0017;



// n points of (x, y) words from `at`; false when they do not fit.
bool Points(const Fields& r, size_t at, size_t n, std::vector<DPoint>& out) {
    // The size is computed in 64 bits, so a large count cannot wrap. For example, 3 points at
    // offset 2 need bytes 2 to 13.
    if (!r.Has(at, uint64_t{n} * 4)) return false;
    out.resize(n);
    // Unlike call parameters, each stored point has its x word first and its y word second.
    for (size_t i = 0; i < n; ++i) out[i] = {double(r.I16(at + 4 * i)), double(r.I16(at + 4 * i + 2))};
    return true;
}

// A packed DIB from `at` to the record's end: its header block and its bits.
void DrawPackedDib(Player& player, const Fields& r, size_t at, double xd, double yd, double wd, double hd, int xs,
                   int ys, int ws, int hs, bool bDibRows, UINT usage, DWORD rop) {
    // A whole header must be present before the block is cast to BITMAPINFO.
    if (!r.Has(at, sizeof(BITMAPINFOHEADER))) return;
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(r.At(at));
    // n counts both the header block and the bits, up to the end of the record.
    const size_t n = r.Size() - at;
    gdi::DibFormat f;
    // A header that claims a colour table longer than the record holds is refused here, before any
    // bits are located.
    if (!gdi::ParseDib(bmi, n, usage, &f) || f.infoBytes > n) return;
    const size_t info = static_cast<size_t>(f.infoBytes);
    // The bits start right after the header block and run to the end of the record.
    player.DrawDib(xd, yd, wd, hd, xs, ys, ws, hs, bDibRows, bmi, info, r.At(at + info), n - info, usage, rop);
}

// The destination of a blit without a bitmap: its last four words are height, width, y and x.
void PatBltFromEnd(Player& player, const Fields& r) {
    // Twelve bytes cover the raster operation at 0 plus the four trailing words. In an 18-byte
    // plain BitBlt, x is at 16, y at 14, width at 12 and height at 10.
    if (r.Size() < 12) return;
    const size_t end = r.Size();
    player.PatBlt(r.I16(end - 2), r.I16(end - 4), r.I16(end - 6), r.I16(end - 8), r.U32(0));
}

// A region record's rectangles: a 22-byte header (its scan count at 10), then scans of a word count of
// x coordinates, top and bottom, the (left, right) pairs and the count again.
Rects RegionRects(const Fields& r) {
    Rects rects;
    if (!r.Has(0, 22)) return rects;
    // A missing or zero scan count yields no rectangles.
    const size_t scans = r.U16(10);
    size_t at = 22;
    for (size_t i = 0; i < scans; ++i) {
        // Each scan needs its count, top and bottom before its coordinates can be read.
        if (!r.Has(at, 6)) break;
        const size_t count = r.U16(at);
        const double top = r.I16(at + 2), bottom = r.I16(at + 4);
        // This covers the x words plus the trailing copy of the count. That copy is skipped and
        // never compared with the leading count.
        if (!r.Has(at + 6, 2 * uint64_t{count} + 2)) break;
        // Coordinates pair up as left and right. A count of 4 gives two rectangles, and an odd
        // last coordinate is ignored.
        for (size_t k = 0; k + 1 < count; k += 2)
            rects.push_back({double(r.I16(at + 6 + 2 * k)), top, double(r.I16(at + 8 + 2 * k)), bottom});
        // With count 4 the next scan starts 6 + 8 + 2 = 16 bytes further on.
        at += 6 + 2 * count + 2;
    }
    return rects;
}

// A device-dependent bitmap of the old blits (type, width, height, bytes a row, planes, bits a pixel, then
// the rows, top first) as a top-down DIB: 1-bit bitmaps take the text colour for 0 and the background
// colour for 1, as a monochrome bitmap blitted onto colour does. False for a layout it cannot be.
bool Bitmap16ToDib(const Fields& r, size_t at, COLORREF text, COLORREF bk, std::vector<BYTE>& dib, size_t* infoBytes) {
    // The type word at `at` is never read; only the fields from at+2 to at+9 are.
    if (!r.Has(at, 10)) return false;
    const int w = r.I16(at + 2), h = r.I16(at + 4), rowBytes = r.I16(at + 6);
    const int planes = r.U8(at + 8), bpp = r.U8(at + 9);
    // Only one plane of 1, 24 or 32 bits per pixel can become a BI_RGB DIB here.
    if (w <= 0 || h <= 0 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32) || rowBytes <= 0) return false;
    // A row must hold w * bpp bits. With w = 10 and bpp = 24 that is 240 bits, so rowBytes must be
    // at least 30.
    if (uint64_t{static_cast<uint32_t>(rowBytes)} * 8 < uint64_t{static_cast<uint32_t>(w)} * bpp) return false;
    // Every row must lie within the record before any of them is copied.
    if (!r.Has(at + 10, uint64_t{static_cast<uint32_t>(rowBytes)} * static_cast<uint32_t>(h))) return false;
    // DIB rows round up to four bytes. With w = 10 and bpp = 24, (240 + 31) / 32 = 8 dwords, so
    // the stride is 32 bytes.
    const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    const size_t table = bpp == 1 ? 8 : 0;
    *infoBytes = 40 + table;
    // The buffer is zero-filled, so any stride padding beyond the copied bytes stays zero.
    dib.assign(*infoBytes + stride * static_cast<size_t>(h), 0);
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    // A negative height makes the DIB top-down, matching the source rows' top-first order, so rows
    // copy straight across.
    hdr.biHeight = -h;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bpp);
    hdr.biCompression = BI_RGB;
    std::memcpy(dib.data(), &hdr, 40);
    if (bpp == 1) {
        // RGBQUAD order is blue, green, red, reserved. Entry 0 is the text colour and entry 1 the
        // background colour.
        const BYTE t[8] = {GetBValue(text), GetGValue(text), GetRValue(text), 0, GetBValue(bk), GetGValue(bk), GetRValue(bk), 0};
        std::memcpy(dib.data() + 40, t, 8);
    }
    // Source rows may be longer or shorter than the DIB stride. With rowBytes 30 and stride 32, 30
    // bytes are copied and 2 stay zero.
    const size_t copy = std::min(stride, static_cast<size_t>(rowBytes));
    for (int y = 0; y < h; ++y) std::memcpy(dib.data() + *infoBytes + stride * y, r.At(at + 10 + static_cast<size_t>(rowBytes) * y), copy);
    return true;
}

// Plays BitBlt and StretchBlt records in their form with a device-dependent bitmap. A record that
// is exactly the plain size holds no bitmap and becomes a pattern blit.
void OldBlit(Player& player, const Fields& r, bool bStretch) {
    // Without a bitmap the record holds a reserved word in its place; its destination ends it.
    const size_t plain = bStretch ? 22 : 18;
    if (r.Size() == plain) {
        PatBltFromEnd(player, r);
        return;
    }
    // The bitmap follows the destination fields: at 20 after StretchBlt's ten words, or at 16
    // after BitBlt's eight.
    const size_t at = bStretch ? 20 : 16;
    std::vector<BYTE> dib;
    size_t info = 0;
    // The text and background colours current at this record decide how a 1-bit bitmap is
    // coloured. A layout that cannot be converted draws nothing.
    if (!Bitmap16ToDib(r, at, player.TextColor(), player.BkColor(), dib, &info)) return;
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(dib.data());
    if (bStretch) {
        // The StretchBlt order is rop 0, source height 4, width 6, y 8, x 10, then destination
        // height 12, width 14, y 16 and x 18.
        player.DrawDib(r.I16(18), r.I16(16), r.I16(14), r.I16(12), r.I16(10), r.I16(8), r.I16(6), r.I16(4), false, bmi, info,
                       dib.data() + info, dib.size() - info, DIB_RGB_COLORS, r.U32(0));
    } else {
        // BitBlt has no source size, so the destination width and height at 10 and 8 are passed
        // again as the source size, and no scaling occurs.
        player.DrawDib(r.I16(14), r.I16(12), r.I16(10), r.I16(8), r.I16(6), r.I16(4), r.I16(10), r.I16(8), false, bmi, info,
                       dib.data() + info, dib.size() - info, DIB_RGB_COLORS, r.U32(0));
    }
}

// Each entry is four bytes in PALETTEENTRY field order: red, green, blue, flags. A count that does
// not fit fails without reading anything.
bool PaletteEntries(const Fields& r, size_t at, size_t n, std::vector<PALETTEENTRY>& out) {
    if (!r.Has(at, uint64_t{n} * 4)) return false;
    out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = PALETTEENTRY{r.U8(at + 4 * i), r.U8(at + 4 * i + 1), r.U8(at + 4 * i + 2), r.U8(at + 4 * i + 3)};
    return true;
}

// The placeholder for creations that are not modelled. It still fills a slot, so later selects and
// deletes keep their numbers.
Object OtherObject() {
    Object o;
    o.kind = Object::Kind::Other;
    return o;
}

// Receives one record's parameters without the 6-byte size and function header, so every offset
// below counts from the first parameter word.
void Play(Player& player, uint16_t function, const Fields& r) {
    std::vector<DPoint> pts;
    switch (function) {
        case kSaveDc: player.SaveDC(); break;
        case kRestoreDc: if (r.Has(0, 2)) player.RestoreDC(r.I16(0)); break;
        case kSetMapMode: if (r.Has(0, 2)) player.SetMapMode(r.U16(0)); break;
        // The y word is at 0 and x at 2, so they are passed as (x, y).
        case kSetWindowOrg: if (r.Has(0, 4)) player.SetWindowOrg(r.I16(2), r.I16(0)); break;
        case kSetWindowExt: if (r.Has(0, 4)) player.SetWindowExt(r.I16(2), r.I16(0)); break;
        case kSetViewportOrg: if (r.Has(0, 4)) player.SetViewportOrg(r.I16(2), r.I16(0)); break;
        case kSetViewportExt: if (r.Has(0, 4)) player.SetViewportExt(r.I16(2), r.I16(0)); break;
        case kSetBkColor: if (r.Has(0, 4)) player.SetBkColor(r.U32(0)); break;
        case kSetBkMode: if (r.Has(0, 2)) player.SetBkMode(r.U16(0)); break;
        case kSetTextColor: if (r.Has(0, 4)) player.SetTextColor(r.U32(0)); break;
        case kSetTextAlign: if (r.Has(0, 2)) player.SetTextAlign(r.U16(0)); break;
        case kSetPolyFillMode: if (r.Has(0, 2)) player.SetPolyFillMode(r.U16(0)); break;
        case kIntersectClipRect:
            // Bottom is at 0, right at 2, top at 4 and left at 6, so the call gets left, top,
            // right, bottom.
            if (r.Has(0, 8)) player.IntersectClipRect(r.I16(6), r.I16(4), r.I16(2), r.I16(0));
            break;
        case kCreatePenIndirect:
        case kCreateBrushIndirect:
        case kCreateFontIndirect:
        case kCreatePalette:
        case kCreatePatternBrush:
        case kDibCreatePatternBrush:
        case kCreateRegion:
        case kCreateBitmapIndirect:
        case kCreateBitmap: {
            // Every create record takes the lowest free slot, whether or not the player uses what it makes.
            Object o = OtherObject();
            // The pen's style is at 0, the width's x word at 2 (its y word at 4 is unread) and the
            // colour at 6. A width of -3 becomes 3.
            if (function == kCreatePenIndirect && r.Has(0, 10)) {
                o.kind = Object::Kind::Pen;
                o.pen = PenInfo{r.U16(0), double(r.I16(2) < 0 ? -r.I16(2) : r.I16(2)), r.U32(6)};
            } else if (function == kCreateBrushIndirect && r.Has(0, 8)) {
                o.kind = Object::Kind::Brush;
                // Style at 0, colour at 2 and hatch at 6. Such a brush never has a pattern.
                o.brush = BrushInfo{r.U16(0), r.U32(2), nullptr, r.U16(6)};
            } else if (function == kCreateRegion) {
                o.kind = Object::Kind::Region;
                // No length check is made here because RegionRects stops at the first scan that
                // does not fit.
                o.rects = RegionRects(r);
            } else if (function == kCreatePalette && r.Has(0, 4)) {
                std::vector<PALETTEENTRY> entries;
                // The word at 0 is unread, the count is at 2 and the entries start at 4.
                if (PaletteEntries(r, 4, r.U16(2), entries)) {
                    const size_t slot = player.FreeSlot();
                    player.CreatePalette(slot, entries);
                    // Once the palette is in a slot inside the table, this break leaves the
                    // switch, so no second object is created. Otherwise the record reaches
                    // CreateObject below.
                    if (slot < player.ObjectSlots()) break;
                }
            } else if (function == kDibCreatePatternBrush && r.Has(0, 4 + sizeof(BITMAPINFOHEADER))) {
                // A pattern brush replaces the brush in force when selected; one whose bitmap cannot be
                // read paints nothing.
                o.kind = Object::Kind::Brush;
                const auto* bmi = reinterpret_cast<const BITMAPINFO*>(r.At(4));
                const size_t n = r.Size() - 4;
                // Any colour-use value other than DIB_PAL_COLORS is treated as DIB_RGB_COLORS.
                const UINT usage = r.U16(2) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
                gdi::DibFormat f;
                if (gdi::ParseDib(bmi, n, usage, &f) && f.infoBytes <= n) {
                    const size_t info = static_cast<size_t>(f.infoBytes);
                    o.brush.pattern = PatternFromDib(player, bmi, info, r.At(4 + info), n - info, usage, false);
                }
                // If the bitmap was refused, the brush is still created, as a null brush.
                o.brush.style = o.brush.pattern ? kBsPattern : kBsNull;
            } else if (function == kCreatePatternBrush) {
                o.kind = Object::Kind::Brush;
                std::vector<BYTE> dib;
                size_t info = 0;
                // The bitmap's header, 18 reserved bytes, then its rows.
                std::vector<BYTE> joined;
                if (r.Has(0, 28)) {
                    // The 10 header bytes are joined to the rows that follow 18 reserved bytes,
                    // giving the layout Bitmap16ToDib expects at offset 0.
                    joined.assign(r.At(0), r.At(0) + 10);
                    joined.insert(joined.end(), r.At(28), r.At(0) + r.Size());
                }
                // Black for 0 bits and white for 1 bits here, not the current text and background
                // colours.
                if (!joined.empty() && Bitmap16ToDib(Fields(joined.data(), joined.size()), 0, 0, 0xFFFFFF, dib, &info)) {
                    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(dib.data());
                    o.brush.pattern = PatternFromDib(player, bmi, info, dib.data() + info, dib.size() - info, DIB_RGB_COLORS,
                                                     bmi->bmiHeader.biBitCount == 1);
                }
                o.brush.style = o.brush.pattern ? kBsPattern : kBsNull;
            } else if (function == kCreateFontIndirect && r.Has(0, 18)) {
                o.kind = Object::Kind::Font;
                LOGFONT& lf = o.font;
                lf.lfHeight = r.I16(0);
                lf.lfWidth = r.I16(2);
                lf.lfEscapement = r.I16(4);
                lf.lfOrientation = r.I16(6);
                lf.lfWeight = r.I16(8);
                lf.lfItalic = r.U8(10);
                lf.lfUnderline = r.U8(11);
                lf.lfStrikeOut = r.U8(12);
                lf.lfCharSet = r.U8(13);
                lf.lfOutPrecision = r.U8(14);
                lf.lfClipPrecision = r.U8(15);
                lf.lfQuality = r.U8(16);
                lf.lfPitchAndFamily = r.U8(17);
                // Bytes are copied until one short of LF_FACESIZE or the end of the record,
                // whichever comes first.
                for (size_t i = 0; i + 1 < LF_FACESIZE && r.Has(18 + i, 1); ++i) lf.lfFaceName[i] = static_cast<char>(r.U8(18 + i));
            }
            // The slot is looked up only now, so the lowest free slot at the time of creation is
            // used.
            player.CreateObject(player.FreeSlot(), o);
            break;
        }
        case kSelectObject: if (r.Has(0, 2)) player.SelectObject(r.U16(0)); break;
        case kSelectPalette: if (r.Has(0, 2)) player.SelectPalette(r.U16(0)); break;
        case kRealizePalette: break;  // the raster has no palette of its own
        case kSetPalEntries: {
            std::vector<PALETTEENTRY> entries;
            // The start index is at 0, the count at 2 and the entries from 4. The first argument
            // is SIZE_MAX rather than a slot number.
            if (r.Has(0, 4) && PaletteEntries(r, 4, r.U16(2), entries)) player.SetPaletteEntries(SIZE_MAX, r.U16(0), entries);
            break;
        }
        case kSetRop2: if (r.Has(0, 2)) player.SetRop2(r.U16(0)); break;
        case kSetStretchBltMode: if (r.Has(0, 2)) player.SetStretchBltMode(r.U16(0)); break;
        // The colour is at 0, y at 4 and x at 6.
        case kSetPixel: if (r.Has(0, 8)) player.SetPixel({double(r.I16(6)), double(r.I16(4))}, r.U32(0)); break;
        case kFloodFill: if (r.Has(0, 8)) player.FloodFill({double(r.I16(6)), double(r.I16(4))}, r.U32(0), false); break;
        case kExtFloodFill:
            // Mode is at 0, colour at 2, y at 6 and x at 8. Only mode 1 passes true.
            if (r.Has(0, 10)) player.FloodFill({double(r.I16(8)), double(r.I16(6))}, r.U32(2), r.U16(0) == 1);
            break;
        case kArc:
        case kPie:
        case kChord:
            if (r.Has(0, 16)) {
                const Player::ArcKind kind = function == kArc ? Player::ArcKind::Arc
                                             : function == kPie ? Player::ArcKind::Pie
                                                                : Player::ArcKind::Chord;
                // The end point is at 0 and 2, the start point at 4 and 6, and the box's bottom,
                // right, top and left at 8 to 14. They are passed box first, then start, then end.
                player.ArcShape(kind, r.I16(14), r.I16(12), r.I16(10), r.I16(8), {double(r.I16(6)), double(r.I16(4))},
                                {double(r.I16(2)), double(r.I16(0))});
            }
            break;
        case kRoundRect:
            // Corner height is at 0 and width at 2, then the box's bottom, right, top and left.
            if (r.Has(0, 12)) player.RoundRect(r.I16(10), r.I16(8), r.I16(6), r.I16(4), r.I16(2), r.I16(0));
            break;
        case kOffsetWindowOrg: if (r.Has(0, 4)) player.OffsetWindowOrg(r.I16(2), r.I16(0)); break;
        case kOffsetViewportOrg: if (r.Has(0, 4)) player.OffsetViewportOrg(r.I16(2), r.I16(0)); break;
        // The call gets x numerator, x denominator, y numerator, y denominator, taken from offsets
        // 6, 4, 2 and 0.
        case kScaleWindowExt: if (r.Has(0, 8)) player.ScaleWindowExt(r.I16(6), r.I16(4), r.I16(2), r.I16(0)); break;
        case kScaleViewportExt: if (r.Has(0, 8)) player.ScaleViewportExt(r.I16(6), r.I16(4), r.I16(2), r.I16(0)); break;
        case kExcludeClipRect:
            if (r.Has(0, 8)) player.ExcludeClipRect(r.I16(6), r.I16(4), r.I16(2), r.I16(0));
            break;
        case kOffsetClipRgn: if (r.Has(0, 4)) player.OffsetClipRgn(r.I16(2), r.I16(0)); break;
        case kSelectClipRegion: if (r.Has(0, 2)) player.SelectClipRegion(r.U16(0)); break;
        case kFillRegion:
            // The region's slot is at 0 and the brush's at 2. RegionAt gives null for a slot that
            // holds no region, and the record is then skipped.
            if (r.Has(0, 4) && player.RegionAt(r.U16(0))) player.FillRegion(*player.RegionAt(r.U16(0)), r.U16(2));
            break;
        case kFrameRegion:
            if (r.Has(0, 8) && player.RegionAt(r.U16(0)))
                player.FrameRegion(*player.RegionAt(r.U16(0)), r.U16(2), r.I16(6), r.I16(4));
            break;
        case kInvertRegion: if (r.Has(0, 2) && player.RegionAt(r.U16(0))) player.InvertRegion(*player.RegionAt(r.U16(0))); break;
        case kPaintRegion:
            // The call is the same as for FillRegion but with SIZE_MAX in place of a brush slot.
            if (r.Has(0, 2) && player.RegionAt(r.U16(0))) player.FillRegion(*player.RegionAt(r.U16(0)), SIZE_MAX);
            break;
        // The operation is at 0, then height, width, y and x.
        case kPatBlt: if (r.Has(0, 12)) player.PatBlt(r.I16(10), r.I16(8), r.I16(6), r.I16(4), r.U32(0)); break;
        case kBitBlt: OldBlit(player, r, false); break;
        case kStretchBlt: OldBlit(player, r, true); break;
        case kSetDibToDev:
            if (r.Has(0, 18 + sizeof(BITMAPINFOHEADER))) {
                const auto* bmi = reinterpret_cast<const BITMAPINFO*>(r.At(18));
                const size_t n = r.Size() - 18;
                const UINT usage = r.U16(0);
                gdi::DibFormat f;
                if (!gdi::ParseDib(bmi, n, usage, &f) || f.infoBytes > n) break;
                const size_t info = static_cast<size_t>(f.infoBytes);
                // Offsets are colour use 0, scan count 2, start scan 4, source y 6, x 8, height
                // 10, width 12, destination y 14 and x 16. The DIB follows at 18.
                SetDibBitsToDevice(player, r.I16(16), r.I16(14), r.I16(8), r.I16(6), r.I16(12), r.I16(10), r.U16(4), r.U16(2),
                                   bmi, info, r.At(18 + info), n - info, usage);
            }
            break;
        case kDeleteObject: if (r.Has(0, 2)) player.DeleteObject(r.U16(0)); break;
        case kMoveTo: if (r.Has(0, 4)) player.MoveTo({double(r.I16(2)), double(r.I16(0))}); break;
        case kLineTo: if (r.Has(0, 4)) player.LineTo({double(r.I16(2)), double(r.I16(0))}); break;
        case kPolyline:
        case kPolygon:
            // The point count is at 0 and the points follow at 2. A count too large for the record
            // draws nothing.
            if (r.Has(0, 2) && Points(r, 2, r.U16(0), pts)) {
                if (function == kPolyline) player.Polyline(pts);
                else player.Polygon(pts);
            }
            break;
        case kPolyPolygon: {
            if (!r.Has(0, 2)) break;
            const size_t polys = r.U16(0);
            // The per-polygon counts precede the points, so both the counts and their sum must fit
            // before anything is drawn.
            if (!r.Has(2, 2 * uint64_t{polys})) break;
            std::vector<size_t> counts(polys);
            size_t total = 0;
            // For counts 3 and 4 the total is 7, and 28 point bytes are read from offset 6.
            for (size_t i = 0; i < polys; ++i) total += counts[i] = r.U16(2 + 2 * i);
            if (Points(r, 2 + 2 * polys, total, pts)) player.PolyPolygon(pts, counts);
            break;
        }
        case kRectangle:
            if (r.Has(0, 8)) player.Rectangle(r.I16(6), r.I16(4), r.I16(2), r.I16(0));
            break;
        case kEllipse:
            if (r.Has(0, 8)) player.Ellipse(r.I16(6), r.I16(4), r.I16(2), r.I16(0));
            break;
        case kTextOut: {
            if (!r.Has(0, 2)) break;
            // The string is padded to a whole word, so n = 5 gives padded = 6.
            const size_t n = r.U16(0), padded = (n + 1) & ~size_t{1};
            if (!r.Has(2, padded + 4)) break;
            TextRun run;
            run.units.assign(r.At(2), r.At(2) + n);
            // The y word comes right after the padded string and the x word after that.
            run.ref = {double(r.I16(2 + padded + 2)), double(r.I16(2 + padded))};
            player.TextOut(run);
            break;
        }
        case kExtTextOut: {
            // The reference point, count, options, a rectangle with ETO_OPAQUE or ETO_CLIPPED, the
            // string padded to a word, then, when the record holds them, an advance for each byte (two
            // with ETO_PDY). With ETO_GLYPH_INDEX each byte is a glyph index.
            if (!r.Has(0, 8)) break;
            // The count is at 4 and the options at 6. Offsets 0 and 2 hold the reference y and x.
            const size_t n = r.U16(4);
            TextRun run;
            run.options = r.U16(6);
            size_t at = 8;
            // The rectangle's eight bytes are present only with either flag. Without one, the
            // string starts at 8.
            run.hasRect = (run.options & (kEtoOpaque | kEtoClipped)) != 0;
            if (run.hasRect) {
                if (!r.Has(8, 8)) break;
                // The four words are kept in record order, with no swapping.
                for (int i = 0; i < 4; ++i) run.rect[i] = r.I16(8 + 2 * static_cast<size_t>(i));
                at = 16;
            }
            if (!r.Has(at, n)) break;
            if (run.options & kEtoGlyphIndex) run.kind = TextRun::Units::GlyphIndices;
            run.units.assign(r.At(at), r.At(at) + n);
            // Advances start after the string padded to a word, as in TextOut.
            const size_t dxAt = at + ((n + 1) & ~size_t{1});
            const size_t perChar = (run.options & kEtoPdy) ? 2 : 1;
            // Advances are taken only when all of them fit. Otherwise dx stays empty. For n = 3
            // with ETO_PDY, 12 bytes hold dx at +0, +4, +8 and dy at +2, +6, +10.
            if (n > 0 && r.Has(dxAt, 2 * perChar * n)) {
                for (size_t i = 0; i < n; ++i) {
                    run.dx.push_back(r.I16(dxAt + 2 * perChar * i));
                    if (perChar == 2) run.dy.push_back(r.I16(dxAt + 4 * i + 2));
                }
            }
            run.ref = {double(r.I16(2)), double(r.I16(0))};
            player.TextOut(run);
            break;
        }
        // The extras are read signed: SetTextCharacterExtra and SetTextJustification take ints, and a
        // recorder keeps a narrowing negative extra in the field's 16 bits.
        case kSetTextCharExtra: if (r.Has(0, 2)) player.SetTextCharExtra(r.I16(0)); break;
        // The break count at 0 is read unsigned, and the extra at 2 signed.
        case kSetTextJustification: if (r.Has(0, 4)) player.SetTextJustification(r.I16(2), r.U16(0)); break;
        case kStretchDib:
            // Offsets are rop 0, colour use 4, source height 6, width 8, y 10, x 12, destination
            // height 14, width 16, y 18 and x 20. The DIB starts at 22.
            if (r.Has(0, 22))
                DrawPackedDib(player, r, 22, r.I16(20), r.I16(18), r.I16(16), r.I16(14), r.I16(12), r.I16(10), r.I16(8),
                              r.I16(6), true, r.U16(4), r.U32(0));
            break;
        case kDibStretchBlt:
            // A record too short for a DIB header is played as a blit without a bitmap.
            if (r.Has(0, 20 + sizeof(BITMAPINFOHEADER)))
                DrawPackedDib(player, r, 20, r.I16(18), r.I16(16), r.I16(14), r.I16(12), r.I16(10), r.I16(8), r.I16(6),
                              r.I16(4), false, DIB_RGB_COLORS, r.U32(0));
            else
                PatBltFromEnd(player, r);
            break;
        case kDibBitBlt:
            if (r.Has(0, 16 + sizeof(BITMAPINFOHEADER)))
                DrawPackedDib(player, r, 16, r.I16(14), r.I16(12), r.I16(10), r.I16(8), r.I16(6), r.I16(4), r.I16(10),
                              r.I16(8), false, DIB_RGB_COLORS, r.U32(0));
            else
                PatBltFromEnd(player, r);
            break;
        case kEscape:
            // Escape number at 0, data byte count at 2 and the 32-bit limit at 4. At least 4 data
            // bytes are required.
            if (r.Has(0, 8) && r.U16(0) == kEscapeSetMiterLimit && r.U16(2) >= 4) player.SetMiterLimit(r.I32(4));
            break;
        default:
            break;
    }
}

}  // namespace

// Walks the records after the header and plays each one in turn. pEof is set only when an end
// record is reached. A record that does not fit, or any player error, stops the walk.
ErrorCode PlayWmfRecords(Player& player, const BYTE* records, size_t size, bool* pEof) {
    *pEof = false;
    // The header (its size in words is checked by the loader) is followed by the records.
    size_t pos = size_t{GetLe16(records + 2)} * 2;
    while (pos < size) {
        if (size - pos < 6) return ErrorCode::BadMetafile;
        // Record sizes count 16-bit words, so a size of 5 means 10 bytes, of which 4 are
        // parameters.
        const uint64_t bytes = uint64_t{GetLe32(records + pos)} * 2;
        const uint16_t function = GetLe16(records + pos + 4);
        // A size below 6 could not hold the record's own header. One beyond the data left means
        // the file is cut short.
        if (bytes < 6 || bytes > size - pos) return ErrorCode::BadMetafile;
        if (function == kEof) {
            *pEof = true;
            return ErrorCode::None;
        }
        Play(player, function, Fields(records + pos + 6, static_cast<size_t>(bytes) - 6));
        // The first error the player reports ends playback, so later records never act on a failed
        // state.
        if (player.Error() != ErrorCode::None) return player.Error();
        pos += static_cast<size_t>(bytes);
    }
    // Data that runs out exactly at a record boundary without an end record still succeeds, with
    // pEof left false.
    return ErrorCode::None;
}

}  // namespace px::mf
