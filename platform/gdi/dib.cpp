// Device-independent bitmaps (rules in dib.h).
#include "platform/gdi/dib.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include "platform/kernel/globalmem.h"

#include "platform/gdi/dcimpl.h"

namespace gdi {

namespace {

// The largest picture a surface takes (surface.cpp).
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Bytes per stored row: the row's bits rounded up to a whole number of 32-bit words. For example,
// width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes, and width 10 at 1 bit gives 4 bytes.
constexpr uint64_t Stride(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// Reads bytes stored as blue, green, red into 0x00RRGGBB and ignores a fourth byte. It serves
// RGBQUAD table entries and 24- and 32-bit pixels alike.
inline uint32_t QuadPixel(const BYTE* q) { return (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0]; }

// Widens a 5-bit channel to 8 bits by copying its top 3 bits into the low 3. So 31 becomes 248 | 7
// = 255, 0 stays 0, and 16 becomes 128 | 4 = 132.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// One colour channel of a bit-field DIB.
struct Channel {
    // The channel's bits within a stored pixel. A zero mask makes Expand and Pack both yield 0.
    uint32_t mask = 0;
    // The position of the mask's lowest set bit.
    int shift = 0;
    uint32_t max = 0;  // mask >> shift

    // The guard keeps shift and max at 0 for an empty mask. countr_zero(0) is 32, and shifting a
    // 32-bit value by 32 is undefined.
    explicit Channel(uint32_t m) : mask(m) {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    // Scales the field to 0..255, rounding to nearest. With mask 0x7C00 (shift 10, max 31), a
    // field of 16 gives (16 * 255 + 15) / 31 = 132. The 64-bit product keeps wide masks from
    // overflowing.
    uint32_t Expand(uint32_t px) const {
        if (!max) return 0;
        const uint64_t v = (px & mask) >> shift;
        return static_cast<uint32_t>((v * 255 + max / 2) / max);
    }
    // Inverse of Expand: scales 0..255 to 0..max, rounding to nearest, then moves the result into
    // place. With max 31, 132 gives (132 * 31 + 127) / 255 = 16, so 16 survives a round trip.
    uint32_t Pack(uint32_t v8) const {
        if (!max) return 0;
        const uint64_t v = (uint64_t{v8} * max + 127) / 255;
        return static_cast<uint32_t>(v << shift) & mask;
    }
};

// Builds a little-endian word byte by byte, so it works at any alignment.
inline uint32_t LoadLe32(const BYTE* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// One stored row into surface pixels.
void DecodeRow(const DibFormat& f, const uint32_t colors[256], const Channel ch[3], const BYTE* src, uint32_t* dst) {
    // dst takes width pixels. src must hold the row's stored bytes.
    const int w = f.width;
    // Bit counts not listed leave dst untouched; ParseDib admits only the six listed here.
    switch (f.bits) {
        case 1:
            // The leftmost pixel is the most significant bit. Column 9 reads bit 7 - 1 = 6 of byte
            // 1.
            for (int x = 0; x < w; ++x) dst[x] = colors[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            // Even columns take the high nibble, odd columns the low one.
            for (int x = 0; x < w; ++x) dst[x] = colors[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)];
            break;
        case 8:
            // A byte indexes at most entry 255, and the table always has 256 slots.
            for (int x = 0; x < w; ++x) dst[x] = colors[src[x]];
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                // Each 16-bit pixel is a little-endian word.
                const uint32_t v = src[2 * x] | (uint32_t{src[2 * x + 1]} << 8);
                // Bit fields decode through the header's masks. Otherwise the fixed 5-5-5 layout
                // applies and bit 15 is ignored.
                if (f.compression == BI_BITFIELDS)
                    dst[x] = (ch[0].Expand(v) << 16) | (ch[1].Expand(v) << 8) | ch[2].Expand(v);
                else
                    dst[x] = (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
            }
            break;
        case 24:
            // Three bytes per pixel, in blue, green, red order.
            for (int x = 0; x < w; ++x, src += 3) dst[x] = QuadPixel(src);
            break;
        case 32:
            // With masks, each 32-bit word is split by them. Plain 32-bit pixels are read as blue,
            // green, red, with the fourth byte ignored.
            if (f.compression == BI_BITFIELDS) {
                for (int x = 0; x < w; ++x) {
                    const uint32_t v = LoadLe32(src + 4 * static_cast<size_t>(x));
                    dst[x] = (ch[0].Expand(v) << 16) | (ch[1].Expand(v) << 8) | ch[2].Expand(v);
                }
            } else {
                for (int x = 0; x < w; ++x) dst[x] = QuadPixel(src + 4 * static_cast<size_t>(x));
            }
            break;
        default:
            break;
    }
}

// Walks RLE8 / RLE4 data of n bytes over a picture of W x H: each run is handed to
// put(row, x, count, indexOf) as `count` pixels from column x of `row` (counted from the top), pixel k
// taking colour-table entry indexOf(k), cut at the row's end. The work grows with the bytes alone.
template <class Put>
void WalkRle(const BYTE* p, uint64_t n, bool rle4, int64_t W, int64_t H, Put&& runs) {
    // x is the next column to write. ParseDib accepts RLE only bottom-up, so the data's first row
    // is the picture's bottom row; put converts y with H - 1 - y.
    int64_t x = 0, y = 0;  // y: rows from the bottom
    // Offset of the next unread byte.
    uint64_t i = 0;
    // Clips a run at the row's end and drops it entirely when it starts at or past W. With W = 10,
    // x = 8, count = 5, cut is min(10, 13) - 8 = 2.
    auto put = [&](int64_t count, auto indexOf) {
        const int64_t cut = std::min(W, x + count) - x;
        if (cut > 0) runs(H - 1 - y, x, cut, indexOf);
    };
    // Each step consumes at least two bytes, which bounds the work by n. Walking stops at the
    // data's end or once y has passed the top row, so put only ever sees rows 0..H-1.
    while (i + 2 <= n && y < H) {
        const BYTE a = p[i], b = p[i + 1];
        i += 2;
        // An encoded run of a pixels. In RLE4 the byte b holds two indices used alternately, high
        // nibble first.
        if (a) {
            const int64_t start = x;
            if (rle4) put(a, [&](int64_t k) { return (k & 1) ? (b & 0x0F) : (b >> 4); });
            else put(a, [&](int64_t) { return b; });
            // Clamping x to W makes every later run on the row fall past its end and be dropped.
            x = std::min(W, start + a);
        } else if (b == 0) {
            x = 0;
            ++y;
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            // A delta whose two offset bytes are missing ends the walk.
            if (i + 2 > n) break;
            // Moves right (clamped) and up. y may pass H, which ends the loop.
            x = std::min(W, x + p[i]);
            y += p[i + 1];
            i += 2;
        } else {
            // An absolute run of b pixels, its bytes padded to a whole number of pairs.
            const uint64_t bytes = rle4 ? (uint64_t{b} + 1) / 2 : b;
            // Only bytes actually present are read, so a truncated absolute run yields fewer
            // pixels.
            const uint64_t avail = std::min<uint64_t>(bytes, n - i);
            const BYTE* q = p + i;
            // For RLE4, the count is b or two pixels per available byte, whichever is less. With b
            // = 5 but only 2 bytes left, count is 4.
            const int64_t count = rle4 ? std::min<int64_t>(b, static_cast<int64_t>(avail) * 2) : static_cast<int64_t>(avail);
            const int64_t start = x;
            if (rle4) put(count, [&](int64_t k) { return (k & 1) ? (q[k >> 1] & 0x0F) : (q[k >> 1] >> 4); });
            else put(count, [&](int64_t k) { return q[k]; });
            x = std::min(W, start + count);
            // Skips the run's bytes rounded up to an even count so the next pair starts aligned.
            // RLE8 b = 3 skips 4 bytes; RLE4 b = 5 needs 3 bytes and skips 4. i may pass n, which
            // ends the loop.
            i += (bytes + 1) & ~uint64_t{1};
        }
    }
}

// RLE8 / RLE4 data of n bytes (rows from the bottom) into dst, which already holds colour 0.
void DecodeRle(const BYTE* p, uint64_t n, bool rle4, const uint32_t colors[256], Surface& dst) {
    // Rows arrive already counted from the top and runs are clipped to the width. Pixels that
    // deltas or line ends skip keep the colour 0 written beforehand.
    WalkRle(p, n, rle4, dst.Width(), dst.Height(), [&](int64_t row, int64_t x, int64_t count, auto indexOf) {
        uint32_t* out = dst.Row(static_cast<int>(row)) + x;
        for (int64_t k = 0; k < count; ++k) out[k] = colors[indexOf(k)];
    });
}

// Nearest table entry of a pixel (squared distance, the first of equals), remembering the last answer.
class NearestEntry {
public:
    // The count is raised to at least 1 so entry 0 answers even for an empty table. The table must
    // hold that many entries and outlive this object.
    NearestEntry(const uint32_t* table, int n) : m_table(table), m_n(std::max(n, 1)) {}
    // Runs of equal pixels hit the one-entry cache and skip the search.
    int operator()(uint32_t px) {
        if (m_valid && px == m_last) return m_index;
        int best = 0;
        // Starting at INT64_MAX makes entry 0 always taken on the first comparison.
        int64_t bestD = INT64_MAX;
        for (int i = 0; i < m_n; ++i) {
            const int64_t dr = int64_t((px >> 16) & 0xFF) - int64_t((m_table[i] >> 16) & 0xFF);
            const int64_t dg = int64_t((px >> 8) & 0xFF) - int64_t((m_table[i] >> 8) & 0xFF);
            const int64_t db = int64_t(px & 0xFF) - int64_t(m_table[i] & 0xFF);
            const int64_t d = dr * dr + dg * dg + db * db;
            // Strict < keeps the first of equal distances. For 0x808080 against {black, white},
            // the distances are 3 * 128² = 49152 and 3 * 127² = 48387, so white (1) wins.
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        m_valid = true;
        m_last = px;
        m_index = best;
        return best;
    }

private:
    // Not owned; read on every uncached lookup.
    const uint32_t* m_table;
    int m_n;
    // Until the first lookup nothing is cached, so an initial pixel of 0 is not mistaken for a hit
    // on m_last.
    bool m_valid = false;
    uint32_t m_last = 0;
    int m_index = 0;
};

// One surface row into a stored row of the format (its bytes past the pixels are set to 0).
void EncodeRow(const uint32_t* src, int w, int bits, DWORD compression, const Channel ch[3], NearestEntry& nearest,
               bool mono, uint64_t stride, BYTE* out) {
    // Indices are ORed into their bytes; wider pixels are written whole, and only the row's pad is cleared.
    const uint64_t used = (static_cast<uint64_t>(w) * bits + 7) / 8;
    // Below 8 bits, indices are ORed in, so the whole row is zeroed first. Wider pixels overwrite
    // their bytes, and only the pad is cleared; width 3 at 24 bits clears bytes 9..11 of 12.
    if (bits < 8) std::memset(out, 0, stride);
    else std::memset(out + used, 0, stride - used);
    // For a monochrome source each pixel is first reduced to black or white; otherwise the top
    // byte is dropped.
    auto pixel = [&](int x) { return mono ? MonoPixel(src[x]) : (src[x] & 0x00FFFFFFu); };
    switch (bits) {
        case 1:
            // Any nonzero index sets the bit, leftmost pixel in the high bit.
            for (int x = 0; x < w; ++x)
                if (nearest(pixel(x))) out[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            break;
        case 4:
            // Even columns go in the high nibble, odd columns in the low one.
            for (int x = 0; x < w; ++x) out[x >> 1] |= static_cast<BYTE>(nearest(pixel(x)) << ((x & 1) ? 0 : 4));
            break;
        case 8:
            for (int x = 0; x < w; ++x) out[x] = static_cast<BYTE>(nearest(pixel(x)));
            break;
        case 16:
            for (int x = 0; x < w; ++x) {
                // Bit fields pack each channel through its mask. Otherwise the 5-5-5 layout keeps
                // each channel's top 5 bits: red 255 becomes 31 << 10.
                const uint32_t p = pixel(x), r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                const uint32_t v = compression == BI_BITFIELDS ? (ch[0].Pack(r) | ch[1].Pack(g) | ch[2].Pack(b))
                                                               : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                // Written as a little-endian word.
                out[2 * x] = static_cast<BYTE>(v);
                out[2 * x + 1] = static_cast<BYTE>(v >> 8);
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x) {
                const uint32_t p = pixel(x);
                // Stored as blue, green, red.
                out[3 * x] = static_cast<BYTE>(p);
                out[3 * x + 1] = static_cast<BYTE>(p >> 8);
                out[3 * x + 2] = static_cast<BYTE>(p >> 16);
            }
            break;
        case 32:
            // Plain 32-bit rows from a colour surface take the fast path. Masks or a monochrome
            // source go through the byte-by-byte loop below.
            if (compression != BI_BITFIELDS && !mono) {
                // The surface's own layout, the unused byte cleared.
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = src[x] & 0x00FFFFFFu;
                    std::memcpy(out + 4 * static_cast<size_t>(x), &p, 4);
                }
                break;
            }
            // Packed through the masks, or the reduced pixel as is. Either way it is written as a
            // little-endian word.
            for (int x = 0; x < w; ++x) {
                const uint32_t p = pixel(x), r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                const uint32_t v = compression == BI_BITFIELDS ? (ch[0].Pack(r) | ch[1].Pack(g) | ch[2].Pack(b)) : p;
                BYTE* o = out + 4 * static_cast<size_t>(x);
                o[0] = static_cast<BYTE>(v);
                o[1] = static_cast<BYTE>(v >> 8);
                o[2] = static_cast<BYTE>(v >> 16);
                o[3] = static_cast<BYTE>(v >> 24);
            }
            break;
        default:
            break;
    }
}

// Rebuilds a section's format from its stored header without ParseDib's checks. infoBytes is 40
// because CreateDIBSection stores the header with biSize 40 and keeps masks and table apart.
// imageBytes is the size of the section's bits.
DibFormat SectionFormat(const DibSection& sec) {
    DibFormat f;
    f.width = sec.header.biWidth;
    // A negative height marks a top-down section; the height is its magnitude.
    f.height = sec.header.biHeight < 0 ? -sec.header.biHeight : sec.header.biHeight;
    f.topDown = sec.header.biHeight < 0;
    f.bits = sec.header.biBitCount;
    f.compression = sec.header.biCompression;
    std::copy(sec.masks, sec.masks + 3, f.masks);
    f.tableEntries = sec.tableEntries;
    f.table = sec.table;
    f.stride = sec.stride;
    f.imageBytes = sec.size;
    f.infoBytes = 40;
    return f;
}

// Reads all 256 slots whatever tableEntries says. CreateDIBSection leaves slots past the table's
// entries at 0.
void SectionColors(const DibSection& sec, uint32_t out[256]) {
    for (int i = 0; i < 256; ++i) out[i] = QuadPixel(reinterpret_cast<const BYTE*>(&sec.table[i]));
}

// The 16 standard colours of a 4-bit DIB that GetDIBits makes.
constexpr uint32_t kVgaColors[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                     0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

}  // namespace

// The RLE data's length is the header's biSizeImage, or cbBits when that is 0, and never more than
// cbBits. SIZE_MAX means the buffer's size is unknown. For example, imageBytes 500 with cbBits 300
// gives 300; imageBytes 0 with cbBits SIZE_MAX leaves the walk bounded only by end-of-bitmap codes
// and the top row.
uint64_t RleBytes(const DibFormat& fmt, size_t cbBits) {
    uint64_t n = fmt.imageBytes ? fmt.imageBytes : cbBits;
    if (cbBits != SIZE_MAX) n = std::min<uint64_t>(n, cbBits);
    return n;
}

// Checks a BITMAPINFO and derives its layout; fmt is written only on success. A cbInfo of SIZE_MAX
// means the block's size is unknown and skips the checks that need it.
bool ParseDib(const BITMAPINFO* pbmi, size_t cbInfo, UINT usage, DibFormat* fmt) {
    if (!pbmi || !fmt || cbInfo < sizeof(BITMAPINFOHEADER) || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
        return false;
    const BYTE* base = reinterpret_cast<const BYTE*>(pbmi);
    BITMAPINFOHEADER h;  // copied: headers inside records need not be aligned
    std::memcpy(&h, base, sizeof h);
    // Headers larger than 40 bytes are accepted; the table follows biSize bytes. The header must
    // lie within the block.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > cbInfo) return false;
    // INT32_MIN is refused because negating it overflows.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    DibFormat f;
    f.width = h.biWidth;
    f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    f.topDown = h.biHeight < 0;
    f.bits = h.biBitCount;
    f.compression = h.biCompression;
    // Only these compression and bit-count pairs pass. RLE must be bottom-up.
    switch (h.biCompression) {
        case BI_RGB:
            if (f.bits != 1 && f.bits != 4 && f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) return false;
            break;
        case BI_RLE8:
            if (f.bits != 8 || f.topDown) return false;
            break;
        case BI_RLE4:
            if (f.bits != 4 || f.topDown) return false;
            break;
        case BI_BITFIELDS:
            if (f.bits != 16 && f.bits != 32) return false;
            break;
        default:
            return false;
    }
    // Capping the pixel count first keeps stride * height in later size checks far below 64-bit
    // overflow. Both factors are below 2^31, so this product cannot overflow either.
    if (static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.height) > kMaxPixels) return false;
    f.stride = Stride(static_cast<uint64_t>(f.width), static_cast<uint64_t>(f.bits));
    // Offset of the colour table, moved past the masks where they follow a 40-byte header.
    uint64_t off = h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        // The masks follow a 40-byte header, or are the first fields past 40 bytes of a larger one.
        if (h.biSize == sizeof(BITMAPINFOHEADER)) {
            // After a 40-byte header the three masks must fit in the block, and the table follows
            // them.
            if (cbInfo < off + 12) return false;
            off += 12;
        } else if (h.biSize < sizeof(BITMAPINFOHEADER) + 12) {
            return false;
        }
        // Either way, the masks start at byte 40.
        for (int i = 0; i < 3; ++i) f.masks[i] = LoadLe32(base + sizeof(BITMAPINFOHEADER) + 4 * i);
    }
    // Up to 8 bits, a zero biClrUsed means the full 2^bits entries: a 4-bit DIB gets 16. Above 8
    // bits, biClrUsed counts an optional table.
    const uint64_t entries = f.bits <= 8 ? (h.biClrUsed ? h.biClrUsed : (uint64_t{1} << f.bits)) : h.biClrUsed;
    f.tableEntries = static_cast<uint32_t>(std::min<uint64_t>(entries, UINT32_MAX));
    // Only indexed formats get a table pointer.
    f.table = f.bits <= 8 ? base + off : nullptr;
    // The header, masks and table, each entry a 2-byte palette index or a 4-byte RGBQUAD. An
    // 8-bit, 40-byte header with RGB colours gives 40 + 256 * 4 = 1064.
    f.infoBytes = off + entries * (usage == DIB_PAL_COLORS ? 2 : 4);
    if (cbInfo != SIZE_MAX && f.infoBytes > cbInfo) {
        // A table larger than the block: only the entries that can be indexed must be there.
        if (f.bits > 8) return false;
        // Indices reach at most entry 255. An 8-bit header claiming 1000 entries passes with
        // cbInfo 1064.
        const uint64_t needed = off + std::min<uint64_t>(entries, 256) * (usage == DIB_PAL_COLORS ? 2 : 4);
        if (needed > cbInfo) return false;
    }
    // RLE keeps biSizeImage, where 0 lets RleBytes fall back to cbBits. Uncompressed sizes are
    // computed and biSizeImage is ignored.
    f.imageBytes = (f.compression == BI_RLE8 || f.compression == BI_RLE4) ? h.biSizeImage : f.stride * f.height;
    *fmt = f;
    return true;
}

// Produces 256 colours as 0x00RRGGBB. Slots past the table, or with no table at all, are black.
void DibColorTable(const DibFormat& fmt, UINT usage, const CDC* pDC, uint32_t out[256]) {
    std::fill(out, out + 256, 0u);
    if (!fmt.table) return;
    const uint32_t n = std::min<uint32_t>(fmt.tableEntries, 256);
    const BYTE* t = static_cast<const BYTE*>(fmt.table);
    if (usage == DIB_PAL_COLORS) {
        // With palette indices, each 16-bit entry indexes the DC's current palette, or the stock
        // default palette when there is no usable DC. Indices past the palette's end stay black.
        const CPalette* pal = pDC && pDC->m_hDC ? pDC->GetCurrentPalette()
                                                : static_cast<const CPalette*>(GetStockObject(DEFAULT_PALETTE));
        const std::vector<PALETTEENTRY>& e = pal->Entries();
        for (uint32_t i = 0; i < n; ++i) {
            const size_t k = t[2 * i] | (size_t{t[2 * i + 1]} << 8);
            if (k < e.size()) out[i] = (uint32_t{e[k].peRed} << 16) | (uint32_t{e[k].peGreen} << 8) | e[k].peBlue;
        }
    } else {
        // Each RGBQUAD is read as blue, green, red, reserved.
        for (uint32_t i = 0; i < n; ++i) out[i] = QuadPixel(t + 4 * i);
    }
}

// dst must already have the DIB's size. When the size differs or bits are too short, it returns
// false and leaves dst untouched.
bool DecodeDib(const DibFormat& fmt, const uint32_t colors[256], const void* bits, size_t cbBits, Surface& dst) {
    if (!bits || dst.Width() != fmt.width || dst.Height() != fmt.height) return false;
    const BYTE* p = static_cast<const BYTE*>(bits);
    if (fmt.compression == BI_RLE8 || fmt.compression == BI_RLE4) {
        // RLE data may skip pixels, so colour 0 fills the picture first.
        std::fill(dst.Bits(), dst.Bits() + static_cast<size_t>(fmt.width) * static_cast<size_t>(fmt.height), colors[0]);
        DecodeRle(p, RleBytes(fmt, cbBits), fmt.compression == BI_RLE4, colors, dst);
        return true;
    }
    // Every stored row must lie within cbBits. SIZE_MAX skips the check.
    if (cbBits != SIZE_MAX && fmt.stride * fmt.height > cbBits) return false;
    // The channels matter only for bit-field pixels; empty masks give empty channels.
    const Channel ch[3] = {Channel(fmt.masks[0]), Channel(fmt.masks[1]), Channel(fmt.masks[2])};
    for (int r = 0; r < fmt.height; ++r)
        DecodeRow(fmt, colors, ch, p + fmt.stride * static_cast<uint64_t>(r), dst.Row(fmt.topDown ? r : fmt.height - 1 - r));
    return true;
}

// Decodes only chosen pixels. places.rows lists sorted, distinct rows counted from the top. Row
// i's sorted columns are cols[first[i]] up to cols[first[i + 1]]. pixels receives one value per
// entry of cols.
bool DecodeDibAt(const DibFormat& fmt, const uint32_t colors[256], const void* bits, size_t cbBits,
                 const DibPlaces& places, uint32_t* pixels) {
    if (!bits) return false;
    const BYTE* p = static_cast<const BYTE*>(bits);
    const std::vector<int>& rows = places.rows;
    // The range within places.cols holding row index i's columns.
    auto colsOf = [&](size_t i) {
        return std::make_pair(places.cols.begin() + static_cast<ptrdiff_t>(places.first[i]),
                              places.cols.begin() + static_cast<ptrdiff_t>(places.first[i + 1]));
    };
    if (fmt.compression == BI_RLE8 || fmt.compression == BI_RLE4) {
        // Pixels that no run reaches keep colour 0.
        std::fill(pixels, pixels + places.cols.size(), colors[0]);
        // The runs come row by row, bottom row first: the row's places are found once a row.
        int64_t lastRow = -1;
        // at equal to rows.size() marks a row that was not asked for.
        size_t at = rows.size();
        WalkRle(p, RleBytes(fmt, cbBits), fmt.compression == BI_RLE4, fmt.width, fmt.height,
                [&](int64_t row, int64_t x, int64_t count, auto indexOf) {
                    if (row != lastRow) {
                        lastRow = row;
                        // The binary search relies on places.rows being sorted.
                        const auto it = std::lower_bound(rows.begin(), rows.end(), row);
                        at = it != rows.end() && *it == row ? static_cast<size_t>(it - rows.begin()) : rows.size();
                    }
                    if (at == rows.size()) return;
                    const auto [begin, end] = colsOf(at);
                    // Visits the requested columns inside the run. indexOf takes the offset within
                    // the run: for a run at x = 4 of 3 pixels with columns {2, 5, 9}, only column
                    // 5 is written, from offset 1.
                    for (auto c = std::lower_bound(begin, end, x); c != end && *c < x + count; ++c)
                        pixels[c - places.cols.begin()] = colors[indexOf(*c - x)];
                });
        return true;
    }
    // The same length check as DecodeDib.
    if (cbBits != SIZE_MAX && fmt.stride * fmt.height > cbBits) return false;
    const Channel ch[3] = {Channel(fmt.masks[0]), Channel(fmt.masks[1]), Channel(fmt.masks[2])};
    // One full row is decoded into this buffer, then only the requested columns are copied out.
    std::vector<uint32_t> row(static_cast<size_t>(fmt.width));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        // Flips bottom-up data: with height 4, picture row 0 is stored row 3.
        const uint64_t stored = static_cast<uint64_t>(fmt.topDown ? r : fmt.height - 1 - r);
        DecodeRow(fmt, colors, ch, p + fmt.stride * stored, row.data());
        const auto [begin, end] = colsOf(i);
        for (auto c = begin; c != end; ++c) pixels[c - places.cols.begin()] = row[static_cast<size_t>(*c)];
    }
    return true;
}

// Parses the info, makes a bitmap of its size, and decodes the bits with colours resolved through
// hdc. The unique_ptr frees the bitmap on any failure. On success the caller receives it as the
// handle.
HBITMAP CreateDIBitmapChecked(HDC hdc, const BITMAPINFO* pbmi, size_t cbInfo, const void* pjBits, size_t cbBits,
                              UINT iUsage) {
    DibFormat f;
    if (!ParseDib(pbmi, cbInfo, iUsage, &f)) return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    // Left uninitialised because DecodeDib writes every pixel: RLE fills first, and uncompressed
    // decoding covers every row.
    if (!bitmap->CreateUninitialized(f.width, f.height)) return nullptr;
    uint32_t colors[256];
    DibColorTable(f, iUsage, hdc, colors);
    if (!DecodeDib(f, colors, pjBits, cbBits, bitmap->GetSurface())) return nullptr;
    return bitmap.release();
}

namespace {

// The DIB's source rectangle (srcTop counted from its top row) stretched onto the destination
// rectangle of hdc's surface as StretchBlt stretches a bitmap, with a raster operation of BitBlt:
// only the DIB's pixels that land on the surface are decoded, whatever size its header claims. False
// when the operation is not one BitBlt takes or the pixels do not fit their bytes.
bool StretchDib(HDC hdc, const DibFormat& f, const uint32_t colors[256], const void* bits, size_t cbBits, int64_t xDest,
                int64_t yDest, int64_t destWidth, int64_t destHeight, int64_t xSrc, int64_t srcTop, int64_t srcWidth,
                int64_t srcHeight, DWORD rop) {
    // The raster operation is checked before anything is decoded.
    if (!IsBlitRop(rop)) return false;
    const bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
    // Uncompressed data must hold every stored row. RLE is bounded instead by RleBytes during the
    // walk.
    if (!rle && cbBits != SIZE_MAX && f.stride * f.height > cbBits) return false;
    const Surface* dst = hdc->GetSurface();
    // Nothing to draw counts as success.
    if (!dst || dst->IsEmpty() || destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return true;
    // The destination's columns and rows on the surface, and the source pixel each takes; those with
    // one form a single run on each axis, the mapping being monotonic.
    const int64_t dx0 = std::max<int64_t>(0, std::min(xDest, xDest + destWidth));
    const int64_t dx1 = std::min<int64_t>(dst->Width(), std::max(xDest, xDest + destWidth));
    const int64_t dy0 = std::max<int64_t>(0, std::min(yDest, yDest + destHeight));
    const int64_t dy1 = std::min<int64_t>(dst->Height(), std::max(yDest, yDest + destHeight));
    if (dx0 >= dx1 || dy0 >= dy1) return true;
    std::vector<int> cols, rows;
    // cols[i] is the source column for surface column dx0 + i, or -1 where it falls outside the
    // DIB; rows likewise.
    MapAxis(dx0, dx1, xDest, destWidth, xSrc, srcWidth, f.width, cols);
    MapAxis(dy0, dy1, yDest, destHeight, srcTop, srcHeight, f.height, rows);
    // Trims unmapped entries from both ends. Because the mapping is monotonic, every entry left in
    // between is mapped.
    auto run = [](const std::vector<int>& map, size_t& a, size_t& b) {
        a = 0;
        b = map.size();
        while (a < b && map[a] < 0) ++a;
        while (b > a && map[b - 1] < 0) --b;
        return a < b;
    };
    size_t c0, c1, r0, r1;
    if (!run(cols, c0, c1) || !run(rows, r0, r1)) return true;
    // The source pixels taken, each once: the distinct columns on each distinct row.
    std::vector<int> uniqueCols(cols.begin() + static_cast<ptrdiff_t>(c0), cols.begin() + static_cast<ptrdiff_t>(c1));
    // Sorted and distinct, as DecodeDibAt requires; a stretched column sampled many times is
    // decoded once.
    std::sort(uniqueCols.begin(), uniqueCols.end());
    uniqueCols.erase(std::unique(uniqueCols.begin(), uniqueCols.end()), uniqueCols.end());
    DibPlaces places;
    places.rows.assign(rows.begin() + static_cast<ptrdiff_t>(r0), rows.begin() + static_cast<ptrdiff_t>(r1));
    std::sort(places.rows.begin(), places.rows.end());
    places.rows.erase(std::unique(places.rows.begin(), places.rows.end()), places.rows.end());
    // Every row requests the same columns, so first steps by their count: three rows of two
    // columns give first = {0, 2, 4, 6}.
    for (size_t i = 0; i < places.rows.size(); ++i) {
        places.first.push_back(places.cols.size());
        places.cols.insert(places.cols.end(), uniqueCols.begin(), uniqueCols.end());
    }
    places.first.push_back(places.cols.size());
    // One sample per entry of places.cols, in the same order.
    std::vector<uint32_t> samples(places.cols.size());
    if (!DecodeDibAt(f, colors, bits, cbBits, places, samples.data())) return false;
    // The destination's pixels from the samples, then onto the surface through BitBlt.
    const int w = static_cast<int>(c1 - c0), h = static_cast<int>(r1 - r0);
    CBitmap bitmap;
    CDC dc;
    if (!bitmap.CreateUninitialized(w, h)) return false;
    // Position of each destination column's source column in uniqueCols. It is the same for every
    // row, so it is found once.
    std::vector<size_t> colAt(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        colAt[static_cast<size_t>(x)] = static_cast<size_t>(
            std::lower_bound(uniqueCols.begin(), uniqueCols.end(), cols[c0 + static_cast<size_t>(x)]) - uniqueCols.begin());
    Surface& pixels = bitmap.GetSurface();
    for (int y = 0; y < h; ++y) {
        const size_t rowAt = static_cast<size_t>(
            std::lower_bound(places.rows.begin(), places.rows.end(), rows[r0 + static_cast<size_t>(y)]) - places.rows.begin());
        // Start of this row's samples, laid out in uniqueCols order.
        const uint32_t* from = samples.data() + places.first[rowAt];
        uint32_t* out = pixels.Row(y);
        for (int x = 0; x < w; ++x) out[x] = from[colAt[static_cast<size_t>(x)]];
    }
    // A memory DC compatible with hdc holds the stretched pixels. BitBlt then applies rop at the
    // run's place on the surface, dx0 + c0 by dy0 + r0, and its result is returned.
    dc.CreateCompatibleDC(hdc);
    dc.SelectObject(&bitmap);
    return hdc->BitBlt(static_cast<int>(dx0 + static_cast<int64_t>(c0)), static_cast<int>(dy0 + static_cast<int64_t>(r0)),
                       w, h, &dc, 0, 0, rop);
}

}  // namespace

// Returns the DIB's scan-line count on success and 0 on failure.
int StretchDIBitsChecked(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const void* lpBits, size_t cbBits, const BITMAPINFO* lpbmi,
                         size_t cbInfo, UINT iUsage, DWORD rop) {
    if (!hdc || !hdc->m_hDC || !lpBits) return 0;
    DibFormat f;
    if (!ParseDib(lpbmi, cbInfo, iUsage, &f)) return 0;
    uint32_t colors[256];
    DibColorTable(f, iUsage, hdc, colors);
    // A bottom-up DIB's source rectangle is measured from its bottom row.
    const int64_t top = f.topDown ? int64_t{ySrc} : int64_t{f.height} - ySrc - SrcHeight;
    // Clamped into int range so large values reach StretchDib without wrapping.
    const int srcTop = static_cast<int>(std::clamp<int64_t>(top, INT_MIN, INT_MAX));
    if (!StretchDib(hdc, f, colors, lpBits, cbBits, xDest, yDest, DestWidth, DestHeight, xSrc, srcTop, SrcWidth, SrcHeight,
                    rop))
        return 0;
    return f.height;
}

// The bits hold cLines scan lines starting at StartScan, counted in stored order. Returns how many
// lines were drawn, or 0.
int SetDIBitsToDeviceChecked(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const void* lpvBits, size_t cbBits, const BITMAPINFO* lpbmi, size_t cbInfo,
                             UINT ColorUse) {
    if (!hdc || !hdc->m_hDC || !lpvBits || cLines == 0) return 0;
    DibFormat f;
    if (!ParseDib(lpbmi, cbInfo, ColorUse, &f)) return 0;
    const bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
    if (rle) {
        // RLE data always describes the whole picture, so the band is all of it.
        StartScan = 0;
        cLines = static_cast<UINT>(f.height);
    }
    if (StartScan >= static_cast<UINT>(f.height)) return 0;
    // Lines past the picture are dropped: height 100, StartScan 90 and cLines 20 give 10.
    const UINT lines = std::min<UINT>(cLines, static_cast<UINT>(f.height) - StartScan);
    uint32_t colors[256];
    DibColorTable(f, ColorUse, hdc, colors);
    // The band of scan lines the bits hold, as a picture of its own.
    DibFormat band = f;
    band.height = static_cast<int32_t>(lines);
    // An uncompressed band's size follows from its own height; RLE keeps the header's value.
    if (!rle) band.imageBytes = band.stride * lines;
    // Rows of the whole picture (top row 0): the band's first row, and the source rectangle's top.
    const int64_t bandTop = f.topDown ? int64_t{StartScan} : int64_t{f.height} - StartScan - lines;
    const int64_t srcTop = f.topDown ? int64_t{ySrc} : int64_t{f.height} - ySrc - int64_t{h};
    // DWORD extents are capped to INT_MAX before use as signed sizes.
    const int64_t wClamped = std::min<int64_t>(w, INT_MAX), hClamped = std::min<int64_t>(h, INT_MAX);
    // The source top, relative to the band. With srcTop 60 and bandTop 70 it is -10; rows outside
    // the band map to -1 and are not drawn.
    const int ys = static_cast<int>(std::clamp<int64_t>(srcTop - bandTop, INT_MIN, INT_MAX));
    // Unstretched, as BitBlt copies.
    if (!StretchDib(hdc, band, colors, lpvBits, cbBits, xDest, yDest, wClamped, hClamped, xSrc, ys, wClamped, hClamped,
                    SRCCOPY))
        return 0;
    // Reports the lines the band held, even when some fell outside the destination.
    return static_cast<int>(lines);
}

}  // namespace gdi

// ---- CBitmap's DIB sections ----------------------------------------------------------------------------

void gdi::DibSection::Free::operator()(BYTE* p) const { GlobalFree(p); }

// Allocates zeroed bits the section owns and a surface of the same size, and keeps a 40-byte copy
// of the header with masks and table stored apart. Only uncompressed and bit-field formats are
// accepted, on a bitmap not yet created.
BOOL CBitmap::CreateDIBSection(const BITMAPINFO* pbmi, UINT usage, void** ppvBits) {
    // Cleared first so every failure leaves the caller's pointer null.
    if (ppvBits) *ppvBits = nullptr;
    gdi::DibFormat f;
    // The info block's size is unknown here, so ParseDib skips checks that need it.
    if (m_bCreated || !gdi::ParseDib(pbmi, SIZE_MAX, usage, &f)) return FALSE;
    if (f.compression != BI_RGB && f.compression != BI_BITFIELDS) return FALSE;
    auto sec = std::make_unique<gdi::DibSection>();
    sec->stride = f.stride;
    sec->size = f.stride * static_cast<uint64_t>(f.height);
    // Zero-initialised, so the bits start as all zeros.
    sec->bits.reset(static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(sec->size))));
    if (!sec->bits) return FALSE;
    // On failure the unique_ptr releases the section and its bits.
    if (!m_surface.Create(f.width, f.height)) return FALSE;
    // Only the first 40 bytes are kept, with biSize rewritten to match.
    std::memcpy(&sec->header, pbmi, sizeof(BITMAPINFOHEADER));
    sec->header.biSize = sizeof(BITMAPINFOHEADER);
    sec->header.biSizeImage = sec->size <= UINT32_MAX ? static_cast<DWORD>(sec->size) : 0;
    std::copy(f.masks, f.masks + 3, sec->masks);
    if (f.bits <= 8) {
        uint32_t colors[256];
        gdi::DibColorTable(f, usage, nullptr, colors);
        sec->tableEntries = std::min<uint32_t>(f.tableEntries, 256);
        // All 256 slots are filled; those past the table's entries are black because DibColorTable
        // zeroes them. Without a DC, palette indices resolve through the stock default palette.
        for (int i = 0; i < 256; ++i)
            sec->table[i] = RGBQUAD{static_cast<BYTE>(colors[i]), static_cast<BYTE>(colors[i] >> 8),
                                    static_cast<BYTE>(colors[i] >> 16), 0};
        sec->header.biClrUsed = sec->tableEntries;
    }
    m_pDib = std::move(sec);
    // Bits of 0 are black above 8 bits a pixel, as the new surface is; a table's entry 0 may not be.
    if (f.bits <= 8) LoadFromDibBits();
    m_bCreated = true;
    // The bits remain owned by the bitmap's section.
    if (ppvBits) *ppvBits = m_pDib->bits.get();
    return TRUE;
}

// Decodes the section's bits into the surface, using the section's own table and masks.
void CBitmap::LoadFromDibBits() {
    if (!m_pDib) return;
    const gdi::DibFormat f = gdi::SectionFormat(*m_pDib);
    uint32_t colors[256];
    gdi::SectionColors(*m_pDib, colors);
    // The surface was created from the same format, so its size matches the section's.
    gdi::DecodeDib(f, colors, m_pDib->bits.get(), m_pDib->size, m_surface);
}

// Encodes the surface back into the section's bits. Bottom-up sections take surface rows in
// reverse. Indexed formats use the nearest of the table's entries.
void CBitmap::StoreToDibBits() {
    if (!m_pDib) return;
    const gdi::DibFormat f = gdi::SectionFormat(*m_pDib);
    uint32_t colors[256];
    gdi::SectionColors(*m_pDib, colors);
    const gdi::Channel ch[3] = {gdi::Channel(f.masks[0]), gdi::Channel(f.masks[1]), gdi::Channel(f.masks[2])};
    // At least one entry is searched, so a section with an empty table writes index 0.
    gdi::NearestEntry nearest(colors, static_cast<int>(std::max<uint32_t>(m_pDib->tableEntries, 1)));
    for (int r = 0; r < f.height; ++r)
        gdi::EncodeRow(m_surface.Row(f.topDown ? r : f.height - 1 - r), f.width, f.bits, f.compression, ch, nearest,
                       false, f.stride, m_pDib->bits.get() + f.stride * static_cast<uint64_t>(r));
}

// ---- the platform's calls --------------------------------------------------------------------------------

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT iUsage) {
    if (!pbmih) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, pbmih, sizeof h);
    // The same header checks as ParseDib: positive width, and a height whose magnitude fits.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
    if (flInit & CBM_INIT) {
        const BITMAPINFOHEADER& given = pbmi ? pbmi->bmiHeader : h;
        // Initialising requires a BITMAPINFO whose width and height match the header's.
        if (!pbmi || given.biWidth != h.biWidth || given.biHeight != h.biHeight) return nullptr;
        // No buffer sizes are known here, so both are SIZE_MAX.
        return gdi::CreateDIBitmapChecked(hdc, pbmi, SIZE_MAX, pjBits, SIZE_MAX, iUsage);
    }
    auto bitmap = std::make_unique<CBitmap>();
    // Without CBM_INIT the bits are not read; the bitmap is made compatible with hdc at the
    // header's size.
    if (!bitmap->CreateCompatibleBitmap(hdc, h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight)) return nullptr;
    return bitmap.release();
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
    // The plain call knows no buffer sizes, so both are SIZE_MAX.
    return gdi::StretchDIBitsChecked(hdc, xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, lpBits,
                                     SIZE_MAX, lpbmi, SIZE_MAX, iUsage, rop);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                      UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
    // Passes SIZE_MAX for both sizes, as StretchDIBits does.
    return gdi::SetDIBitsToDeviceChecked(hdc, xDest, yDest, w, h, xSrc, ySrc, StartScan, cLines, lpvBits, SIZE_MAX,
                                         lpbmi, SIZE_MAX, ColorUse);
}

// A zero biBitCount asks only for the bitmap's format. Otherwise the colour table or masks are
// written after the header, and the scan lines too when lpvBits is given.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, void* lpvBits, BITMAPINFO* lpbmi, UINT usage) {
    if (!hdc || !hdc->m_hDC || !hbm || !hbm->IsCreated() || !lpbmi) return 0;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return 0;
    BITMAPINFOHEADER h;
    std::memcpy(&h, lpbmi, sizeof h);
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    gdi::Surface& s = hbm->GetSurface();
    const int W = s.Width(), H = s.Height();
    gdi::DibSection* sec = hbm->GetDibSection();
    BITMAP bm;
    hbm->GetBitmap(&bm);
    if (h.biBitCount == 0) {
        // The bitmap's own format.
        h.biWidth = W;
        // A section reports its own height, keeping the sign that marks it top-down.
        h.biHeight = sec ? sec->header.biHeight : H;
        h.biPlanes = 1;
        h.biBitCount = bm.bmBitsPixel;
        h.biCompression = sec ? sec->header.biCompression : BI_RGB;
        // The image size for the bitmap's own format; 0 when it does not fit a DWORD.
        const uint64_t size = gdi::Stride(static_cast<uint64_t>(W), h.biBitCount) * static_cast<uint64_t>(H);
        h.biSizeImage = size <= UINT32_MAX ? static_cast<DWORD>(size) : 0;
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        std::memcpy(lpbmi, &h, sizeof h);
        // Only the header is written; the lines and table are untouched.
        return H;
    }
    const int bits = h.biBitCount;
    // Only the six bit counts are accepted, with bit fields only at 32 bits, and the width must
    // equal the bitmap's.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && bits == 32)) return 0;
    if (h.biWidth != W || W <= 0 || H <= 0) return 0;
    const bool topDown = h.biHeight < 0;
    const uint64_t stride = gdi::Stride(static_cast<uint64_t>(W), static_cast<uint64_t>(bits));
    const uint64_t size = stride * static_cast<uint64_t>(H);

