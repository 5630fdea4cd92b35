// Conversions between RGB and 8-bit buffers, packed DIBs, bitmaps, palettes and device contexts.
#include "pixmill/pxbitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixmill/pxbuffer.h"
#include "pixmill/pxdib.h"

namespace px {

namespace {

// Every header built here sets biSize to this (40 bytes), and DibToRgb uses it as the smallest
// block that can hold a header.
constexpr size_t kHeaderBytes = sizeof(BITMAPINFOHEADER);

// A LOGPALETTE of n entries in a block of its own; NULL when it cannot be allocated.
GlobalBuffer LogPalette(UINT n) {
    // The 4 bytes cover the two WORD fields palVersion and palNumEntries that come before
    // palPalEntry, and each entry is 4 bytes: for n = 256 the block is 4 + 256 * 4 = 1028 bytes.
    GlobalBuffer block(SizeAdd(4, SizeMul(n, sizeof(PALETTEENTRY))));
    if (block) {
        auto* lp = reinterpret_cast<LOGPALETTE*>(block.Get());
        lp->palVersion = 0x300;
        // The WORD cast would cut off larger counts, but every caller here passes at most 256
        // entries.
        lp->palNumEntries = static_cast<WORD>(n);
    }
    return block;
}

// A palette of a DIB's colour table (n RGBQUAD entries), or NULL with err set when memory runs out.
HPALETTE PaletteOfTable(ErrorCode& err, const BYTE* table, UINT n) {
    // An empty table returns NULL and leaves err untouched, so callers that test err go on with no
    // palette.
    if (n == 0) return nullptr;
    GlobalBuffer block = LogPalette(n);
    if (!block) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.Get());
    // RGBQUAD stores blue, green, red, reserved, while PALETTEENTRY stores red, green, blue,
    // flags. Table bytes 10 20 30 0 therefore become red 30, green 20, blue 10, with flags 0.
    for (UINT i = 0; i < n; ++i) {
        const BYTE* q = table + 4 * static_cast<size_t>(i);
        lp->palPalEntry[i] = PALETTEENTRY{q[2], q[1], q[0], 0};
    }
    // If CreatePalette fails, the result is NULL but err is not set, so callers cannot tell this
    // apart from success with no palette.
    return CreatePalette(lp);
}

// Builds an uncompressed BI_RGB header with one plane. The colour count goes into both biClrUsed
// and biClrImportant.
BITMAPINFOHEADER Header(LONG width, LONG height, WORD bits, DWORD sizeImage, DWORD colors) {
    BITMAPINFOHEADER h{};
    h.biSize = kHeaderBytes;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = BI_RGB;
    h.biSizeImage = sizeImage;
    h.biClrUsed = colors;
    h.biClrImportant = colors;
    return h;
}

}  // namespace

// Takes 4 bytes per pixel as the worst case, so a 1000 x 1000 picture counts as 4,000,000 bytes
// against AllocationLimit. The error code from CheckPictureSize is thrown away, and only the
// yes-or-no answer is kept.
bool BitmapFitsLimit(const gdi::DibFormat& f) {
    ErrorCode ignored = ErrorCode::None;
    return SizeMul(static_cast<uint64_t>(f.width), static_cast<uint64_t>(f.height), 4) < AllocationLimit() &&
           CheckPictureSize(ignored, static_cast<uint64_t>(f.width), static_cast<uint64_t>(f.height));
}

// Steps run in order: check the memory DC, create the bitmap, then select it. Each failure returns
// NULL with its own error code.
HBITMAP SelectWorkBitmap(ErrorCode& err, MemoryDc& mem, HDC hdc, int width, int height) {
    if (!mem.IsValid()) {
        err = ErrorCode::DeviceContext;
        return nullptr;
    }
    // The bitmap is created against hdc rather than the memory DC, so it takes hdc's format.
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, width, height);
    if (!bitmap) {
        err = ErrorCode::CreateCompatibleBitmapFailed;
        return nullptr;
    }
    if (!mem.Select(bitmap, true)) {
        err = ErrorCode::SelectObjectFailed;
        return nullptr;
    }
    return bitmap;
}

