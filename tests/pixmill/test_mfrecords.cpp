// Metafile records beyond the common families: clip masks and regions, pattern brushes, arcs and rounded
// corners, pixels and flood fills, raster operations, palettes, gradients and the blits with masks,
// alpha and transparency. Every metafile is made by the byte builder; the probes follow from the
// mapping and the drawing layer's pixel rules.
#include <gtest/gtest.h>

#include <cstring>

#include "mfbuild.h"
#include "mfplay.h"
#include "pixmill/pxalloc.h"

namespace {

using namespace mfbuild;
using namespace mfplay;

// The copy raster operation, under which the destination takes the source's pixels unchanged;
// palStretch and the WMF blits of bitmaps use it.
constexpr uint32_t kSrcCopy = 0x00CC0020;

// EXTSELECTCLIPRGN of rectangles in device pixels (none: the whole picture).
void ClipRegion(Emf& e, const std::vector<RECT>& rects, int mode) {
    // An empty list sends no region data at all, so the record carries a size of zero and no
    // bytes. The copy row relies on this to remove the clip. RgnData({}), built by hand further
    // down, is instead a region of zero rectangles, which leaves nothing to draw on.
    const Bytes data = rects.empty() ? Bytes() : RgnData(rects);
    Fields f;
    // The fields come in this order: the region data's byte size, then the combine mode, then the
    // data. Record supplies the record's type and size header.
    f.U32(static_cast<uint32_t>(data.size())).U32(static_cast<uint32_t>(mode)).Raw(data);
    e.Record(EMR_EXTSELECTCLIPRGN, f);
}

// Paints every pixel the clip allows red and leaves every clipped pixel as grey background, so
// each probe reads the clip directly. The rectangle reaches 49 on both axes, past the 48-pixel
// picture's edges.
void RedEverywhere(Emf& e) {
    SelectNewBrush(e, 7, kRed);
    // Without the null pen, the rectangle's outline would paint the border pixels in the pen
    // colour and blur the clip's edges in the probes.
    NullPen(e);
    e.Dwords(EMR_RECTANGLE, {0, 0, 49, 49});
}

// The records of a region fill: bounds, the region's size, [brush], [frame], the data.
Fields RegionRecord(const std::vector<RECT>& rects, std::initializer_list<uint32_t> between) {
    // The four zero fields are the bounds. Next comes the region's byte size, then the `between`
    // values, then the data. FILLRGN passes a brush index, FRAMERGN a brush index with a frame
    // width and height, and PAINTRGN and INVERTRGN pass nothing.
    const Bytes data = RgnData(rects);
    Fields f;
    f.I32(0).I32(0).I32(0).I32(0).U32(static_cast<uint32_t>(data.size()));
    for (uint32_t v : between) f.U32(v);
    return f.Raw(data);
}

// POLYTEXTOUTW of three texts of 60 spaces, each with an opaque 5-pixel square at x 0, 20 and 40; the
// strings follow the texts, at offset 160 from the record's start; `shared`: all three point at the first.
Fields ThreeSpacedTexts(bool shared) {
    // The string offset is 160 = 8 bytes of record header + 32 bytes of bounds, mode, two scales
    // and count + 3 texts × 40 bytes each. Each text takes 20 bytes of point, count, offset and
    // options, 16 of rectangle and 4 of spacing offset.
    constexpr uint32_t kUnits = 60, kStrings = 8 + 32 + 3 * 40;
    Fields f;
    // The zero bounds are followed by graphics mode 1, an x and a y scale of 1, and the count of 3
    // texts.
    f.I32(0).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1).U32(3);
    for (uint32_t i = 0; i < 3; ++i) {
        const int x = static_cast<int>(20 * i);
        // Each text has 60 characters of 2 bytes, so strings of their own sit at 160, 280 and 400
        // (160 + 120 × i). Shared strings all point at 160.
        f.I32(x).I32(0).U32(kUnits).U32(kStrings + (shared ? 0 : 2 * kUnits * i)).U32(2);
        // Each text's opaque rectangle spans x to x + 5 across and 0 to 5 down. A zero offset
        // means the text carries no spacing values.
        f.I32(x).I32(0).I32(x + 5).I32(5).U32(0);
    }
    // Own strings append 180 spaces (360 bytes), ending the record at 520. A shared string appends
    // 60 spaces (120 bytes), so the record ends at 280.
    for (uint32_t i = 0; i < (shared ? 1 : 3) * kUnits; ++i) f.U16(' ');
    return f;
}

// Black pixels of a 48 x 48 play in each quarter around (24, 24): top-left, top-right, bottom-left,
// bottom-right.
std::array<int, 4> BlackQuarters(const Played& p) {
    // The counters are indexed 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right. For
    // example, (30, 10) lands in 0 + 1 = 1.
    std::array<int, 4> n{};
    for (UINT y = 0; y < 48; ++y)
        for (UINT x = 0; x < 48; ++x)
            if (x != 24 && y != 24 && p.At(x, y) == kBlack) ++n[(y > 24 ? 2 : 0) + (x > 24 ? 1 : 0)];
    return n;
}

}  // namespace

// Each row builds records into a fresh metafile. CheckEmfRows plays the row and compares every
// probe. Because RedEverywhere fills the whole picture, red probes mark where the clip lets
// drawing through and grey ones mark where it does not.
TEST(MetafileRecords, EmfClipping) {
    std::vector<EmfRow> rows = {
        {"a rectangle excluded", [](Emf& e) { e.Dwords(EMR_EXCLUDECLIPRECT, {10, 10, 20, 20}); RedEverywhere(e); },
         {{15, 15, kGrey}, {10, 10, kGrey}, {19, 19, kGrey}, {9, 15, kRed}, {20, 15, kRed}, {15, 20, kRed}}},
        {"region copied, then or'ed", [](Emf& e) {
             // Mode 5 replaces the whole-picture clip with the square 0..10.
             ClipRegion(e, {{0, 0, 10, 10}}, 5);
             // Mode 2 adds 30..40 to the clip. (20, 20) lies in neither square, and (10, 10) lies
             // just past the first square's exclusive corner.
             ClipRegion(e, {{30, 30, 40, 40}}, 2);
             RedEverywhere(e);
         },
         {{5, 5, kRed}, {35, 35, kRed}, {20, 20, kGrey}, {10, 10, kGrey}}},
        {"region and'ed", [](Emf& e) {
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 20, 20});
             // The earlier clip 0..20 is and'ed with 10..30, leaving 10..20. (15, 15) turns red,
             // while (5, 5) and (25, 25) each lie in only one of the two.
             ClipRegion(e, {{10, 10, 30, 30}}, 1);
             RedEverywhere(e);
         },
         {{15, 15, kRed}, {5, 5, kGrey}, {25, 25, kGrey}}},
        {"region xor'ed", [](Emf& e) {
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 20, 20});
             // An xor keeps what lies in exactly one of 0..20 and 10..30. (5, 5) and (25, 25) stay
             // red, the overlap at (15, 15) drops out, and (40, 40) was in neither.
             ClipRegion(e, {{10, 10, 30, 30}}, 3);
             RedEverywhere(e);
         },
         {{5, 5, kRed}, {15, 15, kGrey}, {25, 25, kRed}, {40, 40, kGrey}}},
        {"region taken away", [](Emf& e) {
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 20, 20});
             // Taking away 10..30 from 0..20 leaves only the L-shape outside the overlap, so (5,
             // 5) is red and (15, 15) is grey.
             ClipRegion(e, {{10, 10, 30, 30}}, 4);
             RedEverywhere(e);
         },
         {{5, 5, kRed}, {15, 15, kGrey}, {25, 25, kGrey}}},
        {"a region of two rectangles, with the clip before it or'ed", [](Emf& e) {
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 5, 5});
             // Both rectangles of the region join the earlier 0..5 clip, giving three separate red
             // squares with grey between them at (20, 20).
             ClipRegion(e, {{10, 10, 15, 15}, {30, 30, 35, 35}}, 2);
             RedEverywhere(e);
         },
         {{2, 2, kRed}, {12, 12, kRed}, {32, 32, kRed}, {20, 20, kGrey}}},
        {"a copy of no region removes the clip", [](Emf& e) {
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 5, 5});
             // After the copy of no region, (40, 40) paints red even though the earlier clip was
             // only 0..5.
             ClipRegion(e, {}, 5);
             RedEverywhere(e);
         },
         {{40, 40, kRed}}},
        {"a copy of a region of no rectangles leaves nothing to draw on", [](Emf& e) {
             Fields f;
             // Built by hand because ClipRegion sends an empty list as no data. A region header
             // with zero rectangles, copied in, clips every pixel away.
             const Bytes data = RgnData({});
             f.U32(static_cast<uint32_t>(data.size())).U32(5).Raw(data);
             e.Record(EMR_EXTSELECTCLIPRGN, f);
             RedEverywhere(e);
         },
         {{5, 5, kGrey}, {30, 30, kGrey}}},
        {"the clip offset", [](Emf& e) {
             // The clip 0..10 moves by (20, 20) to 20..30. Its corners 20 and 29 are red, and 30
             // lies outside.
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 10, 10}).Dwords(EMR_OFFSETCLIPRGN, {20, 20});
             RedEverywhere(e);
         },
         {{25, 25, kRed}, {20, 20, kRed}, {29, 29, kRed}, {5, 5, kGrey}, {30, 30, kGrey}}},
        {"the clip from a path", [](Emf& e) {
             // The path is a triangle with corners (0, 0), (40, 0) and (0, 40). Its hypotenuse
             // runs where x + y = 40, so (30, 5) at 35 is inside and (30, 30) at 60 is outside.
             e.Record(EMR_BEGINPATH, {}).Dwords(EMR_MOVETOEX, {0, 0}).Dwords(EMR_LINETO, {40, 0}).Dwords(EMR_LINETO, {0, 40});
             e.Record(EMR_CLOSEFIGURE, {}).Record(EMR_ENDPATH, {}).Dwords(EMR_SELECTCLIPPATH, {5});
             RedEverywhere(e);
         },
         {{5, 5, kRed}, {30, 5, kRed}, {30, 30, kGrey}, {45, 2, kGrey}}},
        {"the path's clip and'ed with a rectangle", [](Emf& e) {
             // The 10-wide column is and'ed (mode 1) with the path's 20-high band, leaving 0..10 ×
             // 0..20.
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 10, 48});
             e.Record(EMR_BEGINPATH, {}).Dwords(EMR_RECTANGLE, {0, 0, 48, 20}).Record(EMR_ENDPATH, {}).Dwords(EMR_SELECTCLIPPATH, {1});
             RedEverywhere(e);
         },
         {{5, 5, kRed}, {15, 5, kGrey}, {5, 30, kGrey}}},
        {"the mask is kept and restored with the state", [](Emf& e) {
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 20, 20}).Record(EMR_SAVEDC, {});
             // Restoring to -1 returns the state saved before the exclusion. The clip is back to
             // 0..20, and (5, 5), which the exclusion had hidden, is red again.
             e.Dwords(EMR_EXCLUDECLIPRECT, {0, 0, 10, 10}).Dwords(EMR_RESTOREDC, {-1});
             RedEverywhere(e);
         },
         {{5, 5, kRed}, {15, 15, kRed}, {25, 25, kGrey}}},
        {"a clip in logical units follows the mapping", [](Emf& e) {
             // With the viewport origin at (10, 10), logical 0..10 becomes device 10..20. The clip
             // then stays in device pixels when the origin returns to 0, so red covers only 10 to
             // 19.
             e.Dwords(EMR_SETVIEWPORTORGEX, {10, 10}).Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 10, 10});
             e.Dwords(EMR_SETVIEWPORTORGEX, {0, 0});
             RedEverywhere(e);
         },
         {{10, 10, kRed}, {19, 19, kRed}, {9, 9, kGrey}, {20, 20, kGrey}}},
        {"opaque text clipped to its rectangle stays inside the clip", [](Emf& e) {
             // The band 30..35 × 30..48 is cut from the clip. The text's opaque rectangle at
             // 30..40 then shows blue only beside the band, at (36, 36), and grey inside it at
             // (32, 32).
             e.Dwords(EMR_EXCLUDECLIPRECT, {30, 30, 35, 48});
             e.Dwords(EMR_SETBKCOLOR, {int64_t{kBlue}}).Record(EMR_EXTTEXTOUTW, EmfText(30, 30, "", 2, {30, 30, 40, 40}));
         },
         {{36, 36, kBlue}, {32, 32, kGrey}}},
        {"a DIB through the clip", [](Emf& e) {
             e.Dwords(EMR_EXCLUDECLIPRECT, {8, 8, 12, 12});
             // The 2 × 2 DIB is stretched to 16 × 16 at (8, 8), so each source pixel becomes an
             // 8-pixel block. The excluded 8..12 square shows grey inside the red block, while
             // (13, 13) stays red.
             e.Record(EMR_STRETCHDIBITS, EmfStretchDib(8, 8, 16, 16, 0, 0, 2, 2, Dib2x2()));
         },
         {{9, 9, kGrey}, {13, 13, kRed}, {16, 8, kGreen}}},
    };
    // No region with any mode but a copy changes nothing: the platform refuses the call.
    static const char* const noRegion[] = {"no region and'ed changes nothing", "no region or'ed changes nothing",
                                           "no region xor'ed changes nothing", "no region taken away changes nothing"};
    // Modes 1 to 4 with no region data each get a row. Each expects the earlier 0..20 clip to
    // survive unchanged: (5, 5) red and (30, 30) grey.
    for (int mode = 1; mode <= 4; ++mode) {
        // The lambda captures `mode` by value, so each pushed row keeps its own mode after the
        // loop moves on.
        rows.push_back({noRegion[mode - 1], [mode](Emf& e) {
                            e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 20, 20});
                            ClipRegion(e, {}, mode);
                            RedEverywhere(e);
                        },
                        {{5, 5, kRed}, {30, 30, kGrey}}});
    }
    CheckEmfRows(rows);
}