    // The colour table.
    const bool sameAsSection = sec && sec->header.biBitCount == bits && sec->header.biCompression == h.biCompression;
    uint32_t table[256] = {};
    int entries = 0;
    if (bits <= 8) {
        // The full table of 2^bits entries is written, so lpbmi needs room for it after biSize
        // bytes.
        entries = 1 << bits;
        if (sameAsSection) {
            gdi::SectionColors(*sec, table);
        } else if (bits == 1) {
            table[1] = 0x00FFFFFFu;
        } else if (bits == 4) {
            // The 16 standard colours.
            std::copy(gdi::kVgaColors, gdi::kVgaColors + 16, table);
        } else {
            // 8 bits take the DC's current palette; slots it does not cover stay black.
            const std::vector<PALETTEENTRY>& e = hdc->GetCurrentPalette()->Entries();
            for (size_t i = 0; i < e.size() && i < 256; ++i)
                table[i] = (uint32_t{e[i].peRed} << 16) | (uint32_t{e[i].peGreen} << 8) | e[i].peBlue;
        }
        BYTE* out = reinterpret_cast<BYTE*>(lpbmi) + h.biSize;
        for (int i = 0; i < entries; ++i) {
            // With palette indices, entry i is simply the 16-bit index i, not a colour.
            if (usage == DIB_PAL_COLORS) {
                out[2 * i] = static_cast<BYTE>(i);
                out[2 * i + 1] = static_cast<BYTE>(i >> 8);
            } else {
                const BYTE q[4] = {static_cast<BYTE>(table[i]), static_cast<BYTE>(table[i] >> 8),
                                   static_cast<BYTE>(table[i] >> 16), 0};
                std::memcpy(out + 4 * i, q, 4);
            }
        }
    } else if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) {
        const DWORD masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
        std::memcpy(reinterpret_cast<BYTE*>(lpbmi) + sizeof h, masks, sizeof masks);
    }
    h.biSizeImage = size <= UINT32_MAX ? static_cast<DWORD>(size) : 0;
    h.biClrUsed = 0;
    std::memcpy(lpbmi, &h, sizeof h);
    // Without a buffer only the header and table are written, and the bitmap's height is returned.
    if (!lpvBits) return H;

    // Lines are clipped to the bitmap; a start past its end yields 0.
    const UINT lines = start < static_cast<UINT>(H) ? std::min<UINT>(cLines, static_cast<UINT>(H) - start) : 0;
    BYTE* out = static_cast<BYTE*>(lpvBits);
    if (sameAsSection) {
        // The section's own bits, row for row.
        if (hbm->IsSelected()) hbm->StoreToDibBits();
        const bool secTopDown = sec->header.biHeight < 0;
        for (UINT k = 0; k < lines; ++k) {
            // Output line k is picture row start + k, counted from the top or from the bottom as
            // asked. The section's own row order then picks the stored row.
            const int64_t row = topDown ? int64_t{start} + k : int64_t{H} - 1 - (int64_t{start} + k);
            const int64_t stored = secTopDown ? row : int64_t{H} - 1 - row;
            // Same format and width, so the strides are equal and each row is copied whole.
            std::memcpy(out + stride * k, sec->bits.get() + sec->stride * static_cast<uint64_t>(stored), stride);
        }
        return static_cast<int>(lines);
    }
    if (sec && !hbm->IsSelected()) hbm->LoadFromDibBits();
    uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    // Used only for 32-bit bit fields, with the same masks as in the header.
    const gdi::Channel ch[3] = {gdi::Channel(masks[0]), gdi::Channel(masks[1]), gdi::Channel(masks[2])};
    // Searches the table built above. For formats above 8 bits it is never consulted.
    gdi::NearestEntry nearest(table, entries);
    for (UINT k = 0; k < lines; ++k) {
        const int64_t row = topDown ? int64_t{start} + k : int64_t{H} - 1 - (int64_t{start} + k);
        // Monochrome bitmaps reduce each pixel to black or white before encoding.
        gdi::EncodeRow(s.Row(static_cast<int>(row)), W, bits, h.biCompression, ch, nearest, hbm->IsMonochrome(), stride,
                       out + stride * k);
    }
    return static_cast<int>(lines);
}