// Every bit in caps must be present. For example, RC_BITBLT | RC_BITMAP64 fails if either one is
// missing.
bool HasRasterCaps(HDC hdc, int caps) { return (GetDeviceCaps(hdc, RASTERCAPS) & caps) == caps; }

// dib must be the start of a global block, because its length comes from GlobalSize. A NULL dib is
// parsed with length 0. *out is written only when the function returns true.
bool OpenPackedDib(const BYTE* dib, PackedDib* out) {
    const size_t n = dib ? GlobalSize(const_cast<BYTE*>(dib)) : 0;
    PackedDib d;
    d.info = reinterpret_cast<const BITMAPINFO*>(dib);
    // The header and colour table that ParseDib reports must lie within the block. The pixel bits
    // are whatever follows them, up to the end of the block.
    if (!gdi::ParseDib(d.info, n, DIB_RGB_COLORS, &d.format) || d.format.infoBytes > n) return false;
    d.cbInfo = static_cast<size_t>(d.format.infoBytes);
    d.bits = dib + d.cbInfo;
    d.cbBits = n - d.cbInfo;
    const bool compressed = d.format.compression == BI_RLE8 || d.format.compression == BI_RLE4;
    // Uncompressed rows must fit in the rest of the block. RLE data has no fixed size, so it skips
    // this check.
    if (!compressed && d.format.imageBytes > d.cbBits) return false;
    *out = d;
    return true;
}

// ---- RGB and 8-bit buffers to DIBs ----------------------------------------------------------------------

BYTE* CreateDibFromRgb(ErrorCode& err, const BYTE* rgb, UINT width, UINT height) {
    DepthGuard depth;
    if (!RequireNonNull(err, rgb)) return nullptr;
    // Both sizes must fit the LONG fields of the header, so anything above INT32_MAX is a bad
    // argument.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        err = ErrorCode::BadParam;
        return nullptr;
    }
    const uint64_t stride = DibStride(width, 24);
    const uint64_t image = SizeMul(stride, height);
    GlobalBuffer block(SizeAdd(kHeaderBytes, image));
    if (!block) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    // Positive height makes the DIB bottom-up. The padded image size is stored in biSizeImage.
    const BITMAPINFOHEADER h = Header(static_cast<LONG>(width), static_cast<LONG>(height), 24, static_cast<DWORD>(image), 0);
    std::memcpy(block.Get(), &h, sizeof h);
    // On failure, err stays as RgbToDibBits set it and NULL is returned.
    if (!RgbToDibBits(err, rgb, block.Get() + kHeaderBytes, width, height, static_cast<UINT>(stride))) return nullptr;
    return block.Release();
}

BYTE* CreateDibFrom8Bit(ErrorCode& err, const BYTE* pixels, UINT width, UINT height, const RGBQUAD* palette) {
    DepthGuard depth;
    if (!RequireNonNull(err, pixels, palette)) return nullptr;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        err = ErrorCode::BadParam;
        return nullptr;
    }
    const uint64_t stride = DibStride(width, 8);
    // The table is always 256 entries (1024 bytes), whatever the pixels use, so palette must hold
    // 256 RGBQUADs.
    const uint64_t tableBytes = 256 * sizeof(RGBQUAD);
    GlobalBuffer block(SizeAdd(kHeaderBytes + tableBytes, SizeMul(stride, height)));
    if (!block) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    // Image size 0, as the platform allows for uncompressed DIBs.
    const BITMAPINFOHEADER h = Header(static_cast<LONG>(width), static_cast<LONG>(height), 8, 0, 256);
    std::memcpy(block.Get(), &h, sizeof h);
    std::memcpy(block.Get() + kHeaderBytes, palette, tableBytes);
    BYTE* bits = block.Get() + kHeaderBytes + tableBytes;
    // Source rows are packed at width bytes each and listed top row first. They are written
    // bottom-up, so with height 3, row y = 0 lands in stored row 2. The padding at the end of each
    // stored row is not written.
    for (UINT y = 0; y < height; ++y)
        std::memcpy(bits + stride * (height - 1 - y), pixels + static_cast<uint64_t>(y) * width, width);
    return block.Release();
}