// A text clipped to its rectangle is cut to it and to the clip: red only left of the rectangle's right
// edge and outside the excluded band.
TEST(MetafileRecords, ClippedTextStaysInItsRectangleAndTheClip) {
    Emf e = Emf48();
    // A 40-pixel font is tall enough that the unclipped H could reach past x 24 and across the
    // excluded band. Transparent mode means only glyph pixels turn red.
    e.Record(EMR_EXTCREATEFONTINDIRECTW, EmfFont(1, -40, "DejaVu Sans")).Dwords(EMR_SELECTOBJECT, {1});
    e.Dwords(EMR_SETTEXTCOLOR, {int64_t{kRed}}).Dwords(EMR_SETBKMODE, {1});
    e.Dwords(EMR_EXCLUDECLIPRECT, {12, 0, 16, 48});
    // Options 4 with the rectangle 0..24 × 0..48 cut the glyph to that rectangle as well as to the
    // clip.
    e.Record(EMR_EXTTEXTOUTW, EmfText(4, 2, "H", 4, {0, 0, 24, 48}));
    const Played p = Play(e.Finish());
    ASSERT_EQ(p.err, 0);
    int inside = 0, cut = 0, excluded = 0;
    for (UINT y = 0; y < 48; ++y)
        for (UINT x = 0; x < 48; ++x)
            if (p.At(x, y) == kRed) ++(x >= 24 ? cut : x >= 12 && x < 16 ? excluded : inside);
    // Requiring more than 40 red pixels inside keeps the two zero counts below from passing merely
    // because nothing was drawn.
    EXPECT_GT(inside, 40);
    EXPECT_EQ(cut, 0);
    EXPECT_EQ(excluded, 0);
}

// The clip masks a play keeps alive (the state's and the saved states') are bounded: with the allocation
// limit lowered to 32 KiB the bound is 32 KiB, and a 48 x 48 picture's masks hold a byte a pixel of their
// box. A file that passes the bound fails whole; drawing it unclipped would show what its clips hide.
TEST(MetafileRecords, ClipMasksWithinTheirBound) {
    // The lowered limit makes the bound 32 KiB. A whole-picture clip holds 48 × 48 = 2304 bytes,
    // so about 14 of them fit.
    px::SetAllocationLimitForTesting(32u << 10);
    struct Row {
        const char* name;
        std::function<void(Emf&)> records;
        int code;
        std::vector<Probe> probes;
    } rows[] = {
        {"saved clips of the whole picture past the bound fail the file", [](Emf& e) {
             // Each of the 30 saves keeps a clip of the whole picture less one pixel, with a 48 ×
             // 48 box. 31 live masks need about 31 × 2304 = 71424 bytes, past 32768, so the play
             // must fail.
             for (int i = 0; i < 30; ++i) e.Record(EMR_SAVEDC, {}).Dwords(EMR_EXCLUDECLIPRECT, {i, 0, i + 1, 1});
             RedEverywhere(e);
         }, 1, {}},
        {"the same clips fewer times play", [](Emf& e) {
             // Ten saves plus the live clip need 11 × 2304 = 25344 bytes, under the bound. The ten
             // excluded pixels are 0 to 9 on row 0, so (5, 0) is grey while (5, 1) and (20, 0) are
             // red.
             for (int i = 0; i < 10; ++i) e.Record(EMR_SAVEDC, {}).Dwords(EMR_EXCLUDECLIPRECT, {i, 0, i + 1, 1});
             RedEverywhere(e);
         }, 0, {{5, 0, kGrey}, {5, 1, kRed}, {20, 0, kRed}}},
        {"small clips take the bytes of their boxes only", [](Emf& e) {
             // Each intersection is with the clip before it, so the clip never grows past the
             // first 10..12 square. Every box is at most 4 × 2 = 8 bytes, about 1600 bytes for 200
             // saves, and the final clip is 10..12 on both axes.
             for (int i = 0; i < 200; ++i) e.Record(EMR_SAVEDC, {}).Dwords(EMR_INTERSECTCLIPRECT, {10, 10, 12 + i % 3, 12});
             RedEverywhere(e);
         }, 0, {{10, 10, kRed}, {11, 11, kRed}, {12, 10, kGrey}, {20, 20, kGrey}}},
    };
    for (const Row& row : rows) {
        Emf e = Emf48();
        row.records(e);
        const Played p = Play(e.Finish());
        // A failing row must yield both a nonzero error and no raster. A passing row must yield
        // both a zero error and a raster.
        EXPECT_EQ(p.err, row.code) << row.name;
        EXPECT_EQ(static_cast<bool>(p.rgb), row.code == 0) << row.name;
        // A row with no raster has nothing to probe. For a failing row its probe list is empty
        // anyway.
        if (!p.rgb) continue;
        for (const Probe& probe : row.probes)
            EXPECT_EQ(p.At(probe.x, probe.y), probe.color) << row.name << " at " << probe.x << ", " << probe.y;
    }
    // Only EXPECT checks come before this line, so the limit is reset even when a row fails.
    px::SetAllocationLimitForTesting(0);
}