HBITMAP CreateDIBSection(HDC /*hdc*/, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, void* hSection,
                         DWORD /*offset*/) {
    if (ppvBits) *ppvBits = nullptr;
    // A section handle is not supported.
    if (hSection) return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->CreateDIBSection(pbmi, usage, ppvBits)) return nullptr;
    return bitmap.release();
}

int GetObject(HGDIOBJ h, int c, void* pv) {
    if (!h || !h->IsCreated() || c < 0) return 0;
    switch (h->GetKind()) {
        case CGdiObject::Kind::Bitmap: {
            auto* bitmap = static_cast<CBitmap*>(h);
            gdi::DibSection* sec = bitmap->GetDibSection();
            // Without a buffer, the size such a call would need is returned.
            if (!pv) return static_cast<int>(sec ? sizeof(DIBSECTION) : sizeof(BITMAP));
            // A section fills a DIBSECTION when the buffer can hold one; otherwise it falls back
            // to a plain BITMAP.
            if (sec && static_cast<size_t>(c) >= sizeof(DIBSECTION)) {
                DIBSECTION ds{};
                bitmap->GetBitmap(&ds.dsBm);
                ds.dsBmih = sec->header;
                std::copy(sec->masks, sec->masks + 3, ds.dsBitfields);
                std::memcpy(pv, &ds, sizeof ds);
                return static_cast<int>(sizeof(DIBSECTION));
            }
            if (static_cast<size_t>(c) < sizeof(BITMAP)) return 0;
            BITMAP bm;
            bitmap->GetBitmap(&bm);
            std::memcpy(pv, &bm, sizeof bm);
            return static_cast<int>(sizeof(BITMAP));
        }
        case CGdiObject::Kind::Palette: {
            // A palette reports its entry count as a WORD.
            if (!pv) return static_cast<int>(sizeof(WORD));
            if (static_cast<size_t>(c) < sizeof(WORD)) return 0;
            const WORD n = static_cast<WORD>(static_cast<CPalette*>(h)->GetEntryCount());
            std::memcpy(pv, &n, sizeof n);
            return static_cast<int>(sizeof(WORD));
        }
        default:
            return 0;
    }
}