// ---- DIBs to RGB ------------------------------------------------------------------------------------------

BYTE* DibBitsToRgb(ErrorCode& err, const BYTE* bits, size_t cbBits, const BITMAPINFOHEADER* header,
                   const RGBQUAD* colorTable, UINT* width, UINT* height) {
    DepthGuard depth;
    // Outputs are cleared before any check, so every failure leaves both at 0.
    if (width) *width = 0;
    if (height) *height = 0;
    if (!RequireNonNull(err, bits, header, width, height)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, header, sizeof h);
    // A negative height marks a top-down DIB. INT32_MIN is rejected because negating it at the
    // next step would overflow.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
        err = ErrorCode::BadBmp;
        return nullptr;
    }
    const UINT w = static_cast<UINT>(h.biWidth);
    // The row count is the height's absolute value: -100 and 100 both give 100 rows.
    const UINT rows = static_cast<UINT>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    const UINT depthBits = h.biBitCount;
    if (depthBits <= 8 && !colorTable) {
        err = ErrorCode::BadParam;
        return nullptr;
    }
    // Only the entries the header declares are read from the caller's table (its colours used, else 2 to
    // the power of the bit count, at most 256); an index past them reads black.
    RGBQUAD table[256] = {};
    if (depthBits <= 8) {
        // A 4-bit header with biClrUsed 0 reads 16 entries, and biClrUsed 300 is capped at 256.
        // Entries past what was read stay zero.
        const uint64_t declared = h.biClrUsed ? h.biClrUsed : (uint64_t{1} << depthBits);
        std::memcpy(table, colorTable, static_cast<size_t>(std::min<uint64_t>(declared, 256)) * sizeof(RGBQUAD));
    }
    // RLE is accepted only when it matches the bit depth: RLE8 with 8 bits, RLE4 with 4 bits. Any
    // other pairing is reported as unsupported.
    const bool rle8 = h.biCompression == BI_RLE8 && depthBits == 8;
    const bool rle4 = h.biCompression == BI_RLE4 && depthBits == 4;
    if (h.biCompression != BI_RGB && !rle8 && !rle4) {
        err = ErrorCode::RleUnsupported;
        return nullptr;
    }
    if (h.biCompression == BI_RGB && depthBits != 1 && depthBits != 4 && depthBits != 8 && depthBits != 16 &&
        depthBits != 24 && depthBits != 32) {
        err = ErrorCode::BadBmp;
        return nullptr;
    }
    // RLE data is only decoded bottom-up, so a negative height with RLE is a bad bitmap.
    if ((rle8 || rle4) && h.biHeight < 0) {
        err = ErrorCode::BadBmp;
        return nullptr;
    }
    if (!CheckPictureSize(err, w, rows)) return nullptr;
    const uint64_t stride = DibStride(w, depthBits);
    // cbBits of SIZE_MAX means the length of the bits is unknown, and the public wrapper passes
    // exactly that, so the check is skipped. Otherwise every padded row must fit in cbBits.
    if (h.biCompression == BI_RGB && cbBits != SIZE_MAX && SizeMul(stride, rows) > cbBits) {
        err = ErrorCode::BadBmp;
        return nullptr;
    }
    // The output is 3 bytes per pixel with no row padding, so a 10 x 2 image takes 60 bytes.
    GlobalBuffer rgb(SizeMul(w, 3, rows));
    if (!rgb) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    if (h.biCompression == BI_RGB) {
        for (UINT r = 0; r < rows; ++r) {
            // For a bottom-up DIB, stored row 0 becomes the last output row. A top-down DIB keeps
            // the rows in order.
            const UINT out = h.biHeight > 0 ? rows - 1 - r : r;
            DibRowToRgb(bits + stride * r, rgb.Get() + static_cast<uint64_t>(out) * w * 3, w, depthBits, table);
        }
    } else {
        // RLE data is the header's image size, within what the bits hold; what it leaves undrawn, up to
        // the end of the data, is entry 0.
        MemoryReader reader(bits, std::min<uint64_t>(h.biSizeImage, cbBits));
        // The decoder writes straight into the RGB buffer, using the local table that holds only
        // the declared entries.
        const RleTarget target{rgb.Get(), w, rows, table};
        const RleOptions options{false, true, false};
        err = DecodeRle(reader, rle4, target, options);
        if (err != ErrorCode::None) return nullptr;
    }
    *width = w;
    *height = rows;
    // The sizes are written only here, after decoding has succeeded.
    return rgb.Release();
}

