// The work a metafile's play does, as the player counts it (LastMetafilePlayCost): no record costs more
// than a few passes over the picture and work in proportion to its own bytes, and a play whose work
// passes its budget (in proportion to the picture's pixels and the file's bytes) stops with the file's
// refusal code, however few its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "mfbuild.h"
#include "mfplay.h"
#include "pixmill/pxalloc.h"
#include "pixmill/pxmetafile.h"
#include "pixmill/pxmfplay.h"
#include "platform/gdi/fontengine.h"

namespace {

using namespace mfbuild;
using namespace mfplay;

constexpr int kSide = 240;  // the pictures: 240 x 240 pixels, logical units are pixels
constexpr uint64_t kPixels = uint64_t{kSide} * kSide;

// An EMF of kSide x kSide pixels: a reference device of 100 pixels a millimetre makes the frame's
// hundredths its pixels.
Emf Square() { return Emf(kSide, kSide, 8, 100, 100, 1, 1); }

// A placeable WMF of kSide x kSide pixels (at the reference device's 96 dots per inch).
Bytes PlaceableSquare(Wmf& w) { return w.FinishPlaceable(96, 0, 0, kSide, kSide); }

struct Cost {
    int err;
    bool picture;
    uint64_t work, budget;
};
Cost CostOf(const Bytes& file) {
    const Played p = Play(file);
    const px::MetafilePlayCost c = px::LastMetafilePlayCost();
    return Cost{p.err, static_cast<bool>(p.rgb), c.work, c.budget};
}

// A record repeated: an EMF's or a WMF's records, written n times after what the file first sets up.
struct Repeated {
    const char* name;
    std::function<Bytes(int n)> file;
    int refusal;  // the file's code when it is refused
};

std::vector<Repeated> PassesOverThePicture() {
    auto emf = [](std::function<void(Emf&)> setup, std::function<void(Emf&)> record) {
        return [=](int n) {
            Emf e = Square();
            setup(e);
            for (int i = 0; i < n; ++i) record(e);
            return e.Finish();
        };
    };
    auto wmf = [](std::function<void(Wmf&)> setup, std::function<void(Wmf&)> record) {
        return [=](int n) {
            Wmf w(8);
            setup(w);
            for (int i = 0; i < n; ++i) record(w);
            return PlaceableSquare(w);
        };
    };
    auto none = [](auto&) {};
    Fields gradient;
    gradient.I32(0).I32(0).I32(0).I32(0).U32(2).U32(1).U32(0);
    gradient.I32(0).I32(0).U16(0xFF00).U16(0).U16(0).U16(0).I32(kSide).I32(kSide).U16(0).U16(0).U16(0xFF00).U16(0);
    gradient.U32(0).U32(1);
    const Bytes region = RgnData({{0, 0, kSide, kSide}});
    Fields invert;
    invert.I32(0).I32(0).I32(0).I32(0).U32(static_cast<uint32_t>(region.size())).Raw(region);
    return {
        {"EXTFLOODFILL of the whole picture", emf(none, [](Emf& e) { e.Dwords(EMR_EXTFLOODFILL, {120, 120, 0x010203, 0}); }), 27},
        {"GRADIENTFILL of the whole picture", emf(none, [=](Emf& e) { e.Record(EMR_GRADIENTFILL, gradient); }), 27},
        {"INTERSECTCLIPRECT of the whole clip", emf([](Emf& e) { e.Dwords(EMR_EXCLUDECLIPRECT, {0, 0, 1, 1}); },
                                                    [](Emf& e) { e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, kSide, kSide}); }), 27},
        {"OFFSETCLIPRGN of the whole clip", emf([](Emf& e) { e.Dwords(EMR_EXCLUDECLIPRECT, {0, 0, 1, 1}); },
                                                [](Emf& e) { e.Dwords(EMR_OFFSETCLIPRGN, {0, 0}); }), 27},
        {"PATBLT of the whole picture", emf(none, [](Emf& e) {
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(kSide).I32(kSide).U32(kPatCopy);
             while (f.b.size() < 92) f.U32(0);
             e.Record(EMR_BITBLT, f);
         }), 27},
        {"INVERTRGN of the whole picture", emf(none, [=](Emf& e) { e.Record(EMR_INVERTRGN, invert); }), 27},
        {"META_FLOODFILL of the whole picture", wmf(none, [](Wmf& w) { w.Record(META_FLOODFILL, {0x0203, 0x01, 120, 120}); }), 40},
        {"META_INTERSECTCLIPRECT of the whole clip", wmf([](Wmf& w) { w.Record(META_EXCLUDECLIPRECT, {1, 1, 0, 0}); },
                                                         [](Wmf& w) { w.Record(META_INTERSECTCLIPRECT, {kSide, kSide, 0, 0}); }), 40},
        {"META_OFFSETCLIPRGN of the whole clip", wmf([](Wmf& w) { w.Record(META_EXCLUDECLIPRECT, {1, 1, 0, 0}); },
                                                     [](Wmf& w) { w.Record(META_OFFSETCLIPRGN, {0, 0}); }), 40},
    };
}

}  // namespace