TEST(MetafileRecords, EmfPatternBrushesReplaceTheBrush) {
    // A 2 x 2 pattern tiles the raster from its origin; a red brush selected before it must not show.
    const Bytes pattern = Dib2x2();
    // The probes of the monochrome row show index-0 pixels taking the text colour and index-1
    // pixels taking the background colour.
    const Bytes mono = Dib1(2, 2, {0, 1, 1, 0}, {kBlack, kWhite});
    const std::vector<EmfRow> rows = {
        {"a DIB pattern brush", [&](Emf& e) {
             SelectNewBrush(e, 1, kRed);
             // Selecting slot 2 replaces the red brush from slot 1. The pattern is aligned to the
             // raster origin, so even x and even y give the top-left red pixel, and (20, 21) gives
             // blue, the bottom-left one.
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, pattern)).Dwords(EMR_SELECTOBJECT, {2});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{10, 10, kRed}, {11, 10, kGreen}, {10, 11, kBlue}, {11, 11, kWhite}, {20, 21, kBlue}, {30, 30, kGrey}}},
        {"a DIB pattern brush under a pen", [&](Emf& e) {
             SelectNewBrush(e, 1, kRed);
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, pattern)).Dwords(EMR_SELECTOBJECT, {2});
             // Without NullPen the default pen strokes the rectangle's edge black, at both (10,
             // 10) and (29, 29). The pattern shows only inside that outline.
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{10, 10, kBlack}, {29, 29, kBlack}, {11, 11, kWhite}, {12, 11, kBlue}}},
        {"a pattern brush in a polygon", [&](Emf& e) {
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, pattern)).Dwords(EMR_SELECTOBJECT, {2});
             NullPen(e);
             // The polygon's slanted edge runs where x + y = 50, so (38, 38) is outside it. (12,
             // 12) is even on both axes and gets the pattern's red.
             e.Record(EMR_POLYGON, EmfPoints({{10, 10}, {40, 10}, {10, 40}}, false));
         },
         {{12, 12, kRed}, {13, 12, kGreen}, {38, 38, kGrey}}},
        {"a monochrome brush in the text and background colours", [&](Emf& e) {
             SelectNewBrush(e, 1, kRed);
             e.Dwords(EMR_SETTEXTCOLOR, {int64_t{kBlue}}).Dwords(EMR_SETBKCOLOR, {int64_t{kGreen}});
             // The probes alternate blue (text colour) and green (background colour) in the
             // monochrome bitmap's checker. The red brush from slot 1 shows nowhere.
             e.Record(EMR_CREATEMONOBRUSH, PatternBrush(2, mono)).Dwords(EMR_SELECTOBJECT, {2});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{10, 10, kBlue}, {11, 10, kGreen}, {10, 11, kGreen}, {11, 11, kBlue}}},
        {"a pattern brush whose bitmap cannot be read paints nothing", [&](Emf& e) {
             SelectNewBrush(e, 1, kRed);
             Fields f = PatternBrush(2, pattern);
             // The probe stays grey rather than red, so a brush whose bitmap cannot be read leaves
             // no fill at all. It does not fall back to the red brush selected before it.
             f.b[20] = 0xF0;  // the bits' size past the record
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, f).Dwords(EMR_SELECTOBJECT, {2});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{20, 20, kGrey}}},
        {"a hatch over the background colour", [](Emf& e) {
             e.Dwords(EMR_SETBKCOLOR, {int64_t{kBlue}});
             // The probes put red rows at y 16 and 24, eight apart, with the blue background
             // colour on the rows between.
             e.Record(EMR_CREATEBRUSHINDIRECT, EmfBrush(1, kRed, 2, 0)).Dwords(EMR_SELECTOBJECT, {1});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{10, 16, kRed}, {20, 24, kRed}, {10, 17, kBlue}, {12, 20, kBlue}, {30, 30, kGrey}}},
        {"a cross hatch in TRANSPARENT mode leaves its gaps", [](Emf& e) {
             e.Dwords(EMR_SETBKMODE, {1});
             // In transparent mode the gaps between the crossing lines at x 16 and y 16 keep the
             // grey raster, as at (11, 11) and (20, 20).
             e.Record(EMR_CREATEBRUSHINDIRECT, EmfBrush(1, kRed, 2, 4)).Dwords(EMR_SELECTOBJECT, {1});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{11, 16, kRed}, {16, 11, kRed}, {11, 11, kGrey}, {20, 20, kGrey}}},
        {"a diagonal hatch", [](Emf& e) {
             e.Dwords(EMR_SETBKMODE, {1});
             // Red falls where x − y is a multiple of 8, as at (11, 11) for 0 and (20, 12) for 8.
             // (12, 11) at 1 is grey.
             e.Record(EMR_CREATEBRUSHINDIRECT, EmfBrush(1, kRed, 2, 2)).Dwords(EMR_SELECTOBJECT, {1});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{11, 11, kRed}, {20, 12, kRed}, {12, 11, kGrey}}},
        {"the brush origin moves where the pattern starts", [&](Emf& e) {
             // An origin of (1, 0) shifts the pattern one pixel right. (10, 10) now shows the
             // green that sits at (11, 10) with the origin at zero.
             e.Dwords(13, {1, 0});  // EMR_SETBRUSHORGEX
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, pattern)).Dwords(EMR_SELECTOBJECT, {2});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{10, 10, kGreen}, {11, 10, kRed}, {10, 11, kWhite}, {11, 11, kBlue}}},
        {"the brush origin moves where a hatch starts", [](Emf& e) {
             // An origin of (0, 3) moves the hatch rows from y 16 and 24 to y 11 and 19. The old
             // rows 16 and 24 now show the blue background.
             e.Dwords(13, {0, 3}).Dwords(EMR_SETBKCOLOR, {int64_t{kBlue}});
             e.Record(EMR_CREATEBRUSHINDIRECT, EmfBrush(1, kRed, 2, 0)).Dwords(EMR_SELECTOBJECT, {1});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{15, 11, kRed}, {15, 19, kRed}, {15, 16, kBlue}, {15, 24, kBlue}}},
        {"the brush origin is kept with the state", [&](Emf& e) {
             // The origin set between save and restore is dropped. The pattern falls back to the
             // raster origin, as in the first row.
             e.Record(EMR_SAVEDC, {}).Dwords(13, {1, 0}).Dwords(EMR_RESTOREDC, {-1});
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, pattern)).Dwords(EMR_SELECTOBJECT, {2});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{10, 10, kRed}, {11, 10, kGreen}}},
        {"the brush origin moves the brush's bit block transfer", [&](Emf& e) {
             e.Dwords(13, {1, 1});
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, pattern)).Dwords(EMR_SELECTOBJECT, {2});
             Fields f;
             // The BITBLT fields are zero bounds, destination (0, 40) of size 8 × 8, the pattern
             // copy, a source point, then an identity transform. The following zeros give no
             // background colour, usage, or source bitmap, so the blit paints the brush alone.
             f.I32(0).I32(0).I32(0).I32(0).I32(0).I32(40).I32(8).I32(8).U32(kPatCopy).I32(0).I32(0);
             f.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
             e.Record(EMR_BITBLT, f);
         },
         {{1, 41, kRed}, {0, 41, kGreen}, {1, 40, kBlue}, {0, 40, kWhite}}},
        {"a pattern of palette indices takes the palette selected when it paints", [](Emf& e) {
             // Pixels 0 and 1 of a 2 x 1 pattern whose table holds the indices 1 and 0.
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, Dib1(2, 1, {0, 1}, {1, 0}, true), 1));
             // The palette record holds the object slot 3, the version 0x300, 2 entries, then
             // green and blue as entries 0 and 1.
             Fields pal;
             pal.U32(3).U16(0x300).U16(2).U32(kGreen).U32(kBlue);
             // The brush was created before the palette existed, yet pixel 0 (table index 1)
             // paints blue and pixel 1 (index 0) paints green. The palette is therefore looked up
             // when the brush paints.
             e.Record(EMR_CREATEPALETTE, pal).Dwords(EMR_SELECTPALETTE, {3}).Dwords(EMR_SELECTOBJECT, {2});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{10, 10, kBlue}, {11, 10, kGreen}, {12, 11, kBlue}}},
        {"a pattern of palette indices without a palette takes the default one", [](Emf& e) {
             // With no palette selected, the probes give entry 1 as RGB(128, 0, 0) and entry 0 as
             // black.
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, Dib1(2, 1, {0, 1}, {1, 0}, true), 1));
             e.Dwords(EMR_SELECTOBJECT, {2});
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
         },
         {{10, 10, RGB(128, 0, 0)}, {11, 10, kBlack}}},
        {"the brush's bit block transfer tiles the pattern", [&](Emf& e) {
             e.Record(EMR_CREATEDIBPATTERNBRUSHPT, PatternBrush(2, pattern)).Dwords(EMR_SELECTOBJECT, {2});
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).I32(0).I32(40).I32(8).I32(8).U32(kPatCopy).I32(0).I32(0);
             f.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
             // The 8 × 8 block 0..8 × 40..48 repeats the 2 × 2 tile from the raster origin. (7,
             // 47) is odd on both axes and shows white, and x 8 is already outside the block.
             e.Record(EMR_BITBLT, f);
         },
         {{0, 40, kRed}, {1, 40, kGreen}, {0, 41, kBlue}, {7, 47, kWhite}, {8, 47, kGrey}}},
    };
    CheckEmfRows(rows);
}