BYTE* DibToRgb(ErrorCode& err, const BYTE* dib, UINT* width, UINT* height) {
    DepthGuard depth;
    if (width) *width = 0;
    if (height) *height = 0;
    if (!RequireNonNull(err, dib, width, height)) return nullptr;
    // Everything read lies within the block: its header, its colour table and its rows.
    const size_t n = GlobalSize(const_cast<BYTE*>(dib));
    BITMAPINFOHEADER h;
    if (n < kHeaderBytes) {
        err = ErrorCode::BadBmp;
        return nullptr;
    }
    std::memcpy(&h, dib, sizeof h);
    // biSize may exceed 40 for larger header versions. The table then starts after the whole
    // header, as long as the header lies within the block.
    if (h.biSize < kHeaderBytes || h.biSize > n) {
        err = ErrorCode::BadBmp;
        return nullptr;
    }
    // The table follows the header; a DIB of more than 8 bits may carry an optional one, which is skipped.
    const uint64_t entries = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (uint64_t{1} << h.biBitCount)) : h.biClrUsed;
    const uint64_t offset = SizeAdd(h.biSize, SizeMul(entries, sizeof(RGBQUAD)));
    if (offset > n) {
        err = ErrorCode::BadBmp;
        return nullptr;
    }
    RGBQUAD table[256] = {};
    // At most 256 entries are copied, but the offset uses the full count. At 8 bits with biClrUsed
    // 300, 256 entries are read and the bits start after all 300.
    if (h.biBitCount <= 8)
        std::memcpy(table, dib + h.biSize, static_cast<size_t>(std::min<uint64_t>(entries, 256)) * sizeof(RGBQUAD));
    // Passing the rest of the block as cbBits makes DibBitsToRgb check that the rows fit within
    // it.
    return DibBitsToRgb(err, dib + offset, n - static_cast<size_t>(offset), &h, table, width, height);
}

// ---- bitmaps --------------------------------------------------------------------------------------------

HBITMAP CreateDibSectionFromRgb(ErrorCode& err, const BYTE* rgb, UINT width, UINT height, HPALETTE palette, HDC hdc) {
    DepthGuard depth;
    if (!RequireNonNull(err, rgb)) return nullptr;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        err = ErrorCode::BadParam;
        return nullptr;
    }
    ScreenIfNull dc(hdc);
    PaletteSelection selection(dc.Get(), palette);
    const uint64_t stride = DibStride(width, 24);
    const uint64_t image = SizeMul(stride, height);
    BITMAPINFO bmi{};
    bmi.bmiHeader = Header(static_cast<LONG>(width), static_cast<LONG>(height), 24,
                           image <= UINT32_MAX ? static_cast<DWORD>(image) : 0, 0);
    bmi.bmiHeader.biClrImportant = 0;
    void* bits = nullptr;
    // CreateDIBSection is only attempted when the image size is below AllocationLimit. Otherwise
    // this is reported the same way as a failed creation.
    HBITMAP section = image < AllocationLimit() ? CreateDIBSection(dc.Get(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0)
                                                : nullptr;
    if (!section) {
        err = ErrorCode::CreateDIBSectionFailed;
        return nullptr;
    }
    // If the rows cannot be written, the section is deleted before returning, so the caller never
    // receives a half-filled bitmap.
    if (!RgbToDibBits(err, rgb, static_cast<BYTE*>(bits), width, height, static_cast<UINT>(stride))) {
        DeleteObject(section);
        return nullptr;
    }
    return section;
}