// Each record costs at most a few passes over the picture. Repeated, the records play while their work
// stays within the budget; repeated past it, the file is refused with its code (27, 40 for a placeable
// WMF) and no picture, its work stopped at the budget.
TEST(MetafileWork, PassesOverThePictureStopAtTheBudget) {
    for (const Repeated& r : PassesOverThePicture()) {
        SCOPED_TRACE(r.name);
        const Cost none = CostOf(r.file(0)), one = CostOf(r.file(1));
        ASSERT_EQ(none.err, 0);
        ASSERT_EQ(one.err, 0);
        const uint64_t each = one.work - none.work;
        EXPECT_GT(each, kPixels / 2) << "a pass over the picture counts";
        EXPECT_LE(each, 12 * kPixels) << "a few passes at most";
        const int fits = static_cast<int>((one.budget - none.work) / each);
        const Cost some = CostOf(r.file(fits / 2));
        EXPECT_EQ(some.err, 0);
        EXPECT_TRUE(some.picture);
        const Cost past = CostOf(r.file(2 * fits + 2));
        EXPECT_EQ(past.err, r.refusal);
        EXPECT_FALSE(past.picture);
        EXPECT_EQ(past.work, past.budget);
    }
}

// A WMF's create records take the lowest free slot: finding it passes over the slots in use once, not
// once a record, so a full table of 20,000 slots and 10,000 more records cost in proportion to them.
TEST(MetafileWork, FindingAFreeObjectSlotDoesNotGrowWithTheTable) {
    Wmf w(20000);
    for (int i = 0; i < 30000; ++i) w.Record(META_CREATEPENINDIRECT, WmfPen(kRed, 1));
    w.Record(META_DELETEOBJECT, {7}).Record(META_CREATEBRUSHINDIRECT, WmfBrush(kRed)).Record(META_SELECTOBJECT, {7});
    w.Record(META_RECTANGLE, {40, 40, 0, 0});
    const Bytes file = w.FinishPlaceable(96, 0, 0, 48, 48);
    const Played p = Play(file);
    ASSERT_EQ(p.err, 0);
    EXPECT_EQ(p.At(20, 20), kRed);
    EXPECT_LT(px::LastMetafilePlayCost().work, 4 * file.size());
}

