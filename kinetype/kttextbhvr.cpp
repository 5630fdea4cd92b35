/*
 * Builds glyphs for the behaviours that rewrite a word's text in place, and clears an element's
 * children.
 */
#include "kinetype/kttextbhvr.h"

#include "kinetype/ktelementrenderer.h"
#include "kinetype/kterdefault.h"
#include "kinetype/ktglobals.h"
#include "kinetype/ktglyph.h"

// The glyph constructor leaves the renderer out while g_bLoading is set.
CKTGlyph* KTNewBareGlyph() {
    // Puts back the previous g_bLoading on every exit, including a throwing new.
    struct Restore {
        BYTE b = g_bLoading;
        ~Restore() { g_bLoading = b; }
    } restore;
    g_bLoading = 1;
    return new CKTGlyph;
}

CKTGlyph* KTNewGlyph(const CKTElement* pStyle, char c, CKTElementRenderer* pRenderer) {
    CKTGlyph* pGlyph = KTNewBareGlyph();
    pGlyph->SetFont(pStyle->GetFont());
    pGlyph->SetColor(pStyle->GetColor());
    pGlyph->SetChar(c);
    pGlyph->SetAutoLayout();
    CKTElementRenderer* pNew = pRenderer ? pRenderer->Clone() : nullptr;
    if (!pNew) pNew = new CKTERDefault;
    // A renderer the glyph refuses is deleted, so it is not leaked.
    if (!pGlyph->SetRenderer(pNew, TRUE)) delete pNew;  // a parentless glyph takes it
    return pGlyph;
}

void KTKillChildren(CKTElement* pElement) { pElement->KillChildren(); }