HBITMAP CreateDdbFromDib(ErrorCode& err, const BYTE* dib, HPALETTE palette, HDC hdc) {
    DepthGuard depth;
    if (!RequireNonNull(err, dib)) return nullptr;
    ScreenIfNull dc(hdc);
    // The device must support RC_DI_BITMAP before any parsing is done.
    if (!HasRasterCaps(dc.Get(), RC_DI_BITMAP)) {
        err = ErrorCode::DeviceUnsupported;
        return nullptr;
    }
    PackedDib d;
    // An invalid DIB does not return here. It skips the limit check and the palette step, and ends
    // at the failure below with CreateDIBitmapFailed.
    const bool valid = OpenPackedDib(dib, &d);
    if (valid && !BitmapFitsLimit(d.format)) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    // Without a palette, a palette device gets one of the DIB's own colour table.
    OwnedObject<HPALETTE> built;
    // A palette is built only when: none was given, the DIB is valid, it has 8 bits or fewer, its
    // table has at most 256 entries, and the device is palette-based.
    if (!palette && valid && d.format.bits <= 8 && d.format.tableEntries <= 256 && HasRasterCaps(dc.Get(), RC_PALETTE)) {
        built.Reset(PaletteOfTable(err, static_cast<const BYTE*>(d.format.table), d.format.tableEntries));
        // Only running out of memory sets err here. A failed CreatePalette leaves built empty, and
        // the bitmap is made with no palette.
        if (err != ErrorCode::None) return nullptr;
    }
    PaletteSelection selection(dc.Get(), palette ? palette : built.Get());
    HBITMAP bitmap = nullptr;
    // A thread-wide flag chooses between a DIB section filled from the bits and a bitmap created
    // by CreateDIBitmapChecked.
    if (valid && GetThreadState().m_bUseDibSection) {
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc.Get(), d.info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Uncompressed rows are stride x |height| bytes: the header's image size may be 0.
        if (bitmap) std::memcpy(bits, d.bits, static_cast<size_t>(d.format.imageBytes));
    } else if (valid) {
        // The info and bits lengths from OpenPackedDib are passed along with their pointers.
        bitmap = gdi::CreateDIBitmapChecked(dc.Get(), d.info, d.cbInfo, d.bits, d.cbBits, DIB_RGB_COLORS);
    }
    if (!bitmap) err = ErrorCode::CreateDIBitmapFailed;
    return bitmap;
}

HBITMAP CreateDdbFromRgb(ErrorCode& err, const BYTE* rgb, UINT width, UINT height, HPALETTE palette, HDC hdc) {
    DepthGuard depth;
    if (!RequireNonNull(err, rgb)) return nullptr;
    // With the thread flag set, the work is handed to CreateDibSectionFromRgb. Otherwise a packed
    // DIB is built first and then turned into a bitmap.
    if (GetThreadState().m_bUseDibSection) return CreateDibSectionFromRgb(err, rgb, width, height, palette, hdc);
    GlobalBuffer dib = GlobalBuffer::Adopt(CreateDibFromRgb(err, rgb, width, height));
    if (!dib) return nullptr;
    return CreateDdbFromDib(err, dib.Get(), palette, hdc);
}