TEST(MetafileRecords, EmfShapesAndPixels) {
    const std::vector<EmfRow> rows = {
        {"a pixel", [](Emf& e) { e.Dwords(EMR_SETPIXELV, {10, 10, int64_t{kBlue}}); },
         {{10, 10, kBlue}, {11, 10, kGrey}, {10, 11, kGrey}}},
        {"a rounded rectangle", [](Emf& e) { SelectNewBrush(e, 1, kRed); NullPen(e); e.Dwords(EMR_ROUNDRECT, {8, 8, 40, 40, 16, 16}); },
         {{24, 24, kRed}, {8, 24, kRed}, {24, 8, kRed}, {12, 12, kRed}, {8, 8, kGrey}, {9, 9, kGrey}, {38, 38, kGrey}}},
        {"a pie: counter-clockwise from the right to the top", [](Emf& e) {
             SelectNewBrush(e, 1, kRed);
             NullPen(e);
             // The box is 8..40, centred on (24, 24). The radials end at the right, (40, 24), and
             // the top, (24, 8). Counter-clockwise on the raster, the pie is the top-right quarter
             // that holds (30, 18).
             e.Dwords(EMR_PIE, {8, 8, 40, 40, 40, 24, 24, 8});
         },
         {{30, 18, kRed}, {18, 30, kGrey}, {18, 18, kGrey}, {30, 30, kGrey}}},
        {"a pie clockwise", [](Emf& e) {
             // Direction 2 sweeps the other way between the same radials, so the three quarters
             // the first pie left grey turn red.
             e.Dwords(EMR_SETARCDIRECTION, {2});
             SelectNewBrush(e, 1, kRed);
             NullPen(e);
             e.Dwords(EMR_PIE, {8, 8, 40, 40, 40, 24, 24, 8});
         },
         {{30, 18, kGrey}, {18, 30, kRed}, {18, 18, kRed}, {30, 30, kRed}}},
        {"a pie with y up: the direction holds on the raster", [](Emf& e) {
             // Map mode 8 with a window of 48 × −48 and a window origin at y 48 flips the axis, so
             // raster y = 48 − logical y.
             e.Dwords(EMR_SETMAPMODE, {8}).Dwords(EMR_SETWINDOWEXTEX, {48, -48}).Dwords(EMR_SETVIEWPORTEXTEX, {48, 48});
             e.Dwords(EMR_SETWINDOWORGEX, {0, 48});
             SelectNewBrush(e, 1, kRed);
             NullPen(e);
             // Logical (40, 24) is raster (40, 24); logical (24, 40) is raster (24, 8).
             e.Dwords(EMR_PIE, {8, 8, 40, 40, 40, 24, 24, 40});
         },
         {{30, 18, kRed}, {18, 30, kGrey}, {18, 18, kGrey}, {30, 30, kGrey}}},
        {"a chord", [](Emf& e) {
             SelectNewBrush(e, 1, kRed);
             NullPen(e);
             // The chord cuts along the line from (40, 24) to (24, 8), where x − y = 16. (33, 15)
             // at 18 is beyond the line and red, and (28, 20) at 8 is on the centre's side and
             // grey.
             e.Dwords(EMR_CHORD, {8, 8, 40, 40, 40, 24, 24, 8});
         },
         {{33, 15, kRed}, {28, 20, kGrey}, {18, 30, kGrey}}},
        {"an arc to: a line to its start, then the current position at its end", [](Emf& e) {
             // The line from (0, 24) runs to the arc's start at (40, 24) and passes (4, 24). The
             // arc ends at (24, 8), where the line to (24, 0) starts, which the probe at (24, 4)
             // shows.
             e.Dwords(EMR_MOVETOEX, {0, 24}).Dwords(EMR_ARCTO, {8, 8, 40, 40, 40, 24, 24, 8}).Dwords(EMR_LINETO, {24, 0});
         },
         {{4, 24, kBlack}, {24, 4, kBlack}, {4, 25, kGrey}}},
        {"an angle arc", [](Emf& e) {
             Fields f;
             // The fields are the centre (24, 24), radius 16, start angle 0 and sweep 90. The
             // probes match the ARCTO row, so the arc runs from (40, 24) up to (24, 8).
             f.I32(24).I32(24).U32(16).F32(0).F32(90);
             e.Dwords(EMR_MOVETOEX, {0, 24}).Record(EMR_ANGLEARC, f).Dwords(EMR_LINETO, {24, 0});
         },
         {{4, 24, kBlack}, {24, 4, kBlack}, {4, 25, kGrey}}},
        {"points drawn by their types, a figure closed", [](Emf& e) {
             // The type bytes follow the points. The first is a move, the second a line, and the
             // third a line that also closes the figure. The closing stroke from (40, 40) back to
             // (5, 5) passes (20, 20).
             Fields f = EmfPoints({{5, 5}, {40, 5}, {40, 40}}, false);
             f.b.push_back(6);
             f.b.push_back(2);
             f.b.push_back(3);
             e.Record(EMR_POLYDRAW, f);
         },
         {{20, 5, kBlack}, {40, 20, kBlack}, {20, 20, kBlack}, {30, 20, kGrey}}},
        {"points of 16 bits drawn by their types", [](Emf& e) {
             // The same shape in 16-bit points, but the last type is a plain line. No closing
             // stroke is drawn, so (20, 20) stays grey.
             Fields f = EmfPoints({{5, 5}, {40, 5}, {40, 40}}, true);
             f.b.push_back(6);
             f.b.push_back(2);
             f.b.push_back(2);
             e.Record(EMR_POLYDRAW16, f);
         },
         {{20, 5, kBlack}, {40, 20, kBlack}, {20, 20, kGrey}}},
        {"viewport extents scaled", [](Emf& e) {
             e.Dwords(EMR_SETMAPMODE, {8}).Dwords(EMR_SETWINDOWEXTEX, {100, 100}).Dwords(EMR_SETVIEWPORTEXTEX, {48, 48});
             // The scale fields are x numerator and denominator, then y numerator and denominator.
             // Halving the 48-pixel viewport gives 24 pixels per 100 units, so the 50-unit
             // rectangle covers 12 pixels: (10, 10) is red and (12, 12) grey.
             e.Dwords(EMR_SCALEVIEWPORTEXTEX, {1, 2, 1, 2});
             SelectNewBrush(e, 1, kRed);
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {0, 0, 50, 50});
         },
         {{10, 10, kRed}, {12, 12, kGrey}}},
        {"window extents scaled", [](Emf& e) {
             e.Dwords(EMR_SETMAPMODE, {8}).Dwords(EMR_SETWINDOWEXTEX, {100, 100}).Dwords(EMR_SETVIEWPORTEXTEX, {48, 48});
             // Doubling the window to 200 units maps the 100-unit rectangle to 24 pixels. (22, 22)
             // is red and (24, 24) is past the edge.
             e.Dwords(EMR_SCALEWINDOWEXTEX, {2, 1, 2, 1});
             SelectNewBrush(e, 1, kRed);
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {0, 0, 100, 100});
         },
         {{22, 22, kRed}, {24, 24, kGrey}}},
        {"a region filled with a brush", [](Emf& e) {
             // The blue brush is only created, never selected. FILLRGN names it by slot 1.
             e.Record(EMR_CREATEBRUSHINDIRECT, EmfBrush(1, kBlue)).Record(EMR_FILLRGN, RegionRecord({{10, 10, 20, 20}}, {1}));
         },
         {{10, 10, kBlue}, {19, 19, kBlue}, {20, 20, kGrey}, {9, 9, kGrey}}},
        {"a region painted with the brush in force", [](Emf& e) {
             SelectNewBrush(e, 1, kGreen);
             // PAINTRGN carries no brush index and paints both rectangles with the selected green
             // brush.
             e.Record(EMR_PAINTRGN, RegionRecord({{10, 10, 20, 20}, {30, 30, 40, 40}}, {}));
         },
         {{10, 10, kGreen}, {35, 35, kGreen}, {25, 25, kGrey}}},
        {"a region framed", [](Emf& e) {
             // The frame is 2 wide and 2 high. It covers x 10 and 11 and the inner edge at 29, and
             // leaves x 12 and the middle grey.
             e.Record(EMR_CREATEBRUSHINDIRECT, EmfBrush(1, kBlue)).Record(EMR_FRAMERGN, RegionRecord({{10, 10, 30, 30}}, {1, 2, 2}));
         },
         {{10, 20, kBlue}, {11, 20, kBlue}, {12, 20, kGrey}, {20, 20, kGrey}, {29, 20, kBlue}, {20, 28, kBlue}, {30, 20, kGrey}}},
        {"a region inverted", [](Emf& e) { e.Record(EMR_INVERTRGN, RegionRecord({{10, 10, 20, 20}}, {})); },
         {{10, 10, RGB(127, 127, 127)}, {20, 20, kGrey}}},
        {"a flood fill up to a border", [](Emf& e) {
             // The rectangle's black outline is the border the fill stops at. The red brush is
             // selected only after the rectangle is drawn.
             e.Dwords(EMR_SELECTOBJECT, {int64_t{kStock | 5}}).Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
             SelectNewBrush(e, 1, kRed);
             // The fields are the start point, the colour, and mode 0, which fills up to that
             // colour. The fill reaches (11, 11) inside the outline but not the black edge at (10,
             // 10).
             e.Dwords(EMR_EXTFLOODFILL, {20, 20, int64_t{kBlack}, 0});
         },
         {{20, 20, kRed}, {11, 11, kRed}, {10, 10, kBlack}, {5, 5, kGrey}}},
        {"a flood fill of a surface", [](Emf& e) {
             e.Dwords(EMR_SELECTOBJECT, {int64_t{kStock | 5}}).Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
             SelectNewBrush(e, 1, kRed);
             // Mode 1 fills the connected area of the named grey from (5, 5). It covers the
             // outside of the rectangle down to (40, 40), while the interior, cut off by the black
             // outline, stays grey.
             e.Dwords(EMR_EXTFLOODFILL, {5, 5, int64_t{kGrey}, 1});
         },
         {{5, 5, kRed}, {40, 40, kRed}, {20, 20, kGrey}, {10, 10, kBlack}}},
        {"a flood fill within the clip", [](Emf& e) {
             e.Dwords(EMR_SELECTOBJECT, {int64_t{kStock | 5}}).Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
             // A clip of x 0..20 stops the fill at x 20, inside the outlined square. (19, 28) is
             // red and (20, 20) and (28, 28) stay grey.
             e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 20, 48});
             SelectNewBrush(e, 1, kRed);
             e.Dwords(EMR_EXTFLOODFILL, {15, 20, int64_t{kBlack}, 0});
         },
         {{15, 20, kRed}, {11, 11, kRed}, {19, 28, kRed}, {20, 20, kGrey}, {28, 28, kGrey}, {5, 5, kGrey}}},
        {"a flood fill with a hatched brush", [](Emf& e) {
             e.Dwords(EMR_SELECTOBJECT, {int64_t{kStock | 5}}).Dwords(EMR_RECTANGLE, {10, 10, 30, 30});
             e.Record(EMR_CREATEBRUSHINDIRECT, EmfBrush(1, kBlue, 2, 4)).Dwords(EMR_SELECTOBJECT, {1});
             // In opaque mode the hatch's gaps are painted white, as at (17, 17), instead of
             // keeping the grey. The crossing lines land on the blue probes at (16, 17) and (17,
             // 16).
             e.Dwords(EMR_EXTFLOODFILL, {20, 20, int64_t{kBlack}, 0});
         },
         {{16, 17, kBlue}, {17, 16, kBlue}, {17, 17, kWhite}, {5, 5, kGrey}, {10, 10, kBlack}}},
    };
    CheckEmfRows(rows);
    // An arc strokes only the quarter between its radials, in the arc direction.
    for (int direction : {1, 2}) {
        Emf e = Emf48();
        // The same radials as the pies, stroked with the default pen.
        e.Dwords(EMR_SETARCDIRECTION, {direction}).Dwords(EMR_ARC, {8, 8, 40, 40, 40, 24, 24, 8});
        const Played p = Play(e.Finish());
        ASSERT_EQ(p.err, 0);
        const std::array<int, 4> n = BlackQuarters(p);
        if (direction == 1) {
            // Counter-clockwise, only the top-right quarter is stroked. Requiring more than 10
            // pixels there keeps the three zeros from passing on an empty picture.
            EXPECT_GT(n[1], 10);
            EXPECT_EQ(n[0] + n[2] + n[3], 0);
        } else {
            // Clockwise from the right to the top, the stroke covers three quarters and must leave
            // the top-right one empty.
            EXPECT_EQ(n[1], 0);
            EXPECT_GT(n[0], 10);
            EXPECT_GT(n[2], 10);
            EXPECT_GT(n[3], 10);
        }
    }
}

