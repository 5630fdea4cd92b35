/*
 * Holds the glyph state shared by the mask renderers and turns it into a cached outline, an extent
 * and an optional int mask, all rebuilt lazily by BuildCache from Draw, GetExtent or a subclass's
 * pre-step. The setters only clear the validity flags; BuildCache and GetExtent set them again.
 * Every setter and every reader of the mask first calls WaitPixels, so queued batch work has
 * finished before the state it reads changes. Draw maps the cached extent to window coordinates
 * and leaves painting to the subclass's DrawMask.
 */
#include "kinetype/ktmaskrenderer.h"

#include <cstring>
#include <new>

#include "kinetype/ktbook.h"
#include "kinetype/ktelement.h"
#include "kinetype/ktglobals.h"
#include "platform/gdi/font.h"

IMPLEMENT_DYNAMIC(CKTMaskRenderer, CKTElementRenderer)

namespace {

// 64 M ints (256 MB): a 2048-pixel 'W' needs about 3 M pixels, 12 M ints as cells.
int64_t g_nMaskLimit = int64_t{1} << 26;

// The point font of a LOGFONT selected into a DC for the scope's lifetime; Ok() FALSE (asserted) when
// the font cannot be made or selected.
class CPointFontScope {
public:
    CPointFontScope(CDC* pDC, const LOGFONT& lf) : m_pDC(pDC) {
        const BOOL bFont = m_font.CreatePointFontIndirect(&lf);
        ASSERT(bFont);
        // SelectObject runs only when the font was made, so m_pOld serves both as Ok's result and
        // as the font the destructor restores.
        m_pOld = bFont ? pDC->SelectObject(&m_font) : nullptr;
        ASSERT(m_pOld != nullptr);
    }
    ~CPointFontScope() {
        // Restores the previous font, so the DC is left as it was found even when BuildOutline
        // returns early.
        if (m_pOld) m_pDC->SelectObject(m_pOld);
    }
    // A copy would restore the old font twice.
    CPointFontScope(const CPointFontScope&) = delete;
    CPointFontScope& operator=(const CPointFontScope&) = delete;
    BOOL Ok() const { return m_pOld ? TRUE : FALSE; }

private:
    CDC* m_pDC;
    CFont m_font;
    CFont* m_pOld = nullptr;
};

}  // namespace

CKTMaskRenderer::CKTMaskRenderer(int nType, int nIntsPerPixel)
    : CKTElementRenderer(nType),
      m_crColor(0),
      m_nPointSize(12),
      m_cChar(0),
      m_rcExtent(0, 0, 0, 0),
      m_bExtentValid(0),
      m_bCacheValid(0),
      m_pMask(nullptr),
      m_rcMask(0, 0, 0, 0),
      m_bPixelsQueued(0),
      m_nIntsPerPixel(nIntsPerPixel) {
    std::memset(&m_lf, 0, sizeof m_lf);
}

CKTMaskRenderer::~CKTMaskRenderer() {
    // The work queued for this renderer would run on what is left of it: it is dropped, and the rest of
    // the batch waits for its turn.
    if (m_bPixelsQueued) KTCancelPixels(this);
    // Cleared before FreeMask, so its WaitPixels does not wait for work that was just cancelled.
    m_bPixelsQueued = 0;
    FreeMask();
}

// Only later builds see the new limit; masks already built are kept.
int64_t CKTMaskRenderer::SetMaskLimit(int64_t nInts) {
    const int64_t nOld = g_nMaskLimit;
    g_nMaskLimit = nInts;
    return nOld;
}

void CKTMaskRenderer::QueuePixels(size_t nCost) {
    // Earlier queued work has finished before new work is queued.
    WaitPixels();
    m_bPixelsQueued = 1;
    KTQueuePixels(this, nCost);
}

void CKTMaskRenderer::RunQueuedPixels() {
    // Not queued any more, whether the work completes or throws.
    m_bPixelsQueued = 0;
    ComputePixels();
}

// The base queues nothing to compute; subclasses that call QueuePixels override this.
void CKTMaskRenderer::ComputePixels() {}

