// CKTERDefault (type 1): the plain style. It writes the glyph's character in the element's font and
// colour with its baseline origin at the glyph's absolute position, on event 0, and only on a glyph.
//
// It keeps no drawing objects between calls: every draw and every measurement creates its point
// font, selects it, uses it, reselects the old one and deletes it; the text alignment and background
// mode a draw changes are restored before it returns (the text colour is left set).
//
// Stored form: the base part only (font and colour come from the element's record, the character
// from the glyph's, the registrations from the book's listener lists).
#pragma once

#include "kinetype/ktelementrenderer.h"

class CKTERDefault : public CKTElementRenderer {
    DECLARE_SERIAL(CKTERDefault)

public:
    // Type 1, colour 0, character 0, a zeroed font.
    CKTERDefault();

    // A new CKTERDefault with start values (the child pushes its own font, colour and character).
    CKTElementRenderer* Clone() override;
    // Draws the character (codes 32 to 126; control codes, the line break among them, and codes from
    // 128 up are not drawn) when the glyph's absolute bounds meet the book's client rectangle.
    void Draw() override;
    void OnPreStep() override;
    void OnStep() override;
    void OnPostStep() override;
    // NULL: leaves the draw list. Otherwise remembers the element, joins the draw list when it is a
    // glyph, and hands each child a clone.
    void SetElement(CKTElement* pElement, BYTE bFlag) override;
    BOOL AllowsChildRenderers() override;  // TRUE
    // MeasureMetrics of the character; (0, 0, 0, 0) with no character, no DC or no font.
    CRect GetExtent(CDC* pDC) override;
    void SetChar(char c) override;          // stores it; the element's bounds become stale
    void SetColor(COLORREF cr) override;    // stores it
    void SetFont(LOGFONT lf) override;      // stores it; the element's bounds become stale
    void SetPointSize(int nPoints) override;  // the element's bounds become stale (lfHeight counts)

    COLORREF GetColor() const { return m_crColor; }
    LOGFONT GetFont() const { return m_logFont; }
    char GetChar() const { return m_cChar; }

    void Serialize(CArchive& ar) override;

    // The control codes 0 to 31 (the line break among them) and 127: no renderer draws them, yet they
    // keep the size MeasureMetrics gives them, which the line flow and the caret use.
    static BOOL IsControlCode(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 32 || u == 127 ? TRUE : FALSE;
    }
    // The extent of c, relative to its baseline origin (y down), from its glyph metrics in the point
    // font of lf on pDC: x from the black box's origin to it plus the advance; y over the black box,
    // for the space and the character 0 from minus the black box's height to 0, for the other control
    // codes from minus the font's ascent to its descent (its text metrics), so that a line break is one
    // line high and the line flow starts the next line where this one's descenders end. A code from
    // 128 up is passed on sign-extended, which the metrics call refuses: the rectangle is then empty at
    // 0. FALSE, and *pExtent unchanged, when the font cannot be made or selected.
    static BOOL MeasureMetrics(CDC* pDC, const LOGFONT& lf, char c, CRect* pExtent);

protected:
    COLORREF m_crColor;
    LOGFONT m_logFont;
    char m_cChar;
};