TEST(MetafileRecords, EmfModesPathsAndText) {
    const std::vector<EmfRow> rows = {
        {"xor pen: a white brush inverts", [](Emf& e) {
             // The xor raster operation turns the white brush into an inversion. Grey 128 becomes
             // 127 in each channel.
             e.Dwords(EMR_SETROP2, {7});
             SelectNewBrush(e, 1, kWhite);
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 20, 20});
         },
         {{10, 10, RGB(127, 127, 127)}, {20, 20, kGrey}}},
        {"no-operation pen draws nothing", [](Emf& e) {
             // With the no-operation raster operation, neither the red fill nor the default pen's
             // outline changes a pixel, so even the edge at (10, 10) stays grey.
             e.Dwords(EMR_SETROP2, {11});
             SelectNewBrush(e, 1, kRed);
             e.Dwords(EMR_RECTANGLE, {10, 10, 20, 20});
         },
         {{10, 10, kGrey}, {15, 15, kGrey}}},
        {"mask pen on a line", [](Emf& e) {
             // The magenta pen and'ed with grey 128 keeps red 255 & 128 = 128, blue 128, and green
             // 0.
             e.Dwords(EMR_SETROP2, {9});  // pen AND destination
             e.Record(EMR_CREATEPEN, EmfPen(1, RGB(255, 0, 255))).Dwords(EMR_SELECTOBJECT, {1});
             e.Dwords(EMR_MOVETOEX, {5, 5}).Dwords(EMR_LINETO, {40, 5});
         },
         {{10, 5, RGB(128, 0, 128)}, {10, 6, kGrey}}},
        {"a dashed pen: strokes and gaps along the line", [](Emf& e) {
             // With a zero width and dash style 1, the probes show dashes at x 2, 15 and 30 and
             // gaps at 21 and 45.
             e.Record(EMR_CREATEPEN, EmfPen(1, kBlack, 0, 1)).Dwords(EMR_SELECTOBJECT, {1});
             e.Dwords(EMR_MOVETOEX, {0, 10}).Dwords(EMR_LINETO, {48, 10});
         },
         {{2, 10, kBlack}, {15, 10, kBlack}, {21, 10, kGrey}, {30, 10, kBlack}, {45, 10, kGrey}}},
        {"a dotted pen's pattern runs on round a corner", [](Emf& e) {
             e.Record(EMR_CREATEPEN, EmfPen(1, kBlack, 0, 2)).Dwords(EMR_SELECTOBJECT, {1});
             // The pattern does not restart at the corner (4, 10). The gap that began at x 3
             // carries on at (4, 11), and a dot follows at (4, 13).
             e.Record(EMR_POLYLINE, EmfPoints({{0, 10}, {4, 10}, {4, 30}}, false));
         },
         {{1, 10, kBlack}, {3, 10, kGrey}, {4, 11, kGrey}, {4, 13, kBlack}, {4, 16, kGrey}}},
        {"a wide dashed pen draws solid", [](Emf& e) {
             // At width 4 the dash style is ignored, so every probe along y 30 is red, including
             // 16 and 23, which would fall in gaps.
             e.Record(EMR_CREATEPEN, EmfPen(1, kRed, 4, 1)).Dwords(EMR_SELECTOBJECT, {1});
             e.Record(EMR_POLYLINE, EmfPoints({{2, 30}, {46, 30}}, false));
         },
         {{7, 30, kRed}, {16, 30, kRed}, {23, 30, kRed}}},
        {"the raster operation is kept with the state", [](Emf& e) {
             // The no-operation raster operation set between save and restore is dropped, so the
             // fill paints normally.
             e.Record(EMR_SAVEDC, {}).Dwords(EMR_SETROP2, {11}).Dwords(EMR_RESTOREDC, {-1});
             SelectNewBrush(e, 1, kRed);
             NullPen(e);
             e.Dwords(EMR_RECTANGLE, {10, 10, 20, 20});
         },
         {{10, 10, kRed}}},
        {"a stretch mode changes nothing on the raster", [](Emf& e) {
             // The probes are the same as the unstretched DIB through the clip: red at the block's
             // start and green at x 16.
             e.Dwords(EMR_SETSTRETCHBLTMODE, {3}).Record(EMR_STRETCHDIBITS, EmfStretchDib(8, 8, 16, 16, 0, 0, 2, 2, Dib2x2()));
         },
         {{8, 8, kRed}, {16, 8, kGreen}}},
        {"a flattened path fills as it was", [](Emf& e) {
             // Flattening turns the ellipse's curves into lines. The fill still covers the centre
             // and leaves the corner (9, 9) of the bounding box grey.
             e.Record(EMR_BEGINPATH, {}).Dwords(EMR_ELLIPSE, {8, 8, 40, 40}).Record(EMR_ENDPATH, {}).Record(EMR_FLATTENPATH, {});
             SelectNewBrush(e, 1, kGreen);
             // The four fields are FILLPATH's bounds, all zero here.
             e.Dwords(EMR_FILLPATH, {0, 0, 0, 0});
         },
         {{24, 24, kGreen}, {9, 9, kGrey}}},
        {"a widened path fills the stroke's outline", [](Emf& e) {
             // A 6-wide pen widens the line at y 24 into a band. The band holds y 22 and 26, while
             // 18 and 30 lie outside it.
             e.Record(EMR_CREATEPEN, EmfPen(1, kBlue, 6)).Dwords(EMR_SELECTOBJECT, {1});
             e.Record(EMR_BEGINPATH, {}).Dwords(EMR_MOVETOEX, {10, 24}).Dwords(EMR_LINETO, {38, 24}).Record(EMR_ENDPATH, {});
             // WIDENPATH uses the pen selected when it runs, so the pen must be chosen before it.
             e.Record(EMR_WIDENPATH, {});
             SelectNewBrush(e, 2, kRed);
             e.Dwords(EMR_FILLPATH, {0, 0, 0, 0});
         },
         {{24, 22, kRed}, {24, 26, kRed}, {24, 30, kGrey}, {24, 18, kGrey}}},
        {"an aborted path leaves nothing to fill", [](Emf& e) {
             // ABORTPATH discards the ended path, so FILLPATH has no path and the red brush paints
             // nothing.
             e.Record(EMR_BEGINPATH, {}).Dwords(EMR_RECTANGLE, {10, 10, 30, 30}).Record(EMR_ENDPATH, {}).Record(EMR_ABORTPATH, {});
             SelectNewBrush(e, 1, kRed);
             e.Dwords(EMR_FILLPATH, {0, 0, 0, 0});
         },
         {{20, 20, kGrey}}},
        {"small text's opaque rectangle", [](Emf& e) {
             Fields f;
             // The fields are the point (30, 30), zero characters, options 2, graphics mode 1, two
             // scales of 1, then the rectangle 30..40. With no characters, only the opaque
             // rectangle paints.
             f.I32(30).I32(30).U32(0).U32(2).U32(1).F32(1).F32(1).I32(30).I32(30).I32(40).I32(40);
             e.Dwords(EMR_SETBKCOLOR, {int64_t{kBlue}}).Record(EMR_SMALLTEXTOUT, f);
         },
         {{30, 30, kBlue}, {39, 39, kBlue}, {40, 40, kGrey}}},
        {"several texts of bytes: their opaque rectangles", [](Emf& e) {
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1).U32(1);
             // One text of bytes at (40, 0), with zero characters, string offset 0 and options 2.
             // Its opaque rectangle is 40..48 × 0..8 and it has no spacing values.
             f.I32(40).I32(0).U32(0).U32(0).U32(2).I32(40).I32(0).I32(48).I32(8).U32(0);
             e.Dwords(EMR_SETBKCOLOR, {int64_t{kBlue}}).Record(EMR_POLYTEXTOUTA, f);
         },
         {{40, 0, kBlue}, {47, 7, kBlue}, {39, 0, kGrey}}},
        {"several texts' opaque rectangles", [](Emf& e) {
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1).U32(2);
             for (RECT r : {RECT{0, 0, 5, 5}, RECT{40, 40, 45, 45}})
                 f.I32(r.left).I32(r.top).U32(0).U32(0).U32(2).I32(r.left).I32(r.top).I32(r.right).I32(r.bottom).U32(0);
             e.Dwords(EMR_SETBKCOLOR, {int64_t{kBlue}}).Record(EMR_POLYTEXTOUTW, f);
         },
         {{0, 0, kBlue}, {44, 44, kBlue}, {20, 20, kGrey}, {45, 45, kGrey}}},
        // Three texts of 60 spaces, each with an opaque 5-pixel square at x 0, 20 and 40, in transparent
        // mode: strings of their own all draw; strings that share their bytes draw only as far as the
        // record's size goes (280 bytes: two strings of 120).
        {"several texts with strings of their own", [](Emf& e) {
             // Own strings sit at 160, 280 and 400 in a 520-byte record, so each fits and all
             // three squares turn blue.
             e.Dwords(EMR_SETBKCOLOR, {int64_t{kBlue}}).Dwords(EMR_SETBKMODE, {1}).Record(EMR_POLYTEXTOUTW, ThreeSpacedTexts(false));
         },
         {{2, 2, kBlue}, {22, 2, kBlue}, {42, 2, kBlue}}},
        {"several texts of one shared string", [](Emf& e) {
             e.Dwords(EMR_SETBKCOLOR, {int64_t{kBlue}}).Dwords(EMR_SETBKMODE, {1}).Record(EMR_POLYTEXTOUTW, ThreeSpacedTexts(true));
         },
         {{2, 2, kBlue}, {22, 2, kBlue}, {42, 2, kGrey}}},
    };
    CheckEmfRows(rows);
    // Text drawn by SMALLTEXTOUT (bytes) and POLYTEXTOUTW lands left of its reference point when
    // right-aligned, as EXTTEXTOUT's does.
    for (uint32_t type : {EMR_SMALLTEXTOUT, EMR_POLYTEXTOUTW}) {
        Emf e = Emf48();
        e.Record(EMR_EXTCREATEFONTINDIRECTW, EmfFont(1, -20, "DejaVu Sans")).Dwords(EMR_SELECTOBJECT, {1});
        e.Dwords(EMR_SETTEXTCOLOR, {int64_t{kRed}}).Dwords(EMR_SETBKMODE, {1}).Dwords(EMR_SETTEXTALIGN, {2});
        Fields f;
        if (type == EMR_SMALLTEXTOUT) {
            // The fields are the point (30, 10), 1 character, options 0x300, graphics mode 1 and
            // two scales. No rectangle follows, so the single byte "H" comes right after the
            // scales.
            f.I32(30).I32(10).U32(1).U32(0x300).U32(1).F32(1).F32(1).Raw(std::string("H"));
        } else {
            f.I32(0).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1).U32(1);
            // One text at (30, 10) with 1 character at offset 80, which is 8 bytes of header + 32
            // + 40 of text fields, so it is the U16 'H' that ends the record. It has options 0, a
            // zero rectangle and no spacing values.
            f.I32(30).I32(10).U32(1).U32(80).U32(0).I32(0).I32(0).I32(0).I32(0).U32(0).U16('H');
        }
        e.Record(type, f);
        const Played p = Play(e.Finish());
        ASSERT_EQ(p.err, 0);
        int left = 0, right = 0;
        for (UINT y = 0; y < 48; ++y)
            for (UINT x = 0; x < 48; ++x)
                if (p.At(x, y) == kRed) ++(x < 30 ? left : right);
        // More than 20 red pixels left of x 30 shows the glyph was drawn. None at or past 30 shows
        // it ends at the reference point.
        EXPECT_GT(left, 20) << type;
        EXPECT_EQ(right, 0) << type;
    }
}

