// The flood fill's area, found a span at a time (rules in region.h).
#include <algorithm>
#include <bit>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"

namespace gdi {

namespace {

// The pixels to fill, and a bit for each pixel of the surface marking the spans found so far (every
// marked pixel is one to fill). Runs are walked a word of marks at a time: the colours are compared in
// tight loops between marked pixels.
class Area {
public:
    // The marks are the thread's scratch, kept from one fill to the next (a fresh block's pages cost
    // more to have than to clear).
    Area(const Surface& s, uint32_t key, bool bSurface)
        : m_s(s), m_w(s.Width()), m_key(key & 0xFFFFFFu), m_bSurface(bSurface), m_words(t_marks) {
        m_words.assign((static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()) + 63) / 64, 0);
    }

    const uint32_t* Row(int y) const { return m_s.Row(y); }
    size_t Base(int y) const { return static_cast<size_t>(y) * static_cast<size_t>(m_w); }
    bool Takes(uint32_t px) const { return ((px & 0xFFFFFFu) == m_key) == m_bSurface; }
    bool Marked(size_t i) const { return (m_words[i >> 6] >> (i & 63)) & 1; }
    void Mark(size_t i0, size_t i1) {
        for (; i0 < i1 && (i0 & 63); ++i0) m_words[i0 >> 6] |= uint64_t{1} << (i0 & 63);
        for (; i0 + 64 <= i1; i0 += 64) m_words[i0 >> 6] = ~uint64_t{0};
        for (; i0 < i1; ++i0) m_words[i0 >> 6] |= uint64_t{1} << (i0 & 63);
    }
    // The first pixel of [i, stop) of a row that is not one to fill, or stop: sixteen at a time while
    // they all are (a loop the compiler turns into vector compares).
    int TakenUpTo(const uint32_t* row, int i, int stop) const {
        for (; stop - i >= 16; i += 16) {
            unsigned refused = 0;
            for (int k = 0; k < 16; ++k) refused |= Takes(row[i + k]) ? 0u : 1u;
            if (refused) break;
        }
        while (i < stop && Takes(row[i])) ++i;
        return i;
    }
    // From pixel i (one to fill) of row y, the end of its run to the right (before r) and its start to
    // the left: where a pixel is marked or not one to fill.
    int RunEnd(int y, int i, int r) const {
        const uint32_t* row = Row(y);
        while (i < r) {
            const size_t bit = Base(y) + static_cast<size_t>(i);
            const uint64_t w = m_words[bit >> 6] >> (bit & 63);
            const int stop = static_cast<int>(std::min<int64_t>(r, int64_t{i} + (w ? std::countr_zero(w) : 64 - int64_t(bit & 63))));
            i = TakenUpTo(row, i, stop);
            if (i < stop || w) return i;
        }
        return r;
    }
    int RunStart(int y, int i) const {
        const uint32_t* row = Row(y);
        while (i > 0) {
            const size_t bit = Base(y) + static_cast<size_t>(i) - 1;
            const uint64_t w = m_words[bit >> 6] << (63 - (bit & 63));
            const int stop = static_cast<int>(std::max<int64_t>(0, int64_t{i} - 1 - (w ? std::countl_zero(w) : int64_t(bit & 63) + 1) + 1));
            while (i > stop && Takes(row[i - 1])) --i;
            if (i > stop || w) return i;
        }
        return 0;
    }
    // The first pixel of row y from i (before r) that is to fill and not marked; r when none.
    int NextToFill(int y, int i, int r) const {
        const uint32_t* row = Row(y);
        while (i < r) {
            const size_t bit = Base(y) + static_cast<size_t>(i);
            const uint64_t unmarked = ~m_words[bit >> 6] >> (bit & 63);
            if (!unmarked) {
                i += 64 - static_cast<int>(bit & 63);
                continue;
            }
            i += std::countr_zero(unmarked);
            if (i >= r) break;
            if (Takes(row[i])) return i;
            ++i;
        }
        return r;
    }

private:
    const Surface& m_s;
    int m_w;
    uint32_t m_key;
    bool m_bSurface;
    std::vector<uint64_t>& m_words;
    static thread_local std::vector<uint64_t> t_marks;
};

thread_local std::vector<uint64_t> Area::t_marks;

}  // namespace

bool FloodSpans(const Surface& s, int x, int y, uint32_t key, bool bSurface, SpanSink& sink) {
    const int w = s.Width(), h = s.Height();
    if (x < 0 || y < 0 || x >= w || y >= h) return true;
    Area area(s, key, bSurface);
    // Seeds: the runs to fill found beside a span, [x0, x1) of row y; each grows to its span when taken.
    // A run is marked whole or not at all (the spans that mark are whole runs), so an unmarked seed's
    // pixels need no second look.
    struct Seed {
        int x0, x1, y;
    };
    if (!area.Takes(area.Row(y)[x])) return true;
    std::vector<Seed> seeds{{x, x + 1, y}};
    while (!seeds.empty()) {
        const Seed seed = seeds.back();
        seeds.pop_back();
        const int sy = seed.y;
        if (area.Marked(area.Base(sy) + static_cast<size_t>(seed.x0))) continue;
        const int l = area.RunStart(sy, seed.x0), r = area.RunEnd(sy, seed.x1, w);
        area.Mark(area.Base(sy) + static_cast<size_t>(l), area.Base(sy) + static_cast<size_t>(r));
        const int span[2] = {l, r};
        if (!sink.Rows(sy, sy + 1, span, 1)) return false;
        for (const int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= h) continue;
            for (int i = area.NextToFill(ny, l, r); i < r;) {
                const int end = area.RunEnd(ny, i, r);
                seeds.push_back({i, end, ny});
                i = area.NextToFill(ny, end, r);
            }
        }
    }
    return true;
}

}  // namespace gdi
