/*
 * Measures and draws one character for the plain renderer. The element pushes font, colour and
 * character in through the setters, and the two setters that change size mark the element's bounds
 * stale. The element then asks GetExtent, which uses MeasureMetrics on a temporary point font.
 * Draw runs only after SetElement has registered it for a glyph, and it writes the character at
 * the glyph's baseline origin. MeasureMetrics is static, and the outline renderers call it for
 * their metrics box.
 */
#include "kinetype/kterdefault.h"

#include <cstring>

#include "kinetype/ktbook.h"
#include "kinetype/ktelement.h"
#include "kinetype/ktglobals.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

IMPLEMENT_SERIAL(CKTERDefault, CKTElementRenderer, 0)

CKTERDefault::CKTERDefault() : CKTElementRenderer(RENDERER_DEFAULT), m_crColor(0), m_cChar(0) {
    std::memset(&m_logFont, 0, sizeof m_logFont);
}

CKTElementRenderer* CKTERDefault::Clone() { return new CKTERDefault; }

void CKTERDefault::SetElement(CKTElement* pElement, BYTE bFlag) {
    if (!pElement) {
        SetEventRegistration(EV_DRAW, FALSE);
        return;
    }
    m_pElement = pElement;
    if (pElement->GetKind() == KIND_GLYPH) SetEventRegistration(EV_DRAW, TRUE);
    GiveChildrenClones(pElement, bFlag);
}

BOOL CKTERDefault::AllowsChildRenderers() { return TRUE; }

CRect CKTERDefault::GetExtent(CDC* pDC) {
    CRect rc(0, 0, 0, 0);
    // When MeasureMetrics fails it leaves rc untouched, so a font that cannot be made also yields
    // the empty rectangle.
    if (m_cChar != 0 && pDC) MeasureMetrics(pDC, m_logFont, m_cChar, &rc);
    return rc;
}

BOOL CKTERDefault::MeasureMetrics(CDC* pDC, const LOGFONT& lf, char c, CRect* pExtent) {
    CFont font;
    if (!font.CreatePointFontIndirect(&lf)) return FALSE;
    // The old font must be selected back before font is destroyed at return, because GDI does not
    // delete a font that is still selected into a DC.
    CFont* pOldFont = pDC->SelectObject(&font);
    if (!pOldFont) return FALSE;  // a DC that takes no font measures nothing
    GLYPHMETRICS gm;
    std::memset(&gm, 0, sizeof gm);
    MAT2 identity;
    std::memset(&identity, 0, sizeof identity);
    // eM11 and eM22 are fixed-point values with integer part 1, which gives the identity
    // transform, so the metrics are neither scaled nor rotated.
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    // The character as a signed value: codes from 128 up become large numbers the call refuses (gm
    // stays zero).
    if (pDC->GetGlyphOutline(static_cast<UINT>(static_cast<int>(c)), GGO_METRICS, &gm, 0, nullptr, &identity) ==
        GDI_ERROR)
        std::memset(&gm, 0, sizeof gm);
    // A control code stands for the whole line: its height is the font's line height.
    TEXTMETRIC tm;
    std::memset(&tm, 0, sizeof tm);
    const bool bLine = c != 0 && IsControlCode(c);
    // Read while the point font is still selected; after the reselect below, the metrics would be
    // those of the old font.
    if (bLine) pDC->GetTextMetrics(&tm);
    pDC->SelectObject(pOldFont);

    const LONG x = gm.gmptGlyphOrigin.x;
    const LONG nBlackY = static_cast<LONG>(gm.gmBlackBoxY);
    // Example for a letter with glyph origin (1, 10), black box height 12 and advance 9: the last
    // branch gives (1, -10, 10, 2), ten pixels above the baseline and two below.
    if (bLine)
        pExtent->SetRect(x, -tm.tmAscent, x + gm.gmCellIncX, tm.tmDescent);
    else if (c == ' ' || c == 0)
        pExtent->SetRect(x, -nBlackY, x + gm.gmCellIncX, 0);
    else
        pExtent->SetRect(x, -gm.gmptGlyphOrigin.y, x + gm.gmCellIncX, -gm.gmptGlyphOrigin.y + nBlackY);
    return TRUE;
}

void CKTERDefault::Draw() {
    if (!m_pElement) return;
    CKTBook* pBook = g_pCurrentBook;
    if (!pBook) return;
    const CRect rcClient = pBook->GetClientRect();
    const CRect rcGlyph = m_pElement->GetAbsoluteBounds();
    CRect rcMeet;
    if (!rcMeet.IntersectRect(&rcClient, &rcGlyph)) return;
    CDC* pDC = pBook->GetCurrentDC();
    ASSERT(pDC != nullptr);
    if (!pDC) return;
    if (IsControlCode(m_cChar) || static_cast<signed char>(m_cChar) < 0) return;  // also codes from 128 up

    const CPoint pt = m_pElement->GetAbsolutePoint();
    // Baseline alignment makes pt the same baseline origin that MeasureMetrics measures from, and
    // transparent mode paints only the glyph's pixels.
    const UINT nOldAlign = pDC->SetTextAlign(TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    const int nOldBkMode = pDC->SetBkMode(TRANSPARENT);
    CFont font;
    const BOOL bCreated = font.CreatePointFontIndirect(&m_logFont);
    ASSERT(bCreated);
    CFont* pOldFont = bCreated ? pDC->SelectObject(&font) : nullptr;
    ASSERT(pOldFont != nullptr);
    pDC->SetTextColor(m_crColor);
    pDC->TextOut(pt.x, pt.y, &m_cChar, 1);
    if (pOldFont) VERIFY(pDC->SelectObject(pOldFont) != nullptr);
    pDC->SetBkMode(nOldBkMode);
    pDC->SetTextAlign(nOldAlign);
}

void CKTERDefault::OnPreStep() {}
void CKTERDefault::OnStep() {}
void CKTERDefault::OnPostStep() {}

void CKTERDefault::SetChar(char c) {
    m_cChar = c;
    if (m_pElement) m_pElement->InvalidateBounds();
}

void CKTERDefault::SetColor(COLORREF cr) { m_crColor = cr; }

void CKTERDefault::SetFont(LOGFONT lf) {
    m_logFont = lf;
    if (m_pElement) m_pElement->InvalidateBounds();
}

void CKTERDefault::SetPointSize(int) {
    if (m_pElement) m_pElement->InvalidateBounds();
}

void CKTERDefault::Serialize(CArchive& ar) { CKTElementRenderer::Serialize(ar); }