// WIDENPATH: a path widened once and widened again keeps its outline and does no new work; an outline
// that passes the path's point cap stops being made there (its figures past the cap would be dropped).
TEST(MetafileWork, WideningAPathAgainDoesNoNewWork) {
    auto widened = [](const std::vector<POINT>& points, int width, int times, bool fill) {
        Emf e = Emf48();
        e.Record(EMR_CREATEPEN, EmfPen(1, kBlue, width)).Dwords(EMR_SELECTOBJECT, {1});
        SelectNewBrush(e, 2, kRed);
        e.Record(EMR_BEGINPATH, {}).Record(EMR_POLYLINE16, EmfPoints(points, true)).Record(EMR_ENDPATH, {});
        for (int i = 0; i < times; ++i) e.Record(EMR_WIDENPATH, {});
        if (fill) e.Record(EMR_FILLPATH, Fields().I32(0).I32(0).I32(0).I32(0));
        return e.Finish();
    };
    std::vector<POINT> zigzag;
    for (int i = 0; i < 100; ++i) zigzag.push_back({i / 2, i % 2 ? 40 : 8});
    const Played once = Play(widened(zigzag, 10, 1, true));
    const uint64_t onceWork = px::LastMetafilePlayCost().work;
    const Played often = Play(widened(zigzag, 10, 40, true));
    const uint64_t oftenWork = px::LastMetafilePlayCost().work;
    ASSERT_EQ(often.err, 0);
    EXPECT_EQ(often.At(4, 24), kRed);
    EXPECT_TRUE(std::equal(once.rgb.get(), once.rgb.get() + 48 * 48 * 3, often.rgb.get()));
    EXPECT_LT(oftenWork - onceWork, 1000u);
    // 100,000 sharp turns of a pen 40 wide: a disc of 80 points at each (none covering the picture),
    // some 8.5 million points in all, and the path keeps 4,194,304.
    std::vector<POINT> turns;
    for (int i = 0; i < 100000; ++i) turns.push_back({i % 2 ? 10 : 40, 10 + i % 7});
    const Played capped = Play(widened(turns, 40, 1, false));
    ASSERT_EQ(capped.err, 0);
    EXPECT_LT(px::LastMetafilePlayCost().work, 24 * px::mf::kMaxPathPoints);  // 16 units a corner
}

// Glyph indices at a height of 999 pixels, 8,000 of them cycling over 500 glyphs from the A: their
// advances come from the font without rendering a glyph, and only the glyphs that reach the picture are
// rendered (a few, some 50 KB each); far outside it none is. The face is held through the play so that
// its bytes can be read.
TEST(MetafileWork, GlyphsRenderOnlyWhereTheyReachThePicture) {
    LOGFONT lf{};
    lf.lfHeight = -999;
    lf.lfWeight = 400;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    CFont held;
    ASSERT_TRUE(held.CreateFontIndirect(&lf));
    for (const int x : {-20000000, 0}) {
        SCOPED_TRACE(x);
        Emf e(100, 100, 8, 100, 100, 1, 1);
        e.Record(EMR_EXTCREATEFONTINDIRECTW, EmfFont(1, -999, "DejaVu Sans")).Dwords(EMR_SELECTOBJECT, {1});
        e.Dwords(EMR_SETBKMODE, {1}).Dwords(EMR_SETTEXTALIGN, {24});  // transparent, on the baseline
        Fields f;
        f.I32(0).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1);
        f.I32(x).I32(100).U32(8000).U32(76).U32(0x10).I32(0).I32(0).I32(0).I32(0).U32(0);
        for (int i = 0; i < 8000; ++i) f.U16(36 + i % 500);  // 'A' onwards
        e.Record(EMR_EXTTEXTOUTW, f);
        const size_t before = held.Face()->Bytes();
        const Played p = Play(e.Finish());
        ASSERT_EQ(p.err, 0);
        const size_t grown = held.Face()->Bytes() - before;
        int ink = 0;
        for (UINT y = 0; y < 100; ++y)
            for (UINT xx = 0; xx < 100; ++xx) ink += p.At(xx, y) == kBlack;
        if (x < 0) {
            EXPECT_LT(grown, 64u * 1024);
            EXPECT_EQ(ink, 0);
        } else {
            EXPECT_LT(grown, 1024u * 1024);
            EXPECT_GT(ink, 100);  // the foot of the A
        }
    }
}