void CKTMaskRenderer::FreeMask() {
    // The wait keeps a queued ComputePixels from writing into the array freed below.
    WaitPixels();
    delete[] m_pMask;
    m_pMask = nullptr;
    m_rcMask.SetRectEmpty();
}

// ---- attaching and the element's state ------------------------------------------------------------

void CKTMaskRenderer::SetElement(CKTElement* pElement, BYTE bFlag) { AttachDrawingEveryFrame(pElement, bFlag); }

BOOL CKTMaskRenderer::AllowsChildRenderers() { return TRUE; }

void CKTMaskRenderer::SetChar(char c) {
    WaitPixels();
    m_cChar = c;
    m_bExtentValid = 0;
    m_bCacheValid = 0;
    if (m_pElement) m_pElement->InvalidateBounds();
}

// The colour enters neither the outline nor the mask, so the cache stays valid.
void CKTMaskRenderer::SetColor(COLORREF cr) { m_crColor = cr; }

void CKTMaskRenderer::SetFont(LOGFONT lf) {
    WaitPixels();
    m_lf = lf;
    m_bExtentValid = 0;
    m_bCacheValid = 0;
}

void CKTMaskRenderer::SetPointSize(int nPoints) {
    WaitPixels();
    m_nPointSize = nPoints;
    m_bExtentValid = 0;
    m_bCacheValid = 0;
}

void CKTMaskRenderer::OnStep() {}
void CKTMaskRenderer::OnPostStep() {}

// ---- outline, mask and extent -------------------------------------------------------------------------

BOOL CKTMaskRenderer::BuildOutline(CDC* pDC) {
    // The font is selected only while the outline is taken, and is restored on return.
    CPointFontScope font(pDC, m_lf);
    if (!font.Ok()) return FALSE;
    m_region = CKTGlyphRegion(pDC, m_cChar);
    return TRUE;
}

void CKTMaskRenderer::TakeExtent(const CRect& rc) {
    // A rebuild that yields the same box marks nothing stale, so the element's bounds are not
    // recomputed needlessly.
    const bool bChanged = !m_bExtentValid || m_rcExtent != rc;
    m_rcExtent = rc;
    m_bExtentValid = 1;
    if (bChanged && m_pElement) m_pElement->InvalidateBounds();
}

void CKTMaskRenderer::BuildCache(CDC* pDC) {
    WaitPixels();
    if (m_bCacheValid) return;
    // A control code needs no DC or outline: the cache counts as valid at once, and GetExtent
    // supplies the metrics box.
    if (CKTERDefault::IsControlCode(m_cChar)) {
        FreeMask();
        m_bCacheValid = 1;
        return;
    }
    ASSERT(pDC != nullptr);
    // A failure leaves m_bCacheValid at 0, so the next draw, pre-step or extent query tries again.
    if (!pDC || !BuildOutline(pDC)) return;
    if (m_region.m_nPoints <= 0) {
        FreeMask();  // a space (or a glyph without contours): nothing to draw, tried again at the next use
        return;
    }
    CRgn rgn;
    const BOOL bRegion = rgn.CreatePolyPolygonRgn(m_region.m_pPoints, m_region.m_pPolyCounts, m_region.m_nPolys, WINDING);
    ASSERT(bRegion);
    if (!bRegion) {
        FreeMask();
        return;
    }
    CRect box;
    rgn.GetRgnBox(&box);
    // The old mask goes even when no new one is built below, so a stale mask is never read with
    // the new extent.
    FreeMask();
    m_bCacheValid = 1;
    TakeExtent(box);
    // Outlines too thin to cover a pixel centre give an empty box: nothing to draw at this size.
    const int64_t nPixels = (int64_t{box.right} - box.left) * (int64_t{box.bottom} - box.top);
    if (nPixels < 1 || m_nIntsPerPixel <= 0) return;
    const int64_t nInts = nPixels * m_nIntsPerPixel;
    if (nInts > g_nMaskLimit) return;
    // The trailing () zero-fills the array; nothrow gives NULL on failure, which leaves no mask.
    m_pMask = new (std::nothrow) int[static_cast<size_t>(nInts)]();
    if (!m_pMask) return;
    // m_rcMask now equals the extent just taken, so HasMask becomes TRUE.
    m_rcMask = box;
    FillMask(rgn, box);
}