TEST(MetafileRecords, EmfPalettesGradientsAndBlits) {
    const Bytes dib = Dib2x2();
    // Two pixels whose table indexes the palette: index 1 then index 0.
    const Bytes palDib = Dib1(2, 1, {0, 1}, {1, 0}, true);
    // The palette goes to slot 2, holding green as entry 0 and blue as entry 1, and is realized
    // right after it is selected.
    auto palette = [](Emf& e) {
        Fields f;
        f.U32(2).U16(0x300).U16(2).U32(kGreen).U32(kBlue);
        e.Record(EMR_CREATEPALETTE, f).Dwords(EMR_SELECTPALETTE, {2}).Record(EMR_REALIZEPALETTE, {});
    };
    auto palStretch = [&](Emf& e) {
        Fields f;
        // The info size is the DIB header together with its table of indices. The bits start
        // straight after it.
        const uint32_t info = static_cast<uint32_t>(DibInfoBytes(palDib, true));
        // The destination is (8, 8) and the source is the whole 2 × 1 image from (0, 0).
        f.I32(0).I32(0).I32(0).I32(0).I32(8).I32(8).I32(0).I32(0).I32(2).I32(1);
        // The header offset 80 is 8 bytes of record header + 72 bytes of fields. Usage 1 marks the
        // table as palette indices. The 8 × 4 destination makes each source pixel a 4 × 4 block:
        // blue at 8..11, green at 12..15.
        f.U32(80).U32(info).U32(80 + info).U32(static_cast<uint32_t>(palDib.size() - info)).U32(1).U32(kSrcCopy).I32(8).I32(4);
        e.Record(EMR_STRETCHDIBITS, f.Raw(palDib));
    };
    const Bytes mask = Dib1(2, 2, {1, 0, 0, 1}, {kBlack, kWhite});
    const std::vector<EmfRow> rows = {
        {"a DIB of palette indices through the selected palette", [&](Emf& e) { palette(e); palStretch(e); },
         {{8, 8, kBlue}, {11, 11, kBlue}, {12, 8, kGreen}, {15, 11, kGreen}, {16, 8, kGrey}}},
        {"palette entries changed", [&](Emf& e) {
             palette(e);
             Fields f;
             // The fields are palette slot 2, first entry 0, one entry, then red. Entry 0, reached
             // by the second pixel's index, turns red at (12, 8), while the first pixel stays
             // blue.
             f.U32(2).U32(0).U32(1).U32(kRed);
             e.Record(EMR_SETPALETTEENTRIES, f);
             palStretch(e);
         },
         {{8, 8, kBlue}, {12, 8, kRed}}},
        {"the default palette selected back", [&](Emf& e) {
             palette(e);
             // The probes match the pattern brush row with no palette: entry 1 RGB(128, 0, 0) and
             // entry 0 black.
             e.Dwords(EMR_SELECTPALETTE, {int64_t{kStock | 15}});
             palStretch(e);
         },
         {{8, 8, RGB(128, 0, 0)}, {12, 8, kBlack}}},
        {"a horizontal gradient", [](Emf& e) {
             Fields f;
             // Zero bounds, then 2 vertices, 1 rectangle, and mode 0 (horizontal, per the row
             // name).
             f.I32(0).I32(0).I32(0).I32(0).U32(2).U32(1).U32(0);
             // Each vertex is a point followed by four 16-bit channels. Red runs from (0, 0) to
             // blue at (48, 48), so at x 24, halfway, both channels are 127.
             f.I32(0).I32(0).U16(0xFF00).U16(0).U16(0).U16(0).I32(48).I32(48).U16(0).U16(0).U16(0xFF00).U16(0);
             // The gradient rectangle joins vertex 0 to vertex 1.
             f.U32(0).U32(1);
             e.Record(EMR_GRADIENTFILL, f);
         },
         {{0, 10, kRed}, {0, 47, kRed}, {24, 10, RGB(127, 0, 127)}}},
        {"a vertical gradient", [](Emf& e) {
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).U32(2).U32(1).U32(1);
             // Both vertices are green, so the rectangle 0..48 × 0..24 is a flat green. y 24 is
             // past its exclusive bottom edge.
             f.I32(0).I32(0).U16(0).U16(0xFF00).U16(0).U16(0).I32(48).I32(24).U16(0).U16(0xFF00).U16(0).U16(0);
             f.U32(0).U32(1);
             e.Record(EMR_GRADIENTFILL, f);
         },
         {{10, 0, kGreen}, {10, 23, kGreen}, {10, 24, kGrey}}},
        {"a triangle gradient of one colour", [](Emf& e) {
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).U32(3).U32(1).U32(2);
             // Three blue vertices at (0, 0), (40, 0) and (0, 40) fill the triangle. (30, 30) lies
             // past its x + y = 40 edge.
             for (POINT p : {POINT{0, 0}, POINT{40, 0}, POINT{0, 40}}) f.I32(p.x).I32(p.y).U16(0).U16(0).U16(0xFFFF).U16(0);
             f.U32(0).U32(1).U32(2);
             e.Record(EMR_GRADIENTFILL, f);
         },
         {{5, 5, kBlue}, {30, 5, kBlue}, {30, 30, kGrey}}},
        {"a transparent colour keeps the raster", [&](Emf& e) {
             // White is the transparent colour, so the DIB's white bottom-right block at (23, 23)
             // keeps the grey raster while the other three blocks paint.
             e.Record(EMR_TRANSPARENTBLT, EmfSourceBlit(8, 8, 16, 16, kWhite, 0, 0, dib, true, 2, 2));
         },
         {{8, 8, kRed}, {16, 8, kGreen}, {8, 16, kBlue}, {23, 23, kGrey}}},
        {"constant alpha blends", [&](Emf& e) {
             // Constant alpha 0x80 blends half of the source over grey 128. Red becomes (191, 63,
             // 63) and white becomes 191 in each channel.
             e.Record(EMR_ALPHABLEND, EmfSourceBlit(8, 8, 16, 16, 0x00800000, 0, 0, dib, true, 2, 2));
         },
         {{8, 8, RGB(191, 63, 63)}, {23, 23, RGB(191, 191, 191)}, {7, 7, kGrey}}},
        {"a mask: the source where it is 1, the raster where it is 0", [&](Emf& e) {
             // 128 is 8 bytes of header + 120 bytes of fields, so the source DIB starts there and
             // the mask DIB follows it. The source's header is 40 bytes, while the mask's header
             // with its 2-colour table is 48.
             const uint32_t src = 128, msk = static_cast<uint32_t>(128 + dib.size());
             Fields f;
             // The destination is (40, 0), 2 × 2. The high byte of the raster operation governs
             // pixels where the mask is 0 and the low bytes govern pixels where it is 1, as the
             // row name states.
             f.I32(0).I32(0).I32(0).I32(0).I32(40).I32(0).I32(2).I32(2).U32(0xAACC0020).I32(0).I32(0);
             f.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0).U32(src).U32(40).U32(src + 40);
             f.U32(static_cast<uint32_t>(dib.size() - 40));
             // The mask is read from its own point (0, 0), followed by its usage, header and bits.
             f.I32(0).I32(0).U32(0).U32(msk).U32(48).U32(msk + 48).U32(static_cast<uint32_t>(mask.size() - 48));
             e.Record(EMR_MASKBLT, f.Raw(dib).Raw(mask));
         },
         {{40, 0, kRed}, {41, 0, kGrey}, {40, 1, kGrey}, {41, 1, kWhite}}},
        {"a parallelogram of a bitmap", [&](Emf& e) {
             const uint32_t info = 40;
             Fields f;
             // The three points, (10, 10), (14, 10) and (10, 14), are the parallelogram's
             // top-left, top-right and bottom-left corners. The source is 0, 0 with size 2 × 2, so
             // each source pixel covers a 2 × 2 block up to 14.
             f.I32(0).I32(0).I32(0).I32(0).I32(10).I32(10).I32(14).I32(10).I32(10).I32(14).I32(0).I32(0).I32(2).I32(2);
             // The offset 140 is 8 bytes of header + 132 bytes of fields. The zeros that follow
             // the bits' size give no mask.
             f.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0).U32(140).U32(info).U32(140 + info);
             f.U32(static_cast<uint32_t>(dib.size() - info)).I32(0).I32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
             e.Record(EMR_PLGBLT, f.Raw(dib));
         },
         {{10, 10, kRed}, {12, 10, kGreen}, {10, 12, kBlue}, {13, 13, kWhite}, {14, 14, kGrey}}},
    };
    CheckEmfRows(rows);
}