// Bitmap records of an RLE8 DIB that claims 16384 x 16384 and holds only its end code (table entry 0,
// red, everywhere): only the pixels that land on the picture are decoded, so they draw with the
// allocation limit at 1 MiB (the whole picture would take 1 GiB) and cost about the picture's pixels.
TEST(MetafileWork, BitmapsDecodeOnlyWhatTheyDraw) {
    Fields dib;
    dib.U32(40).I32(16384).I32(16384).U16(1).U16(8).U32(1).U32(2).I32(0).I32(0).U32(1).U32(0);
    dib.U32(0x00FF0000).U16(0x0100);
    const uint32_t cbBits = 2, info = 44;
    struct Row {
        const char* name;
        std::function<Bytes()> file;
        std::vector<Probe> probes;
    };
    const Row rows[] = {
        {"STRETCHDIBITS", [&] {
             Emf e = Emf48();
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(16384).I32(16384);
             f.U32(80).U32(info).U32(80 + info).U32(cbBits).U32(0).U32(0x00CC0020).I32(48).I32(48);
             e.Record(EMR_STRETCHDIBITS, f.Raw(dib.b));
             return e.Finish();
         }, {{0, 0, kRed}, {47, 47, kRed}}},
        {"SETDIBITSTODEVICE", [&] {
             Emf e = Emf48();
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).I32(8).I32(8).I32(0).I32(0).I32(16).I32(16);
             f.U32(76).U32(info).U32(76 + info).U32(cbBits).U32(0).U32(0).U32(16384);
             e.Record(EMR_SETDIBITSTODEVICE, f.Raw(dib.b));
             return e.Finish();
         }, {{8, 8, kRed}, {23, 23, kRed}, {7, 7, kGrey}, {24, 24, kGrey}}},
        {"PLGBLT", [&] {
             Emf e = Emf48();
             Fields f;
             f.I32(0).I32(0).I32(0).I32(0).I32(10).I32(10).I32(30).I32(10).I32(10).I32(30).I32(0).I32(0).I32(16384).I32(16384);
             f.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0).U32(140).U32(info).U32(140 + info);
             f.U32(cbBits).I32(0).I32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
             e.Record(EMR_PLGBLT, f.Raw(dib.b));
             return e.Finish();
         }, {{10, 10, kRed}, {29, 29, kRed}, {9, 9, kGrey}, {31, 31, kGrey}}},
        {"META_STRETCHDIB", [&] {
             Wmf w;
             Fields f;
             f.U32(0x00CC0020).U16(0).I16(16384).I16(16384).I16(0).I16(0).I16(48).I16(48).I16(0).I16(0).Raw(dib.b);
             w.Record(META_STRETCHDIB, f);
             return w.FinishPlaceable(96, 0, 0, 48, 48);
         }, {{0, 0, kRed}, {47, 47, kRed}}},
    };
    px::SetAllocationLimitForTesting(1u << 20);
    for (const Row& row : rows) {
        const Played p = Play(row.file());
        EXPECT_EQ(p.err, 0) << row.name;
        if (!p.rgb) continue;
        for (const Probe& probe : row.probes)
            EXPECT_EQ(p.At(probe.x, probe.y), probe.color) << row.name << " at " << probe.x << ", " << probe.y;
        EXPECT_LT(px::LastMetafilePlayCost().work, 64 * 48 * 48u) << row.name;
    }
    px::SetAllocationLimitForTesting(0);
}

// Curves flatten to the picture's resolution: a segment that cannot reach the picture stands as its end
// point, and a long one that crosses it is halved until its pieces are short (a point every 4 pixels)
// or beyond it. 10,000 segments beyond the picture make a point each, and 2,000 from 30,000 pixels
// away across it far fewer than the 1,024 each they made.
TEST(MetafileWork, CurvesFlattenToThePicture) {
    auto curve = [](int segments, bool across) {
        Emf e = Emf48();
        std::vector<POINT> pts{{across ? -30000 : 20000, 24}};
        for (int i = 0; i < segments; ++i) {
            if (across) {
                const int to = i % 2 ? -30000 : 30000;
                pts.insert(pts.end(), {{to / 3, -3000}, {-to / 3, 3000}, {to, 24}});
            } else {
                pts.insert(pts.end(), {{25000, 30000}, {30000, 10000}, {20000 + i % 7, 20000}});
            }
        }
        e.Record(EMR_POLYBEZIER16, EmfPoints(pts, true));
        return e.Finish();
    };
    const Played beyond = Play(curve(10000, false));
    ASSERT_EQ(beyond.err, 0);
    EXPECT_LT(px::LastMetafilePlayCost().work, 10000 * 2 * px::mf::Player::kPointWork);
    const Played across = Play(curve(2000, true));
    ASSERT_EQ(across.err, 0);
    EXPECT_LT(px::LastMetafilePlayCost().work, 2000 * 100 * px::mf::Player::kPointWork);
    int ink = 0;
    for (UINT y = 0; y < 48; ++y)
        for (UINT x = 0; x < 48; ++x) ink += across.At(x, y) == kBlack;
    EXPECT_GT(ink, 20);
}

