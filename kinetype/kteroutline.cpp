/*
 * Holds the state and helpers shared by the outline renderers, and the fractional-vertex variant
 * built on them. SetChar, SetFont and SetPointSize clear both caches, and the next Draw or
 * GetExtent then rebuilds. ReadOutline reads the character in a temporary point font.
 * InstallOutline copies that outline into the rest and working outlines, runs OnOutlineBuilt and
 * marks the extent stale. GetExtent then takes the working outline's region box, and Draw fills
 * that outline moved to the glyph's absolute point.
 */
#include "kinetype/kteroutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kinetype/ktbook.h"
#include "kinetype/ktelement.h"
#include "kinetype/kterdefault.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

IMPLEMENT_DYNAMIC(CKTEROutline, CKTElementRenderer)
IMPLEMENT_DYNAMIC(CKTERFloatOutline, CKTEROutline)

CKTEROutline::CKTEROutline(int nType)
    : CKTElementRenderer(nType),
      m_crColor(0),
      m_nPointSize(12),
      m_cChar(0),
      m_rcExtent(0, 0, 0, 0),
      m_bExtentValid(0),
      m_bOutlineValid(0) {
    std::memset(&m_lf, 0, sizeof m_lf);
}

void CKTEROutline::OnStep() {}
void CKTEROutline::OnPostStep() {}

void CKTEROutline::SetElement(CKTElement* pElement, BYTE bFlag) { AttachDrawingEveryFrame(pElement, bFlag); }

BOOL CKTEROutline::AllowsChildRenderers() { return TRUE; }

void CKTEROutline::SetChar(char c) {
    m_cChar = c;
    InvalidateOutline();
}

void CKTEROutline::SetFont(LOGFONT lf) {
    m_lf = lf;
    InvalidateOutline();
}

void CKTEROutline::SetPointSize(int nPoints) {
    m_nPointSize = nPoints;
    InvalidateOutline();
}

void CKTEROutline::SetColor(COLORREF cr) { m_crColor = cr; }

CRect CKTEROutline::GetExtent(CDC* pDC) {
    if (m_bExtentValid) return m_rcExtent;
    if (pDC) {
        // A space has no contours, so its outline box would keep the previous extent; the metrics
        // box gives it its advance width instead.
        if (m_cChar == ' ' || CKTERDefault::IsControlCode(m_cChar))
            SetMetricsExtent(pDC);
        else
            MeasureOutline(pDC);
    }
    // Without a DC nothing is measured, yet the old m_rcExtent is marked current and returned on
    // later calls.
    m_bExtentValid = 1;
    InvalidateElementBounds();
    return m_rcExtent;
}

void CKTEROutline::InvalidateOutline() {
    m_bExtentValid = 0;
    m_bOutlineValid = 0;
    InvalidateElementBounds();
}

void CKTEROutline::InvalidateExtent() {
    m_bExtentValid = 0;
    InvalidateElementBounds();
}

void CKTEROutline::InvalidateElementBounds() {
    if (m_pElement) m_pElement->InvalidateBounds();
}

template <class TOutline>
BOOL CKTEROutline::ReadOutline(CDC* pDC, TOutline* pOutline) {
    // Checked before the DC, so a control code succeeds even when pDC is null.
    if (CKTERDefault::IsControlCode(m_cChar)) {
        *pOutline = TOutline();  // nothing to draw (the font would give its missing glyph)
        return TRUE;
    }
    ASSERT(pDC != nullptr);
    if (!pDC) return FALSE;
    CFont font;
    const BOOL bCreated = font.CreatePointFontIndirect(&m_lf);
    ASSERT(bCreated);
    if (!bCreated) return FALSE;
    CFont* pOldFont = pDC->SelectObject(&font);
    ASSERT(pOldFont != nullptr);
    if (!pOldFont) return FALSE;
    *pOutline = TOutline(pDC, m_cChar);
    pDC->SelectObject(pOldFont);
    return TRUE;
}

// Explicit instantiations are needed because the template's body lives only in this file.
template BOOL CKTEROutline::ReadOutline<CKTGlyphRegion>(CDC*, CKTGlyphRegion*);
template BOOL CKTEROutline::ReadOutline<CKTFloatGlyphRegion>(CDC*, CKTFloatGlyphRegion*);

void CKTEROutline::SetMetricsExtent(CDC* pDC) {
    if (!CKTERDefault::MeasureMetrics(pDC, m_lf, m_cChar, &m_rcExtent)) m_rcExtent.SetRectEmpty();
}

BOOL CKTEROutline::IsOnScreen(CKTBook* pBook) {
    if (!m_pElement || !pBook) return FALSE;
    const CRect rcClient = pBook->GetClientRect();
    const CRect rcGlyph = m_pElement->GetAbsoluteBounds();
    CRect rcMeet;
    // IntersectRect reports an empty meet as false, so edges that only touch do not count: client
    // (0, 0, 100, 100) and glyph (100, 10, 110, 20) give FALSE.
    return rcMeet.IntersectRect(&rcClient, &rcGlyph);
}

// Expects both pBook and an element to exist. Example: mouse (50, 40) and origin (30, 60) give
// (20, -20).
void CKTEROutline::GetMouseInGlyph(CKTBook* pBook, double* pX, double* pY) {
    const CPoint ptMouse = pBook->GetMousePoint();
    const CPoint ptOrigin = m_pElement->GetAbsolutePoint();
    *pX = static_cast<double>(ptMouse.x) - ptOrigin.x;
    *pY = static_cast<double>(ptMouse.y) - ptOrigin.y;
}