BYTE* CreateDibFromDdb(ErrorCode& err, HBITMAP bitmap, HPALETTE palette) {
    DepthGuard depth;
    BITMAP bm;
    // GetObject must fill a whole BITMAP structure, or the handle is treated as a bad argument.
    if (!bitmap || GetObject(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) {
        err = ErrorCode::BadParam;
        return nullptr;
    }
    if (!palette) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // Bit depth is planes times bits per pixel. 1 plane at 8 bits gives 256 table entries, while
    // 24 bits gives 0 because 2^24 exceeds 256. The bits < 32 test keeps the shift defined.
    const WORD bits = static_cast<WORD>(bm.bmPlanes * bm.bmBitsPixel);
    const uint64_t entries = bits < 32 && (uint64_t{1} << bits) <= 256 ? (uint64_t{1} << bits) : 0;
    const uint64_t infoBytes = kHeaderBytes + entries * sizeof(RGBQUAD);
    ScreenIfNull dc(nullptr);
    PaletteSelection selection(dc.Get(), palette);
    GlobalBuffer block(infoBytes);
    if (!block) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    auto* bmi = reinterpret_cast<BITMAPINFO*>(block.Get());
    bmi->bmiHeader = Header(bm.bmWidth, bm.bmHeight, bits, 0, 0);
    // This first GetDIBits call passes no bits pointer, so it only fills the header (and table),
    // telling how large the image is.
    if (GetDIBits(dc.Get(), bitmap, 0, static_cast<UINT>(bm.bmHeight), nullptr, bmi, DIB_RGB_COLORS) == 0) {
        err = ErrorCode::GetDIBitsFailed;
        return nullptr;
    }
    uint64_t image = bmi->bmiHeader.biSizeImage;
    if (image == 0)
        image = SizeMul(((SizeMul(static_cast<uint64_t>(bm.bmWidth), bits) + 31) & ~uint64_t{31}) / 8,
                        static_cast<uint64_t>(bm.bmHeight));
    const uint64_t total = SizeAdd(infoBytes, image);
    if (total >= AllocationLimit()) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    // GlobalReAlloc may move the block, and the header already written is kept.
    BYTE* grown = static_cast<BYTE*>(GlobalReAlloc(block.Get(), static_cast<SIZE_T>(total), GMEM_MOVEABLE));
    if (!grown) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    // Once the reallocation succeeds, the old pointer no longer owns memory. Ownership is dropped
    // before the grown block is adopted, so it is not freed twice.
    block.Release();
    block = GlobalBuffer::Adopt(grown);
    // bmi is reloaded because the block may have moved.
    bmi = reinterpret_cast<BITMAPINFO*>(block.Get());
    // The second call writes the pixel rows right after the header and table.
    if (GetDIBits(dc.Get(), bitmap, 0, static_cast<UINT>(bm.bmHeight), block.Get() + infoBytes, bmi, DIB_RGB_COLORS) == 0) {
        err = ErrorCode::GetDIBitsFailed;
        return nullptr;
    }
    return block.Release();
}

BYTE* DdbToRgb(ErrorCode& err, HBITMAP bitmap, UINT* width, UINT* height, HDC hdc, HPALETTE palette) {
    DepthGuard depth;
    if (width) *width = 0;
    if (height) *height = 0;
    // The device must support RC_DI_BITMAP before any palette or DIB work is done.
    if (!HasRasterCaps(hdc, RC_DI_BITMAP)) {
        err = ErrorCode::DeviceUnsupported;
        return nullptr;
    }
    // A palette device without a palette given: the system palette's first 255 entries.
    OwnedObject<HPALETTE> built;
    if (!palette && HasRasterCaps(hdc, RC_PALETTE)) {
        PALETTEENTRY entries[256];
        // The array holds 256 entries but only 255 are requested, starting at index 0. n is how
        // many were actually returned.
        const UINT n = GetSystemPaletteEntries(hdc, 0, 255, entries);
        if (n) {
            GlobalBuffer block = LogPalette(n);
            if (!block) {
                err = ErrorCode::OutOfMemory;
                return nullptr;
            }
            auto* lp = reinterpret_cast<LOGPALETTE*>(block.Get());
            std::copy(entries, entries + n, lp->palPalEntry);
            // If CreatePalette fails, built stays empty. CreateDibFromDdb then falls back to the
            // stock default palette.
            built.Reset(CreatePalette(lp));
        }
    }
    GlobalBuffer dib = GlobalBuffer::Adopt(CreateDibFromDdb(err, bitmap, palette ? palette : built.Get()));
    if (!dib) return nullptr;
    // The packed DIB came from GlobalReAlloc, so DibToRgb can size it with GlobalSize.
    return DibToRgb(err, dib.Get(), width, height);
}

BYTE* CaptureDcToRgb(ErrorCode& err, HDC hdc, int x, int y, UINT width, UINT height) {
    DepthGuard depth;
    if (!hdc || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        err = ErrorCode::BadParam;
        return nullptr;
    }
    // Both block transfer and large bitmaps are required.
    if (!HasRasterCaps(hdc, RC_BITBLT | RC_BITMAP64)) {
        err = ErrorCode::DeviceUnsupported;
        return nullptr;
    }
    MemoryDc mem(hdc);
    HBITMAP bitmap = SelectWorkBitmap(err, mem, hdc, static_cast<int>(width), static_cast<int>(height));
    if (!bitmap) return nullptr;
    // The source rectangle at (x, y) of hdc is copied to the origin of the work bitmap.
    const BOOL copied = BitBlt(mem.Get(), 0, 0, static_cast<int>(width), static_cast<int>(height), hdc, x, y, SRCCOPY);
    // The bitmap is deselected before the copy is checked, and before DdbToRgb passes it to
    // GetDIBits, which needs it not to be selected into a DC.
    mem.Deselect();
    if (!copied) {
        err = ErrorCode::BitBltFailed;
        return nullptr;
    }
    UINT w = 0, h = 0;
    // The sizes returned in w and h match the requested width and height, so they are dropped. The
    // caller gets only the pixels.
    return DdbToRgb(err, bitmap, &w, &h, hdc, nullptr);
}

HPALETTE CreatePaletteFromRgbQuads(ErrorCode& err, const RGBQUAD* palette, UINT n) {
    DepthGuard depth;
    // A palette has at least one entry: 0 entries, like a NULL table, is a bad argument.
    if (n > 256 || n == 0 || !palette) {
        err = ErrorCode::BadParam;
        return nullptr;
    }
    return PaletteOfTable(err, reinterpret_cast<const BYTE*>(palette), n);
}

HBITMAP LoadBitmapResource(ErrorCode& err, HINSTANCE instance, const char* name, HPALETTE palette) {
    DepthGuard depth;
    // A NULL name is reported as a missing resource.
    HRSRC found = name ? FindResource(instance, name, RT_BITMAP) : nullptr;
    if (!found) {
        err = ErrorCode::ResourceNotFound;
        return nullptr;
    }
    const size_t n = SizeofResource(instance, found);
    HGLOBAL loaded = LoadResource(instance, found);
    const auto* bmi = static_cast<const BITMAPINFO*>(LockResource(loaded));
    // A resource's bits follow the header and, for 8 bits or fewer, 2^bits table entries whatever
    // biClrUsed says: the header is read with biClrUsed 0 so that its table is those entries.
    gdi::DibFormat f;
    // The resource must hold at least a full header and must pass ParseDib within its own size.
    if (!bmi || n < kHeaderBytes || !gdi::ParseDib(bmi, n, DIB_RGB_COLORS, &f)) {
        err = ErrorCode::CreateDIBitmapFailed;
        return nullptr;
    }
    // The resource is copied so that biClrUsed can be cleared without writing into the loaded
    // resource data.
    std::vector<BYTE> info(reinterpret_cast<const BYTE*>(bmi), reinterpret_cast<const BYTE*>(bmi) + n);
    reinterpret_cast<BITMAPINFO*>(info.data())->bmiHeader.biClrUsed = 0;
    // An 8-bit resource with a 40-byte header has its bits at 40 + 256 * 4 = 1064. Deeper
    // resources use the info size from ParseDib.
    const uint64_t offset = f.bits <= 8 ? uint64_t{bmi->bmiHeader.biSize} + (uint64_t{1} << f.bits) * sizeof(RGBQUAD)
                                        : f.infoBytes;
    if (offset > n) {
        err = ErrorCode::CreateDIBitmapFailed;
        return nullptr;
    }
    if (!BitmapFitsLimit(f)) {
        err = ErrorCode::OutOfMemory;
        return nullptr;
    }
    OwnedObject<HPALETTE> built;
    if (f.bits <= 8) {
        // The palette always takes 2^bits entries from the copy, which the offset check has shown
        // lie within the resource.
        built.Reset(PaletteOfTable(err, info.data() + bmi->bmiHeader.biSize, 1u << f.bits));
        if (err != ErrorCode::None) return nullptr;
    }
    ScreenIfNull dc(nullptr);
    PaletteSelection selection(dc.Get(), palette ? palette : built.Get());
    HBITMAP bitmap = gdi::CreateDIBitmapChecked(dc.Get(), reinterpret_cast<const BITMAPINFO*>(info.data()),
                                                static_cast<size_t>(offset), info.data() + offset,
                                                n - static_cast<size_t>(offset), DIB_RGB_COLORS);
    if (!bitmap) err = ErrorCode::CreateDIBitmapFailed;
    // The resource is released only after the bitmap has been created from the copy.
    FreeResource(loaded);
    return bitmap;
}

}  // namespace px

