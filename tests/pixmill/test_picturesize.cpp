// Pictures of any size a header claims: every reader refuses a picture of more than 100 million pixels
// from its header, before it allocates or decodes anything (so it reports no progress), with
// ErrorCode::OutOfMemory; a picture at the cap is read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pixmill/pxbitmap.h"
#include "pixmill/pxbytes.h"
#include "pixmill/pxcore.h"
#include "pxtest.h"

namespace {

using pxtest::Bytes;

// Progress reports seen; the first one stops the read, so that a reader which starts on a huge
// picture before the cap existed gives up at once (with ErrorCode::Aborted).
thread_local UINT t_reports = 0;
BOOL CountAndStop(UINT, UINT) {
    ++t_reports;
    return FALSE;
}

// The headers of an uncompressed BMP of w x h (negative: top-down), with two palette entries when it has
// a palette, and the first bytes of its pixels.
Bytes BmpHeaders(int32_t w, int32_t h, WORD bits) {
    const uint32_t nEntries = bits <= 8 ? 2 : 0;
    Bytes b(14 + 40 + 4 * nEntries + 16, 0);
    b[0] = 'B';
    b[1] = 'M';
    px::PutLe32(&b[10], static_cast<uint32_t>(14 + 40 + 4 * nEntries));
    px::PutLe32(&b[14], 40);
    px::PutLe32(&b[18], static_cast<uint32_t>(w));
    px::PutLe32(&b[22], static_cast<uint32_t>(h));
    px::PutLe16(&b[26], 1);
    px::PutLe16(&b[28], bits);
    px::PutLe32(&b[46], nEntries);
    return b;
}

// The header of a TGA of w x h: 24-bit true colour, or 8-bit colour-mapped with a map of one entry.
Bytes TgaHeader(WORD w, WORD h, bool bMapped) {
    Bytes b(bMapped ? 21 : 18, 0);  // the map's one entry after the header
    b[1] = bMapped ? 1 : 0;
    b[2] = bMapped ? 1 : 2;
    px::PutLe16(&b[5], bMapped ? 1 : 0);
    b[7] = bMapped ? 24 : 0;
    px::PutLe16(&b[12], w);
    px::PutLe16(&b[14], h);
    b[16] = bMapped ? 8 : 24;
    return b;
}

BYTE* PngRgba(SourceHandle s, UINT* w, UINT* h) { return ReadPngToRgba(s, w, h, 0xFF); }

class PictureSize : public ::testing::Test {
protected:
    void SetUp() override {
        t_reports = 0;
        SetProgressCallback(CountAndStop);
    }
    void TearDown() override { SetProgressCallback(nullptr); }
};

TEST_F(PictureSize, TheCapIsOnWidthTimesHeight) {
    struct Case {
        uint64_t w, h;
        bool bAllowed;
    } cases[] = {
        {10000, 10000, true}, {10000, 10001, false}, {100000000, 1, true}, {1, 100000001, false},
        {16384, 16384, false}, {0, UINT64_MAX, true}, {UINT64_MAX, UINT64_MAX, false}, {1u << 31, 1u << 31, false},
    };
    for (const Case& c : cases) {
        ErrorCode err = ErrorCode::None;
        EXPECT_EQ(px::CheckPictureSize(err, c.w, c.h), c.bAllowed) << c.w << " x " << c.h;
        EXPECT_EQ(err, c.bAllowed ? ErrorCode::None : ErrorCode::OutOfMemory) << c.w << " x " << c.h;
    }
}

TEST_F(PictureSize, EveryReaderRefusesALargerPictureBeforeAnyWork) {
    const Bytes rle = pxtest::RegressionInput("bmp/rle8-end-code-only.bmp");
    const Bytes pcx = pxtest::RegressionInput("pcx/claims-16384.pcx");
    const Bytes png = pxtest::RegressionInput("png/zlib-bomb-16384.png");
    const Bytes jpeg = pxtest::RegressionInput("jpeg/claims-16384.jpg");
    const Bytes tiff = pxtest::RegressionInput("tiff/deflate-16384.tif");
    struct Case {
        const char* name;
        Bytes file;
        pxtest::RgbReader rgb;               // the reader, or
        pxtest::PaletteReader palette = {};  // one into 8 bits
    } cases[] = {
        {"BMP of 24 bits, 10000 x 10001", BmpHeaders(10000, 10001, 24), ReadBmpToRgb},
        {"top-down BMP of 8 bits, 10001 x 10000, into 8 bits", BmpHeaders(10001, -10000, 8), nullptr, ReadBmpTo8Bit},
        {"RLE8 BMP of its end code only, 16384 x 16384", rle, ReadBmpToRgb},
        {"PCX header, 16384 x 16384, and one byte of data", [&] { Bytes b = pcx; b.push_back(0xC1); return b; }(),
         ReadPcxToRgb},
        {"PCX header, 16384 x 16384, into 8 bits", pcx, nullptr, ReadPcxTo8Bit},
        {"TGA, 16384 x 16384", TgaHeader(16384, 16384, false), ReadTgaToRgb},
        {"colour-mapped TGA, 10240 x 10240, into 8 bits", TgaHeader(10240, 10240, true), nullptr, ReadTgaTo8Bit},
        {"PNG of 33 KB inflating to 16384 x 16384", png, ReadPngToRgb},
        {"the same PNG into RGBA", png, PngRgba},
        {"JPEG frame of 16384 x 16384", jpeg, ReadJpegToRgb},
        {"the same JPEG into grey", jpeg, ReadJpegToGray},
        {"TIFF of 16384 x 16384 in one Deflate strip", tiff, ReadTiffToRgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        t_reports = 0;
        const pxtest::Decoded d = c.rgb ? pxtest::Decode(c.rgb, c.file) : pxtest::Decode(c.palette, c.file);
        EXPECT_EQ(d.err, 1);
        EXPECT_FALSE(d.buffer);
        EXPECT_EQ(d.w + d.h, 0u);
        EXPECT_EQ(t_reports, 0u);
    }
    // At the cap the reader starts on the rows (its first report stops it).
    const pxtest::Decoded atCap = pxtest::Decode(ReadBmpToRgb, BmpHeaders(10000, 10000, 24));
    EXPECT_EQ(atCap.err, 14);
    EXPECT_EQ(t_reports, 1u);
}

TEST_F(PictureSize, DibsAndTheirBitmapsToo) {
    // An RLE8 DIB of 16384 x 16384 holding its end code only: nothing in its block bounds its pixels.
    Bytes dib(40 + 8 + 2, 0);
    const BITMAPINFOHEADER h{40, 16384, 16384, 1, 8, BI_RLE8, 2, 0, 0, 2, 0};
    std::memcpy(dib.data(), &h, sizeof h);
    dib[40 + 8 + 1] = 1;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, dib.size());
    ASSERT_NE(block, nullptr);
    std::memcpy(block, dib.data(), dib.size());
    UINT w = 7, hh = 7;
    EXPECT_EQ(DibToRgb(static_cast<const BYTE*>(block), &w, &hh), nullptr);
    EXPECT_EQ(GetLastErrorCode(), 1);
    EXPECT_EQ(w + hh, 0u);
    EXPECT_EQ(DibBitsToRgb(static_cast<const BYTE*>(block) + 48, &h, reinterpret_cast<const RGBQUAD*>(&dib[40]),
                           &w, &hh),
              nullptr);
    EXPECT_EQ(GetLastErrorCode(), 1);
    EXPECT_EQ(CreateDdbFromDib(static_cast<const BYTE*>(block), nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastErrorCode(), 1);
    GlobalFree(block);
}

}  // namespace