// Flood fills and gradient rectangles go a scan line at a time: a flood fill of the whole picture looks
// at each pixel and its neighbours a few times and fills it once, a horizontal gradient works out a
// colour a column and copies rows, a vertical one fills each row with one colour.
TEST(MetafileWork, FloodAndGradientFillsGoAScanLineAtATime) {
    auto gradient = [](uint32_t mode) {
        Fields f;
        f.I32(0).I32(0).I32(0).I32(0).U32(2).U32(1).U32(mode);
        f.I32(0).I32(0).U16(0xFF00).U16(0).U16(0).U16(0).I32(kSide).I32(kSide).U16(0).U16(0).U16(0xFF00).U16(0);
        return f.U32(0).U32(1);
    };
    struct Row {
        const char* name;
        std::function<void(Emf&)> record;
        uint64_t perPixel;
        std::vector<Probe> probes;
    };
    const Row rows[] = {
        {"a flood fill", [](Emf& e) {
             SelectNewBrush(e, 1, kRed);
             e.Dwords(EMR_EXTFLOODFILL, {120, 120, 0x010203, 0});
         }, 4, {{0, 0, kRed}, {239, 239, kRed}}},
        {"a horizontal gradient", [&](Emf& e) { e.Record(EMR_GRADIENTFILL, gradient(0)); }, 2,
         {{0, 100, RGB(255, 0, 0)}, {120, 5, RGB(127, 0, 127)}, {239, 200, RGB(1, 0, 253)}}},
        {"a vertical gradient", [&](Emf& e) { e.Record(EMR_GRADIENTFILL, gradient(1)); }, 2,
         {{100, 0, RGB(255, 0, 0)}, {5, 120, RGB(127, 0, 127)}, {200, 239, RGB(1, 0, 253)}}},
    };
    const Cost none = CostOf(Square().Finish());
    for (const Row& row : rows) {
        Emf e = Square();
        row.record(e);
        const Played p = Play(e.Finish());
        ASSERT_EQ(p.err, 0) << row.name;
        EXPECT_LT(px::LastMetafilePlayCost().work - none.work, row.perPixel * kPixels) << row.name;
        for (const Probe& probe : row.probes)
            EXPECT_EQ(p.At(probe.x, probe.y), probe.color) << row.name << " at " << probe.x << ", " << probe.y;
    }
}

// A pen far wider than the picture along 500 sharp turns: the first polygon of its outline that holds
// the whole picture (the round join at the first turn) ends the outline, the rest adding nothing,
// whether the outline is stroked or made the path.
TEST(MetafileWork, AnOutlineThatCoversThePictureEndsThere) {
    std::vector<POINT> turns;
    for (int i = 0; i < 500; ++i) turns.push_back({i % 2 ? 10 : 40, 10 + i % 7});
    for (const bool widen : {false, true}) {
        SCOPED_TRACE(widen);
        Emf e = Emf48();
        e.Record(EMR_CREATEPEN, EmfPen(1, kBlue, 1000)).Dwords(EMR_SELECTOBJECT, {1});
        SelectNewBrush(e, 2, kBlue);
        if (widen) e.Record(EMR_BEGINPATH, {});
        e.Record(EMR_POLYLINE16, EmfPoints(turns, true));
        if (widen) {
            e.Record(EMR_ENDPATH, {}).Record(EMR_WIDENPATH, {});
            e.Record(EMR_FILLPATH, Fields().I32(0).I32(0).I32(0).I32(0));
        }
        const Played p = Play(e.Finish());
        ASSERT_EQ(p.err, 0);
        EXPECT_EQ(p.At(0, 0), kBlue);
        EXPECT_EQ(p.At(47, 47), kBlue);
        EXPECT_LT(px::LastMetafilePlayCost().work, 50000u);
    }
}
