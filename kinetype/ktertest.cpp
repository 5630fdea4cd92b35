/*
 * A mask renderer built with zero ints per pixel, so it never keeps a mask: on pre-step it builds
 * only the outline of a non-blank glyph, when the current book has a device context.
 */
#include "kinetype/ktertest.h"

#include "kinetype/ktbook.h"
#include "kinetype/ktglobals.h"

IMPLEMENT_SERIAL(CKTERTest, CKTMaskRenderer, 0)

CKTERTest::CKTERTest() : CKTMaskRenderer(RENDERER_TEST, 0) {}

CKTElementRenderer* CKTERTest::Clone() { return new CKTERTest; }

void CKTERTest::OnPreStep() {
    if (IsBlank() || m_bCacheValid || !g_pCurrentBook) return;
    if (CDC* pDC = g_pCurrentBook->GetCurrentDC()) BuildCache(pDC);
}

void CKTERTest::BuildCache(CDC* pDC) {
    if (m_bCacheValid) return;
    if (!CKTERDefault::IsControlCode(m_cChar)) {
        ASSERT(pDC != nullptr);
        if (!pDC || !BuildOutline(pDC)) return;
    }
    m_bCacheValid = 1;
    // Left stale so that the next GetExtent takes the outline's region box, or the metrics box for
    // a control code.
    m_bExtentValid = 0;
}

void CKTERTest::Serialize(CArchive& ar) { CKTElementRenderer::Serialize(ar); }