// ---- public functions ----------------------------------------------------------------------------------------

HBITMAP CreateDdbFromRgb(const BYTE* rgb, UINT width, UINT height, HPALETTE palette, HDC hdc) {
    // Each public function runs its px counterpart through RunWorker with an ErrorCode.
    return px::RunWorker([&](ErrorCode& err) { return px::CreateDdbFromRgb(err, rgb, width, height, palette, hdc); });
}

HBITMAP CreateDdbFromDib(const BYTE* dib, HPALETTE palette, HDC hdc) {
    return px::RunWorker([&](ErrorCode& err) { return px::CreateDdbFromDib(err, dib, palette, hdc); });
}

BYTE* CreateDibFromRgb(const BYTE* rgb, UINT width, UINT height) {
    return px::RunWorker([&](ErrorCode& err) { return px::CreateDibFromRgb(err, rgb, width, height); });
}

BYTE* CreateDibFrom8Bit(const BYTE* pixels, UINT width, UINT height, const RGBQUAD* palette) {
    return px::RunWorker([&](ErrorCode& err) { return px::CreateDibFrom8Bit(err, pixels, width, height, palette); });
}

BYTE* CreateDibFromDdb(HBITMAP bitmap, HPALETTE palette) {
    return px::RunWorker([&](ErrorCode& err) { return px::CreateDibFromDdb(err, bitmap, palette); });
}

