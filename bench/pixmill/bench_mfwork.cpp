// Metafiles whose few bytes ask for much work: each plays from memory, or is refused, and its time is
// what a window waits for it. The files:
//   widen     936 bytes: a 100-point polyline in a path, a pen 10 wide, 40 WIDENPATH, FILLPATH (100 x 100)
//   glyphs    8,000 glyph indices cycling over 500 at a height of -2000, the font's advances, drawn at
//             the picture or far outside it, or all at one place (advances of 0) (100 x 100)
//   rle       10 STRETCHDIBITS of an RLE8 DIB that claims 16384 x 16384 and holds its end code (100 x 100)
//   flood     60 EXTFLOODFILLs of the whole picture (4096 x 4096)
//   gradient  400 GRADIENTFILL rectangles over the whole picture in one record (4096 x 4096)
//   clip      1,000 INTERSECTCLIPRECTs and 1,000 OFFSETCLIPRGNs of the whole picture (4096 x 4096)
//   bezier    100,000 POLYBEZIER16 segments, each across the picture from far outside it (100 x 100)
//   frame     152 bytes of an empty frame of 16384 x 16384 pixels
// The counter "code" is the read's error code (0: it played).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pixmill/pixmill.h"
#include "pixmill/pxmetafile.h"
#include "tests/pixmill/mfbuild.h"

namespace {

using namespace mfbuild;

constexpr uint32_t kEtoGlyphIndex = 0x10;

// An EMF of size x size pixels: a reference device of 100 pixels a millimetre makes the frame's
// hundredths of a millimetre its pixels, and logical units pixels.
Emf Square(int size) { return Emf(size, size, 8, 100, 100, 1, 1); }

Bytes Widen() {
    Emf e = Square(100);
    e.Record(EMR_CREATEPEN, EmfPen(1, RGB(0, 0, 255), 10)).Dwords(EMR_SELECTOBJECT, {1});
    std::vector<POINT> zigzag;
    for (int i = 0; i < 100; ++i) zigzag.push_back({i, i % 2 ? 90 : 10});
    e.Record(EMR_BEGINPATH, {}).Record(EMR_POLYLINE16, EmfPoints(zigzag, true)).Record(EMR_ENDPATH, {});
    for (int i = 0; i < 40; ++i) e.Record(EMR_WIDENPATH, {});
    e.Record(EMR_FILLPATH, Fields().I32(0).I32(0).I32(0).I32(0));
    return e.Finish();
}

// 8,000 glyph indices 3 ... 502 over and over, from (x, 0), with the font's advances or advances of 0.
Bytes Glyphs(int x, bool bStacked) {
    constexpr uint32_t n = 8000;
    Emf e = Square(100);
    e.Record(EMR_EXTCREATEFONTINDIRECTW, EmfFont(1, -2000, "DejaVu Sans")).Dwords(EMR_SELECTOBJECT, {1});
    const uint32_t offDx = bStacked ? 76 + 2 * n : 0;
    Fields f;
    f.I32(0).I32(0).I32(0).I32(0).U32(1).F32(1).F32(1);
    f.I32(x).I32(0).U32(n).U32(76).U32(kEtoGlyphIndex).I32(0).I32(0).I32(0).I32(0).U32(offDx);
    for (uint32_t i = 0; i < n; ++i) f.U16(3 + i % 500);
    if (bStacked)
        for (uint32_t i = 0; i < n; ++i) f.I32(0);
    e.Record(EMR_EXTTEXTOUTW, f);
    return e.Finish();
}

Bytes Rle() {
    Emf e = Square(100);
    for (int i = 0; i < 10; ++i) {
        // A 40-byte header of 16384 x 16384 at 8 bits, RLE8, one colour; then the end-of-bitmap code.
        Fields dib;
        dib.U32(40).I32(16384).I32(16384).U16(1).U16(8).U32(1).U32(2).I32(0).I32(0).U32(1).U32(0);
        dib.U32(0x00FF0000);
        dib.U16(0x0100);
        Fields f;
        f.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(16384).I32(16384);
        f.U32(80).U32(44).U32(124).U32(2).U32(0).U32(0x00CC0020).I32(100).I32(100);
        e.Record(EMR_STRETCHDIBITS, f.Raw(dib.b));
    }
    return e.Finish();
}

Bytes Flood() {
    Emf e = Square(4096);
    for (int i = 0; i < 60; ++i) e.Dwords(EMR_EXTFLOODFILL, {2048, 2048, 0x010203, 0});
    return e.Finish();
}

Bytes Gradient() {
    Emf e = Square(4096);
    Fields f;
    f.I32(0).I32(0).I32(0).I32(0).U32(2).U32(400).U32(0);
    f.I32(0).I32(0).U16(0xFF00).U16(0).U16(0).U16(0);
    f.I32(4096).I32(4096).U16(0).U16(0).U16(0xFF00).U16(0);
    for (int i = 0; i < 400; ++i) f.U32(0).U32(1);
    e.Record(EMR_GRADIENTFILL, f);
    return e.Finish();
}

Bytes Clip() {
    Emf e = Square(4096);
    for (int i = 0; i < 1000; ++i) e.Dwords(EMR_INTERSECTCLIPRECT, {0, 0, 4096, 4096}).Dwords(EMR_OFFSETCLIPRGN, {0, 0});
    return e.Finish();
}

Bytes Bezier() {
    Emf e = Square(100);
    std::vector<POINT> pts{{-30000, 50}};
    for (int i = 0; i < 100000; ++i) {
        const int to = i % 2 ? -30000 : 30000;
        pts.push_back({-to / 3, -30000});
        pts.push_back({to / 3, 30000});
        pts.push_back({to, 50});
    }
    e.Record(EMR_POLYBEZIER16, EmfPoints(pts, true));
    return e.Finish();
}

Bytes Frame() {
    Emf e(16384, 16384, 1, 100, 100, 1, 1);
    e.Dwords(EMR_SETBKMODE, {1}).Dwords(EMR_SETTEXTCOLOR, {0}).Dwords(EMR_SETBKCOLOR, {0}).Record(EMR_SAVEDC, {});
    return e.Finish();
}

Bytes GlyphsAtThePicture() { return Glyphs(0, false); }
Bytes GlyphsFarOutside() { return Glyphs(-20000000, false); }
Bytes GlyphsStacked() { return Glyphs(0, true); }

void BM_MetafileWork(benchmark::State& state, Bytes (*make)()) {
    const Bytes file = make();
    int err = 0;
    for (auto _ : state) {
        ErrorCode code = ErrorCode::None;
        UINT w = 0, h = 0;
        BYTE* rgb = px::ReadMetafileFromMemory(code, file.data(), file.size(), &w, &h, 100, 100, 0x808080);
        GlobalFree(rgb);
        err = static_cast<int>(code);
    }
    state.counters["bytes"] = static_cast<double>(file.size());
    state.counters["code"] = err;
}
#define QS_MF_WORK(name, make) \
    BENCHMARK_CAPTURE(BM_MetafileWork, name, make)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)
QS_MF_WORK(widen, Widen);
QS_MF_WORK(glyphsAtThePicture, GlyphsAtThePicture);
QS_MF_WORK(glyphsFarOutside, GlyphsFarOutside);
QS_MF_WORK(glyphsStacked, GlyphsStacked);
QS_MF_WORK(rle, Rle);
QS_MF_WORK(flood, Flood);
QS_MF_WORK(gradient, Gradient);
QS_MF_WORK(clip, Clip);
QS_MF_WORK(bezier, Bezier);
QS_MF_WORK(frame, Frame);

}  // namespace