TEST(MetafileRecords, WmfRecords) {
    const Bytes dib = Dib2x2();
    // An old bitmap: 2 x 2 at 1 bit, rows of one word: top row 0 1, bottom row 1 0.
    Fields bitmap16;
    // The header gives type 0, width 2, height 2 and 2 bytes a row, with planes and bits of 1
    // packed into 0x0101. Each row's word is written low byte first.
    bitmap16.I16(0).I16(2).I16(2).I16(2).U16(0x0101).U16(0x40).U16(0x80);
    auto colors = [](Wmf& w) {
        // A WMF colour goes in as two 16-bit words, low then high.
        w.Record(META_SETTEXTCOLOR, {static_cast<int>(kRed & 0xFFFF), static_cast<int>(kRed >> 16)});
        w.Record(META_SETBKCOLOR, {static_cast<int>(kBlue & 0xFFFF), static_cast<int>(kBlue >> 16)});
    };
    const Bytes palDib = Dib1(2, 1, {0, 1}, {1, 0}, true);
    auto palette = [](Wmf& w) {
        Fields f;
        f.U16(0x300).U16(2).U32(kGreen).U32(kBlue);
        // The palette is the first object created, so it takes slot 1. Entry 0 is green and entry
        // 1 is blue.
        w.Record(META_CREATEPALETTE, f).Record(META_SELECTPALETTE, {1}).Record(META_REALIZEPALETTE, {});
    };
    auto palStretch = [&](Wmf& w) {
        Fields f;
        // The fields run in reverse order: the raster operation, usage 1, source height 1 and
        // width 2, source point 0, 0, destination height 4 and width 8, and destination point (8,
        // 8).
        f.U32(kSrcCopy).U16(1).I16(1).I16(2).I16(0).I16(0).I16(4).I16(8).I16(8).I16(8).Raw(palDib);
        w.Record(META_STRETCHDIB, f);
    };
    auto redFill = [](Wmf& w) {
        WmfNewBrush(w, kRed);
        // The rectangle is given reversed as bottom, right, top and left, so 0..49 covers the
        // whole picture.
        w.Record(META_SELECTOBJECT, {1}).Record(META_RECTANGLE, {49, 49, 0, 0});
    };
    auto region = [](Wmf& w, std::vector<RECT> rects) { w.Record(META_CREATEREGION, WmfRegion(rects)); };
    const std::vector<WmfRow> rows = {
        {"a pixel", [](Wmf& w) { w.Record(META_SETPIXEL, {static_cast<int>(kBlue & 0xFFFF), static_cast<int>(kBlue >> 16), 10, 10}); },
         {{10, 10, kBlue}, {11, 10, kGrey}}},
        {"a pie", [](Wmf& w) {
             WmfNewBrush(w, kRed);
             // Reversed, the fields are end y 8 and x 24, start y 24 and x 40, then the box 8..40.
             // This is the same pie as the EMF row and fills the top-right quarter.
             w.Record(META_SELECTOBJECT, {1}).Record(META_PIE, {8, 24, 24, 40, 40, 40, 8, 8});
         },
         {{30, 18, kRed}, {18, 30, kGrey}, {18, 18, kGrey}}},
        {"a chord", [](Wmf& w) {
             WmfNewBrush(w, kRed);
             w.Record(META_SELECTOBJECT, {1}).Record(META_CHORD, {8, 24, 24, 40, 40, 40, 8, 8});
         },
         {{33, 15, kRed}, {28, 20, kGrey}}},
        {"an arc", [](Wmf& w) {
             w.Record(META_CREATEPENINDIRECT, WmfPen(kBlack)).Record(META_SELECTOBJECT, {1});
             // The arc starts at (40, 24) and curves up through (35, 13). The three quarters where
             // it does not run stay grey.
             w.Record(META_ARC, {8, 24, 24, 40, 40, 40, 8, 8});
         },
         {{40, 24, kBlack}, {35, 13, kBlack}, {18, 30, kGrey}, {30, 30, kGrey}, {18, 18, kGrey}}},
        {"a rounded rectangle", [](Wmf& w) {
             WmfNewBrush(w, kRed);
             // Reversed, the fields are corner height 16 and width 16, then the box 8..40. This
             // matches the EMF rounded rectangle.
             w.Record(META_SELECTOBJECT, {1}).Record(META_ROUNDRECT, {16, 16, 40, 40, 8, 8});
         },
         {{24, 24, kRed}, {8, 24, kRed}, {9, 9, kGrey}}},
        {"a flood fill up to a border", [](Wmf& w) {
             w.Record(META_CREATEPENINDIRECT, WmfPen(kBlack)).Record(META_SELECTOBJECT, {1});
             // The rectangle is filled with the white first brush and outlined by the black pen,
             // giving the border the fill stops at.
             w.Record(META_RECTANGLE, {30, 30, 10, 10});  // the first brush: white
             WmfNewBrush(w, kRed);
             // The fields are the colour, black in two words, then y 20 and x 20.
             w.Record(META_SELECTOBJECT, {2}).Record(META_FLOODFILL, {0, 0, 20, 20});
         },
         {{20, 20, kRed}, {10, 10, kBlack}, {5, 5, kGrey}}},
        {"a flood fill of a surface", [](Wmf& w) {
             WmfNewBrush(w, kRed);
             // The fields are mode 1, grey in two words, then y 5 and x 5. The whole grey picture
             // fills red.
             w.Record(META_SELECTOBJECT, {1}).Record(META_EXTFLOODFILL, {1, static_cast<int>(kGrey & 0xFFFF), static_cast<int>(kGrey >> 16), 5, 5});
         },
         {{5, 5, kRed}, {40, 40, kRed}}},
        {"an old bitmap copied", [&](Wmf& w) {
             colors(w);
             Fields f;
             // The fields are the raster operation, source y and x 0, height and width 2, then
             // destination y 0 and x 40. Bits of 0 take the text colour red and bits of 1 the
             // background colour blue.
             f.U32(kSrcCopy).I16(0).I16(0).I16(2).I16(2).I16(0).I16(40).Raw(bitmap16.b);
             w.Record(META_BITBLT, f);
         },
         {{40, 0, kRed}, {41, 0, kBlue}, {40, 1, kBlue}, {41, 1, kRed}, {42, 0, kGrey}}},
        {"an old bitmap stretched", [&](Wmf& w) {
             colors(w);
             Fields f;
             // The fields are the source height and width 2, the source point 0, 0, the
             // destination height and width 4, and the destination point (40, 40). Each bit
             // becomes a 2 × 2 block.
             f.U32(kSrcCopy).I16(2).I16(2).I16(0).I16(0).I16(4).I16(4).I16(40).I16(40).Raw(bitmap16.b);
             w.Record(META_STRETCHBLT, f);
         },
         {{40, 40, kRed}, {42, 40, kBlue}, {43, 43, kRed}, {44, 44, kGrey}}},
        {"the old blit without a bitmap", [](Wmf& w) {
             WmfNewBrush(w, kBlue);
             w.Record(META_SELECTOBJECT, {1});
             Fields f;
             // The form without a bitmap carries one more word before the source point. The
             // destination is 8 × 8 at x 0, y 40, painted with the blue brush.
             f.U32(kPatCopy).I16(0).I16(0).I16(0).I16(8).I16(8).I16(40).I16(0);
             w.Record(META_BITBLT, f);
         },
         {{0, 40, kBlue}, {7, 47, kBlue}, {8, 40, kGrey}}},
        {"the old stretch without a bitmap", [](Wmf& w) {
             WmfNewBrush(w, kBlue);
             w.Record(META_SELECTOBJECT, {1});
             Fields f;
             // Without a bitmap, the source size and point are all zero. Only the destination, 8 ×
             // 8 at (0, 40), matters.
             f.U32(kPatCopy).I16(0).I16(0).I16(0).I16(0).I16(0).I16(8).I16(8).I16(40).I16(0);
             w.Record(META_STRETCHBLT, f);
         },
         {{0, 40, kBlue}, {7, 47, kBlue}, {8, 40, kGrey}}},
        {"the brush by PATBLT", [](Wmf& w) {
             WmfNewBrush(w, kBlue);
             w.Record(META_SELECTOBJECT, {1});
             Fields f;
             // PATBLT needs only the raster operation, the height and width 8, and the point y 40,
             // x 0.
             f.U32(kPatCopy).I16(8).I16(8).I16(40).I16(0);
             w.Record(META_PATBLT, f);
         },
         {{0, 40, kBlue}, {7, 47, kBlue}, {8, 40, kGrey}}},
        {"bits set to the device", [&](Wmf& w) {
             Fields f;
             f.U16(0).U16(2).U16(0).I16(0).I16(0).I16(2).I16(2).I16(40).I16(0).Raw(dib);
             w.Record(META_SETDIBTODEV, f);
         },
         {{0, 40, kRed}, {1, 40, kGreen}, {0, 41, kBlue}, {1, 41, kWhite}, {2, 40, kGrey}}},
        {"window origin offset", [](Wmf& w) {
             // The window origin becomes −5 − 5 = −10 on each axis, so logical 0 falls on device
             // 10. The 0..10 rectangle then starts at (10, 10).
             w.Record(META_SETWINDOWORG, {-5, -5}).Record(META_OFFSETWINDOWORG, {-5, -5});
             WmfNewBrush(w, kRed);
             w.Record(META_SELECTOBJECT, {1}).Record(META_RECTANGLE, {10, 10, 0, 0});
         },
         {{10, 10, kRed}, {9, 9, kGrey}}},
        {"viewport origin offset", [](Wmf& w) {
             // Moving the viewport origin by 10 shifts the rectangle the same way as the window
             // row, with the opposite sign.
             w.Record(META_OFFSETVIEWPORTORG, {10, 10});
             WmfNewBrush(w, kRed);
             w.Record(META_SELECTOBJECT, {1}).Record(META_RECTANGLE, {10, 10, 0, 0});
         },
         {{10, 10, kRed}, {9, 9, kGrey}}},
        {"window extents scaled", [](Wmf& w) {
             w.Record(META_SCALEWINDOWEXT, {1, 2, 1, 2});  // 48 x 2: half the scale
             WmfNewBrush(w, kRed);
             w.Record(META_SELECTOBJECT, {1}).Record(META_RECTANGLE, {48, 48, 0, 0});
         },
         {{22, 22, kRed}, {24, 24, kGrey}}},
        {"viewport extents scaled", [](Wmf& w) {
             w.Record(META_SCALEVIEWPORTEXT, {2, 1, 2, 1});  // viewport halved
             WmfNewBrush(w, kRed);
             w.Record(META_SELECTOBJECT, {1}).Record(META_RECTANGLE, {48, 48, 0, 0});
         },
         {{22, 22, kRed}, {24, 24, kGrey}}},
        {"a rectangle excluded from the clip", [&](Wmf& w) { w.Record(META_EXCLUDECLIPRECT, {20, 20, 10, 10}); redFill(w); },
         {{15, 15, kGrey}, {9, 15, kRed}, {20, 15, kRed}}},
        {"the clip offset", [&](Wmf& w) { w.Record(META_INTERSECTCLIPRECT, {10, 10, 0, 0}).Record(META_OFFSETCLIPRGN, {20, 20}); redFill(w); },
         {{25, 25, kRed}, {5, 5, kGrey}}},
        {"a region selected as the clip", [&](Wmf& w) {
             // Objects take the next free slot as they are created, which is why the brush here is
             // slot 2.
             region(w, {{0, 0, 10, 10}, {30, 30, 40, 40}});  // slot 1
             w.Record(META_SELECTCLIPREGION, {1});
             WmfNewBrush(w, kRed);  // slot 2
             w.Record(META_SELECTOBJECT, {2}).Record(META_RECTANGLE, {49, 49, 0, 0});
         },
         {{5, 5, kRed}, {35, 35, kRed}, {20, 20, kGrey}}},
        {"a region selected as an object is the clip too", [&](Wmf& w) {
             region(w, {{0, 0, 10, 10}});
             // Selecting the region as an ordinary object clips to 0..10 just as SELECTCLIPREGION
             // does.
             w.Record(META_SELECTOBJECT, {1});
             WmfNewBrush(w, kRed);
             w.Record(META_SELECTOBJECT, {2}).Record(META_RECTANGLE, {49, 49, 0, 0});
         },
         {{5, 5, kRed}, {20, 20, kGrey}}},
        {"a region filled", [&](Wmf& w) {
             region(w, {{10, 10, 20, 20}});
             WmfNewBrush(w, kBlue);
             // The fields are region slot 1 and brush slot 2. The brush is named directly and
             // never selected.
             w.Record(META_FILLREGION, {1, 2});
         },
         {{10, 10, kBlue}, {19, 19, kBlue}, {20, 20, kGrey}}},
        {"a region painted with the brush in force", [&](Wmf& w) {
             region(w, {{10, 10, 20, 20}});
             WmfNewBrush(w, kGreen);
             // PAINTREGION names only the region and uses the green brush selected just before.
             w.Record(META_SELECTOBJECT, {2}).Record(META_PAINTREGION, {1});
         },
         {{15, 15, kGreen}, {25, 25, kGrey}}},
        {"a region framed", [&](Wmf& w) {
             region(w, {{10, 10, 30, 30}});
             WmfNewBrush(w, kBlue);
             // The fields are region 1, brush 2, then a frame of 2 pixels on each axis.
             w.Record(META_FRAMEREGION, {1, 2, 2, 2});
         },
         {{10, 20, kBlue}, {11, 20, kBlue}, {12, 20, kGrey}, {20, 20, kGrey}}},
        {"a region inverted", [&](Wmf& w) { region(w, {{10, 10, 20, 20}}); w.Record(META_INVERTREGION, {1}); },
         {{10, 10, RGB(127, 127, 127)}, {20, 20, kGrey}}},
        {"xor pen", [](Wmf& w) {
             w.Record(META_SETROP2, {7});
             WmfNewBrush(w, kWhite);
             w.Record(META_SELECTOBJECT, {1}).Record(META_RECTANGLE, {20, 20, 10, 10});
         },
         {{10, 10, RGB(127, 127, 127)}}},
        {"a stretch mode changes nothing on the raster", [&](Wmf& w) {
             w.Record(META_SETSTRETCHBLTMODE, {3});
             Fields f;
             f.U32(kSrcCopy).U16(0).I16(2).I16(2).I16(0).I16(0).I16(16).I16(16).I16(8).I16(8).Raw(dib);
             w.Record(META_STRETCHDIB, f);
         },
         {{8, 8, kRed}, {16, 8, kGreen}}},
        {"a DIB of palette indices through the selected palette", [&](Wmf& w) { palette(w); palStretch(w); },
         {{8, 8, kBlue}, {12, 8, kGreen}, {16, 8, kGrey}}},
        {"palette entries changed", [&](Wmf& w) {
             palette(w);
             Fields f;
             f.U16(0).U16(1).U32(kRed);
             w.Record(META_SETPALENTRIES, f);
             palStretch(w);
         },
         {{8, 8, kBlue}, {12, 8, kRed}}},
        {"a vertical hatch", [](Wmf& w) {
             // The brush is red, style 2, hatch 1. In transparent mode the probes show red columns
             // at x 16 and 24 and the grey raster at 17.
             w.Record(META_SETBKMODE, {1}).Record(META_CREATEBRUSHINDIRECT, WmfBrush(kRed, 2, 1));
             w.Record(META_SELECTOBJECT, {1}).Record(META_RECTANGLE, {30, 30, 10, 10});
         },
         {{16, 11, kRed}, {24, 20, kRed}, {17, 11, kGrey}}},
        {"an old monochrome pattern brush in the text and background colours", [&](Wmf& w) {
             colors(w);
             Fields f;
             // The header of an old bitmap is followed by nine reserved words, then the same two
             // rows as bitmap16.
             f.I16(0).I16(2).I16(2).I16(2).U16(0x0101);
             for (int i = 0; i < 9; ++i) f.U16(0);  // reserved
             f.U16(0x40).U16(0x80);
             // The checker takes red for bits of 0 and blue for bits of 1, as in the copied old
             // bitmap.
             w.Record(META_CREATEPATTERNBRUSH, f).Record(META_SELECTOBJECT, {1}).Record(META_RECTANGLE, {30, 30, 10, 10});
         },
         {{10, 10, kRed}, {11, 10, kBlue}, {10, 11, kBlue}, {11, 11, kRed}}},
        {"a pattern of palette indices through the selected palette", [&](Wmf& w) {
             palette(w);  // slot 1
             Fields f;
             // The fields are style 5 and usage 1, so the DIB's table indexes the palette in slot
             // 1. The brush is the next object, slot 2.
             f.U16(5).U16(1).Raw(Dib1(2, 1, {0, 1}, {1, 0}, true));
             w.Record(META_DIBCREATEPATTERNBRUSH, f).Record(META_SELECTOBJECT, {2});
             w.Record(META_RECTANGLE, {30, 30, 10, 10});
         },
         {{10, 11, kBlue}, {11, 11, kGreen}, {12, 11, kBlue}}},
        {"a DIB pattern brush replaces the brush", [&](Wmf& w) {
             WmfNewBrush(w, kRed);
             w.Record(META_SELECTOBJECT, {1});
             Fields f;
             // Usage 0 makes the table hold colours. The pattern tiles from the raster origin and
             // replaces the red brush from slot 1.
             f.U16(5).U16(0).Raw(dib);
             w.Record(META_DIBCREATEPATTERNBRUSH, f).Record(META_SELECTOBJECT, {2});
             w.Record(META_RECTANGLE, {30, 30, 10, 10});
         },
         {{10, 10, kRed}, {11, 10, kGreen}, {10, 11, kBlue}, {11, 11, kWhite}}},
    };
    CheckWmfRows(rows);
}