BYTE* DibToRgb(const BYTE* dib, UINT* width, UINT* height) {
    return px::RunWorker([&](ErrorCode& err) { return px::DibToRgb(err, dib, width, height); });
}

BYTE* DibBitsToRgb(const BYTE* bits, const BITMAPINFOHEADER* header, const RGBQUAD* colorTable, UINT* width,
                   UINT* height) {
    // Passing SIZE_MAX as the length skips the row-size check, and RLE input is then bounded only
    // by the header's biSizeImage.
    return px::RunWorker(
        [&](ErrorCode& err) { return px::DibBitsToRgb(err, bits, SIZE_MAX, header, colorTable, width, height); });
}

BYTE* DdbToRgb(HBITMAP bitmap, UINT* width, UINT* height, HDC hdc, HPALETTE palette) {
    return px::RunWorker([&](ErrorCode& err) { return px::DdbToRgb(err, bitmap, width, height, hdc, palette); });
}

BYTE* CaptureDcToRgb(HDC hdc, int x, int y, UINT width, UINT height) {
    return px::RunWorker([&](ErrorCode& err) { return px::CaptureDcToRgb(err, hdc, x, y, width, height); });
}

HPALETTE CreatePaletteFromRgbQuads(const RGBQUAD* palette, UINT n) {
    return px::RunWorker([&](ErrorCode& err) { return px::CreatePaletteFromRgbQuads(err, palette, n); });
}

HBITMAP LoadBitmapResource(HINSTANCE instance, const char* name, HPALETTE palette) {
    return px::RunWorker([&](ErrorCode& err) { return px::LoadBitmapResource(err, instance, name, palette); });
}
