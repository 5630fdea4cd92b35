// The player's painting through a work bitmap (pxmfplay.h): shared by the files that draw.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "pixmill/pxmfplay.h"

namespace px::mf {

namespace paint {

// The marker of a work bitmap's pixels that nothing drew: drawing writes a 0 top byte.
inline constexpr uint32_t kUndrawn = 0xFF000000u;

// The pattern's pixel at raster pixel (x, y), the pattern's tiles starting at the brush origin.
inline uint32_t PatternAt(const Pattern& p, int x, int y, POINT org) {
    const int64_t px = (int64_t{x} - org.x) % p.width, py = (int64_t{y} - org.y) % p.height;
    return p.pixels[static_cast<size_t>(py < 0 ? py + p.height : py) * static_cast<size_t>(p.width) +
                    static_cast<size_t>(px < 0 ? px + p.width : px)];
}

// Twice the signed area of a polygon.
inline double SignedArea(const std::vector<DPoint>& p) {
    double a = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) a += p[j].x * p[i].y - p[i].x * p[j].y;
    return a;
}

// Whether every point of a figure is a finite number.
inline bool IsFinite(const std::vector<DPoint>& figure) {
    return std::all_of(figure.begin(), figure.end(), [](DPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Polygons of raster points as the drawing layer takes them (offset by dx, dy). A polygon with a corner
// that is not a finite number draws nothing.
struct LayerPolygons {
    std::vector<POINT> points;
    std::vector<int> counts;
    LayerPolygons(const std::vector<std::vector<DPoint>>& figures, int dx, int dy) {
        for (const auto& f : figures) {
            if (f.size() < 2 || !IsFinite(f)) continue;
            for (const DPoint& p : f) points.push_back(POINT{ToPixel(p.x) - dx, ToPixel(p.y) - dy});
            counts.push_back(static_cast<int>(f.size()));
        }
    }
};

// The raster box of points, gathered figure by figure (a figure with a point that is not a finite
// number adds nothing, as it draws nothing).
struct Bounds {
    int64_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    void Add(const std::vector<DPoint>& figure) {
        if (!IsFinite(figure)) return;
        for (const DPoint& p : figure) {
            const int x = ToPixel(p.x), y = ToPixel(p.y);
            l = std::min<int64_t>(l, x);
            t = std::min<int64_t>(t, y);
            r = std::max<int64_t>(r, x);
            b = std::max<int64_t>(b, y);
        }
    }
    bool IsEmpty() const { return l > r; }
    // The box grown by `grow` pixels each way; (0, 0, 0, 0) without points.
    RECT Rect(int grow) const {
        if (IsEmpty()) return RECT{0, 0, 0, 0};
        return RECT{static_cast<LONG>(l - grow), static_cast<LONG>(t - grow), static_cast<LONG>(r + grow + 1),
                    static_cast<LONG>(b + grow + 1)};
    }
};

// The raster box of figures' points, grown by `grow` pixels each way.
inline RECT BoundsOf(const std::vector<std::vector<DPoint>>& figures, int grow) {
    Bounds bounds;
    for (const auto& f : figures) bounds.Add(f);
    return bounds.Rect(grow);
}

// The pixels of a box that lie on a raster of width x height.
inline uint64_t AreaOn(const RECT& box, int width, int height) {
    const int64_t w = std::min<int64_t>(box.right, width) - std::max<int64_t>(box.left, 0);
    const int64_t h = std::min<int64_t>(box.bottom, height) - std::max<int64_t>(box.top, 0);
    return w > 0 && h > 0 ? static_cast<uint64_t>(w) * static_cast<uint64_t>(h) : 0;
}

// The rasteriser's work for polygons over the raster's rows [0, height): a unit for each corner, and for
// each row an edge crosses, stepping the edge and keeping it in order among the others (up to a sort of
// all of them when they cross each other row by row): 4 + 4 log2(edges) units.
inline uint64_t EdgeWork(const std::vector<std::vector<DPoint>>& figures, int height) {
    uint64_t corners = 0, rows = 0;
    for (const auto& f : figures) {
        if (f.size() < 2 || !IsFinite(f)) continue;
        corners += f.size();
        for (size_t i = 0, j = f.size() - 1; i < f.size(); j = i++) {
            const int64_t a = ToPixel(f[j].y), b = ToPixel(f[i].y);
            const int64_t n = std::min<int64_t>(std::max(a, b), height) - std::max<int64_t>(std::min(a, b), 0);
            if (n > 0) rows += static_cast<uint64_t>(n);
        }
    }
    return corners + rows * (4 + 4 * static_cast<uint64_t>(std::bit_width(corners)));
}

// Raster polygons filled on dc (offset by dx, dy) with the brush under the fill mode, with no outline.
inline void FillPolygons(CDC& dc, const std::vector<std::vector<DPoint>>& figures, int dx, int dy, CBrush& brush,
                         int fillMode) {
    LayerPolygons polys(figures, dx, dy);
    if (polys.counts.empty()) return;
    CGdiObject* oldPen = dc.SelectStockObject(NULL_PEN);
    CBrush* oldBrush = dc.SelectObject(&brush);
    const int oldMode = dc.SetPolyFillMode(fillMode);
    dc.PolyPolygon(polys.points.data(), polys.counts.data(), static_cast<int>(polys.counts.size()));
    dc.SetPolyFillMode(oldMode);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// A binary raster operation of pen (or brush) p and destination d: bit (2 x p + d) of rop2 - 1, bit by bit.
inline uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    const uint32_t t = static_cast<uint32_t>(rop2 - 1);
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & 0xFFFFFFu;
}

// Spans of a rasteriser or a flood fill handed to a function (y0, y1, xs, n) -> bool, false to stop.
template <class F>
class Spans final : public gdi::SpanSink {
public:
    explicit Spans(F f) : m_f(std::move(f)) {}
    bool Rows(int y0, int y1, const int* xs, int n) override { return m_f(y0, y1, xs, n); }

private:
    F m_f;
};

// A row of a mask from raster column l of row y, which lie inside the mask's box; none (every pixel
// inside) without a mask.
inline const uint8_t* MaskRow(const Mask* m, int y, int l) { return m ? m->Row(y) + (l - m->left) : nullptr; }

}  // namespace paint

// A DIB stretched onto its destination rectangle of the raster, on a surface of its own.
struct Player::Stretched {
    int x0 = 0, y0 = 0;  // the destination's top-left raster pixel
    gdi::Surface pixels;
    gdi::DibFormat format;
};

template <class Draw>
void Player::Paint(Draw draw, const Pattern* pattern, bool bRop2, const Mask* extra, const RECT* bound, bool bCut) {
    const Mask* clip = m_state.clip.get();
    const int rop2 = bRop2 ? m_state.rop2 : kR2CopyPen;
    if (rop2 == kR2Nop || m_error != ErrorCode::None) return;
    if (!clip && !extra && !pattern && rop2 == kR2CopyPen && !bCut) {
        draw(m_dc, 0, 0);
        return;
    }
    RECT box;
    if (!PaintBox(clip, extra, bound, box)) return;
    const int l = box.left, t = box.top, r = box.right, b = box.bottom;
    const int w = r - l, h = b - t;
    // The work bitmap is filled, drawn on and read back.
    if (!Charge(3 * uint64_t(w) * uint64_t(h))) return;
    gdi::Surface* dst = m_dc.GetSurface();
    if (!dst || !WorkBitmap(w, h)) return;
    gdi::Surface& work = m_clipBitmap.GetSurface();
    for (int y = 0; y < h; ++y) std::fill(work.Row(y), work.Row(y) + w, paint::kUndrawn);
    draw(m_clipDc, l, t);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = work.Row(y);
        uint32_t* out = dst->Row(t + y) + l;
        const uint8_t* clipRow = paint::MaskRow(clip, t + y, l);
        const uint8_t* extraRow = paint::MaskRow(extra, t + y, l);
        for (int x = 0; x < w; ++x) {
            if ((src[x] & paint::kUndrawn) || (clipRow && !clipRow[x]) || (extraRow && !extraRow[x])) continue;
            uint32_t v = src[x];
            if (pattern) {
                v = paint::PatternAt(*pattern, l + x, t + y, m_state.brushOrg);
                if (v & paint::kUndrawn) continue;
            }
            out[x] = rop2 == kR2CopyPen ? v : paint::Rop2(rop2, v, out[x]);
        }
    }
}

template <class Draw>
void Player::PaintOver(Draw draw, const Mask* extra, const RECT* bound) {
    const Mask* clip = m_state.clip.get();
    if (m_error != ErrorCode::None) return;
    if (!clip && !extra) {
        draw(m_dc, 0, 0);
        return;
    }
    RECT box;
    if (!PaintBox(clip, extra, bound, box)) return;
    const int l = box.left, t = box.top, r = box.right, b = box.bottom;
    const int w = r - l, h = b - t;
    if (!Charge(3 * uint64_t(w) * uint64_t(h))) return;
    gdi::Surface* dst = m_dc.GetSurface();
    if (!dst || !WorkBitmap(w, h)) return;
    gdi::Surface& work = m_clipBitmap.GetSurface();
    for (int y = 0; y < h; ++y) std::copy(dst->Row(t + y) + l, dst->Row(t + y) + r, work.Row(y));
    draw(m_clipDc, l, t);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = work.Row(y);
        uint32_t* out = dst->Row(t + y) + l;
        const uint8_t* clipRow = paint::MaskRow(clip, t + y, l);
        const uint8_t* extraRow = paint::MaskRow(extra, t + y, l);
        for (int x = 0; x < w; ++x) {
            if ((clipRow && !clipRow[x]) || (extraRow && !extraRow[x])) continue;
            out[x] = src[x] & 0xFFFFFFu;
        }
    }
}

}  // namespace px::mf