void CKTMaskRenderer::FillMask(const CRgn& rgn, const CRect& box) {
    ForEachPixel(rgn, box, [this](int i, int, int, bool bInside) { m_pMask[i] = bInside ? 1 : 0; });
}

CRect CKTMaskRenderer::GetExtent(CDC* pDC) {
    WaitPixels();
    if (!pDC) return m_rcExtent;
    // For a non-blank glyph a successful build already sets the extent through TakeExtent, so the
    // branch below runs only after a failed build or for a subclass that leaves the extent stale.
    if (!m_bCacheValid) BuildCache(pDC);
    if (!m_bExtentValid) {
        if (IsBlank()) {
            const BOOL bMeasured = CKTERDefault::MeasureMetrics(pDC, m_lf, m_cChar, &m_rcExtent);
            ASSERT(bMeasured);
            (void)bMeasured;
        } else {
            if (!m_bCacheValid) BuildCache(pDC);
            // When the region cannot be made, the previous extent is kept.
            if (!m_bExtentValid && m_region.m_nPoints > 0) {
                CRgn rgn;
                if (rgn.CreatePolyPolygonRgn(m_region.m_pPoints, m_region.m_pPolyCounts, m_region.m_nPolys, WINDING))
                    rgn.GetRgnBox(&m_rcExtent);
            }
        }
        // Marked valid even when measuring or the region failed, so nothing is retried until a
        // setter clears the flag.
        m_bExtentValid = 1;
        if (m_pElement) m_pElement->InvalidateBounds();
    }
    return m_rcExtent;
}

// ---- drawing ------------------------------------------------------------------------------------------

CDC* CKTMaskRenderer::BuildDC(const CKTBook& book) {
    CDC* pDC = book.GetCurrentDC();
    ASSERT(pDC != nullptr);
    return pDC;
}

void CKTMaskRenderer::Draw() {
    WaitPixels();
    if (!m_pElement) return;
    CKTBook* pBook = g_pCurrentBook;
    if (!pBook) return;
    const CRect rcClient = pBook->GetClientRect();
    const CRect rcBounds = m_pElement->GetAbsoluteBounds();
    CRect rcMeet;
    // The test uses the element's bounds, which come from the extent; pixels are not clipped here.
    if (!rcMeet.IntersectRect(&rcClient, &rcBounds)) return;
    CDC* pDC = BuildDC(*pBook);
    if (!pDC) return;
    if (!m_bCacheValid) BuildCache(pDC);
    const CPoint ptOrigin = m_pElement->GetAbsolutePoint();
    // FALSE when no mask was built or the extent changed after the build.
    if (!HasMask()) return;
    // The sums are 64-bit: origin x 2147483600 with extent left 100 gives 2147483700, which passes
    // INT32_MAX, so nothing is drawn.
    const int64_t x0 = int64_t{ptOrigin.x} + m_rcExtent.left, y0 = int64_t{ptOrigin.y} + m_rcExtent.top;
    if (x0 < INT32_MIN || y0 < INT32_MIN || x0 + MaskWidth() > INT32_MAX || y0 + MaskHeight() > INT32_MAX) return;
    DrawMask(pDC, static_cast<int>(x0), static_cast<int>(y0));
}

// The base paints nothing.
void CKTMaskRenderer::DrawMask(CDC*, int, int) {}

// ---- the mouse ----------------------------------------------------------------------------------------

CPoint CKTMaskRenderer::LocalMousePoint(const CKTBook& book) {
    const CPoint ptMouse = book.GetMousePoint();
    // An attached element is needed; m_pElement is read without a check.
    const CPoint ptOrigin = m_pElement->GetAbsolutePoint();
    return CPoint(KTSaturate(int64_t{ptMouse.x} - ptOrigin.x), KTSaturate(int64_t{ptMouse.y} - ptOrigin.y));
}

CPoint CKTMaskRenderer::MaskMousePoint(const CKTBook& book) {
    const CPoint pt = LocalMousePoint(book);
    // While HasMask holds, the extent's top-left is the mask's top-left pixel.
    return CPoint(KTSaturate(int64_t{pt.x} - m_rcExtent.left), KTSaturate(int64_t{pt.y} - m_rcExtent.top));
}