// Storing and loading must list the same fields in the same order, because the archive holds only
// the values.
void CKTEROutline::SerializeFloats(CArchive& ar, std::initializer_list<float*> fields) {
    for (float* pField : fields) {
        if (ar.IsStoring()) ar << *pField;
        else ar >> *pField;
    }
}

double CKTEROutline::Saturate(double v) { return std::clamp(v, -kVertexLimit, kVertexLimit); }

BOOL CKTEROutline::GetOutlineBox(const CKTGlyphRegion& outline, CRect* pBox) {
    CRgn rgn;
    if (!rgn.CreatePolyPolygonRgn(outline.m_pPoints, outline.m_pPolyCounts, outline.m_nPolys, WINDING)) return FALSE;
    RECT rc;
    rgn.GetRgnBox(&rc);
    *pBox = rc;
    return TRUE;
}

void CKTEROutline::MoveOutline(CKTGlyphRegion& outline, CPoint pt) {
    // The sum is formed in double so it cannot overflow a LONG before clamping: 134217000 plus
    // 1000 becomes 134217728.
    const auto move = [](LONG v, LONG d) { return static_cast<LONG>(Saturate(static_cast<double>(v) + d)); };
    for (int i = 0; i < outline.m_nPoints; i++) {
        outline.m_pPoints[i].x = move(outline.m_pPoints[i].x, pt.x);
        outline.m_pPoints[i].y = move(outline.m_pPoints[i].y, pt.y);
    }
}

void CKTEROutline::FillOutline(CDC* pDC, CKTGlyphRegion outline, CPoint pt, COLORREF cr) {
    // Moving the vertices before making the region gives the pixels of the region moved afterwards,
    // and saturates where a region's offset would be refused.
    MoveOutline(outline, pt);
    CRgn rgn;
    if (!rgn.CreatePolyPolygonRgn(outline.m_pPoints, outline.m_pPolyCounts, outline.m_nPolys, WINDING)) return;
    CBrush brush(cr);
    pDC->FillRgn(&rgn, &brush);
}

// ---- CKTERFloatOutline --------------------------------------------------------------------------

void CKTERFloatOutline::BuildOutline(CDC* pDC) {
    if (m_bOutlineValid) return;
    CKTFloatGlyphRegion rest;
    // On failure the outlines and the valid flag stay as they were, so the next Draw or GetExtent
    // tries again.
    if (!ReadOutline(pDC, &rest)) return;
    InstallOutline(rest);
}

// The hook runs with both outlines already in place. The flag is set only after it, and the extent
// is cleared last so the next GetExtent measures the new shape.
void CKTERFloatOutline::InstallOutline(const CKTFloatGlyphRegion& rest) {
    m_restOutline = rest;
    m_outline = rest;
    OnOutlineBuilt();
    m_bOutlineValid = 1;
    InvalidateExtent();
}

void CKTERFloatOutline::MeasureOutline(CDC* pDC) {
    BuildOutline(pDC);
    // The rest outline's count stands for both, since they share polygons; with no vertices,
    // m_rcExtent is left as it was.
    if (m_restOutline.m_nPoints > 0) GetOutlineBox(CKTGlyphRegion(m_outline), &m_rcExtent);
}

// Example: a first call with (5, 5) sets ptPrev to (5, 5) and gives (0, 0); a later (8, 3) then
// gives (3, -2).
void CKTERFloatOutline::GetMouseMotion(CPoint ptMouse, CPoint& ptPrev, BYTE& bSeen, double* pdx, double* pdy) {
    if (!bSeen) {
        ptPrev = ptMouse;
        bSeen = 1;
    }
    *pdx = static_cast<double>(ptMouse.x) - ptPrev.x;
    *pdy = static_cast<double>(ptMouse.y) - ptPrev.y;
}

// Example: A 10, B 1 and d 4 give k 2, so dx 3 becomes 6. With u (3, 4), e 5, S 0.5 and eMin 1,
// the pull back subtracts 0.3, leaving 5.7.
bool CKTERFloatOutline::GetMotionStep(int i, double mx, double my, double dx, double dy, double A, double B, double S,
                                      double eMin, double* px, double* py) const {
    const CKTFloatPoint& c = m_outline.m_pPoints[i];
    const CKTFloatPoint& r = m_restOutline.m_pPoints[i];
    const double ux = static_cast<double>(c.x) - r.x, uy = static_cast<double>(c.y) - r.y;
    const double wx = mx - c.x, wy = my - c.y;
    const double e = std::sqrt(ux * ux + uy * uy);
    const double d = std::sqrt(wx * wx + wy * wy);
    // A negative B can cancel d; returning false avoids dividing by zero.
    if (B + d == 0.0) return false;
    const double k = A / (B + d);
    *px = k * dx;
    *py = k * dy;
    // With eMin not negative, this test also keeps e above zero for the division.
    if (e > eMin) {
        *px = *px - S * ux / e;
        *py = *py - S * uy / e;
    }
    return true;
}

void CKTERFloatOutline::Draw() {
    CKTBook* pBook = GetBook();
    CDC* pDC = pBook ? pBook->GetCurrentDC() : nullptr;
    ASSERT(pDC != nullptr);
    if (!pDC || !m_pElement || !IsOnScreen(pBook)) return;
    if (!m_bOutlineValid) BuildOutline(pDC);
    // An outline without vertices draws nothing.
    if (m_restOutline.m_nPoints == 0) return;
    FillOutline(pDC, CKTGlyphRegion(m_outline), m_pElement->GetAbsolutePoint(), m_crColor);
}
