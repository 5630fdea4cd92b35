// Line breaks in every softtype: a line break draws no ink, and the line flow moves the next line down
// by the font's line height (ascent plus descent), whichever renderer draws the glyphs.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kinetype/kterclay.h"
#include "kinetype/ktercolorstatic.h"
#include "kinetype/kterdefault.h"
#include "kinetype/kterdrift.h"
#include "kinetype/ktererodeedge.h"
#include "kinetype/ktererosion.h"
#include "kinetype/kterlens.h"
#include "kinetype/kterparticle.h"
#include "kinetype/kterpull.h"
#include "kinetype/kterpulse.h"
#include "kinetype/ktersplatter.h"
#include "kinetype/ktertrail.h"
#include "kinetype/ktertransparent.h"
#include "platform/gdi/font.h"
#include "rendererfixture.h"

namespace {

using rtest::Font;

struct SoftType {
    const char* name;
    std::function<CKTElementRenderer*()> make;
};

template <class R>
CKTElementRenderer* Make() {
    return new R;
}

// The thirteen softtypes a user can choose.
const SoftType kSoftTypes[] = {
    {"default", Make<CKTERDefault>},       {"particle", Make<CKTERParticle>},
    {"lens", Make<CKTERLens>},             {"pull", Make<CKTERPull>},
    {"pulse", Make<CKTERPulse>},           {"disintegrate", Make<CKTERSplatter>},
    {"erosion", Make<CKTERErosion>},       {"clay", Make<CKTERClay>},
    {"drift", Make<CKTERDrift>},           {"erode edge", Make<CKTERErodeEdge>},
    {"colorstatic", Make<CKTERColorStatic>}, {"trail", Make<CKTERTrail>},
    {"transparent", Make<CKTERTransparent>},
};

// Faces of different make: DejaVu (a missing glyph with its own outline), Liberation Serif (none: the
// box stands in), the URW fonts and the math face a catalogue may list first. A face that is not
// installed falls back to DejaVu Sans, which is then tried again.
const char* const kFaces[] = {"DejaVu Sans", "DejaVu Serif", "Liberation Serif", "Nimbus Roman", "DejaVu Math TeX Gyre"};

class LineBreaks : public rtest::RendererTest {
protected:
    // Room for two lines of the math face at 48 points (its line is 273 pixels high).
    static constexpr int kPageWidth = 400;
    static constexpr int kPageHeight = 720;

    void SetUp() override {
        rtest::RendererTest::SetUp();
        m_pBook->SetRunState(0);  // at rest: nothing moves between paints
        m_wnd.GetSurface().Create(kPageWidth, kPageHeight);
        m_wnd.SetClientRect(CRect(0, 0, kPageWidth, kPageHeight));
    }

    // The text typed into a new passage at (x, y) in font lf: letters run into words, every other
    // character (the line break too) is a word of its own, and each glyph is drawn by make() from
    // before it joins the flow (an empty make: the glyph's own default renderer).
    CKTPassage* Type(const std::string& text, int x, int y, const LOGFONT& lf,
                     const std::function<CKTElementRenderer*()>& make = {}) {
        auto* pPassage = new CKTPassage;
        m_pBook->GetRoot()->AppendChild(pPassage, FALSE);
        pPassage->MoveBy(CKTVector(x, y, 0.0));
        CKTWord* pWord = nullptr;
        for (char c : text) {
            const bool bLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!bLetter || !pWord) {
                pWord = new CKTWord;
                pWord->SetFont(lf);
                pPassage->AppendChild(pWord, TRUE);
            }
            auto* pGlyph = new CKTGlyph;
            pGlyph->SetFont(lf);
            pGlyph->SetChar(c);
            if (make) {
                EXPECT_TRUE(pGlyph->SetRenderer(make(), TRUE));
            }
            pWord->AppendChild(pGlyph, TRUE);
            if (!bLetter) pWord = nullptr;
        }
        return pPassage;
    }

    // The passage's words, line by line (a word that starts with a line break ends its line).
    static std::vector<std::vector<CKTElement*>> Lines(CKTElement* pPassage) {
        std::vector<std::vector<CKTElement*>> lines(1);
        for (CKTElement* w = pPassage->GetFirstChild(); w; w = w->GetNextSibling()) {
            lines.back().push_back(w);
            if (Glyph(w, 0)->GetChar() == '\r') lines.emplace_back();
        }
        return lines;
    }

    // The box of the pixels a paint inks (not paper) when only the glyphs of these words and glyphs
    // draw; empty when nothing is inked.
    CRect InkOf(const std::vector<CKTElement*>& drawn) {
        std::vector<CKTElementRenderer*> hidden;
        for (CKTElement* p = m_pBook->GetRoot()->GetFirstChild(); p; p = p->GetNextSibling())
            for (CKTElement* w = p->GetFirstChild(); w; w = w->GetNextSibling())
                for (CKTElement* g = w->GetFirstChild(); g; g = g->GetNextSibling()) {
                    bool bDrawn = false;
                    for (CKTElement* d : drawn) bDrawn = bDrawn || d == g || d == w;
                    CKTElementRenderer* r = g->GetRenderer();
                    if (bDrawn || !r || !r->IsRegistered(EV_DRAW)) continue;
                    r->SetEventRegistration(EV_DRAW, FALSE);
                    hidden.push_back(r);
                }
        const CRect box = PaintedInk();
        for (CKTElementRenderer* r : hidden) r->SetEventRegistration(EV_DRAW, TRUE);
        return box;
    }
    // A paint of everything on white paper, and the box of what it inks.
    CRect PaintedInk() {
        CDC* pDC = m_wnd.GetPaintDC();
        pDC->FillSolidRect(0, 0, kPageWidth, kPageHeight, kPaper);
        m_pBook->Draw(pDC);
        const gdi::Surface& s = m_wnd.GetSurface();
        CRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for (int y = 0; y < s.Height(); y++)
            for (int x = 0; x < s.Width(); x++)
                if ((s.Row(y)[x] & 0xFFFFFF) != 0xFFFFFF) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.left <= box.right ? box : CRect(0, 0, 0, 0);
    }
    // Ascent plus descent of the point font, as the DC's text metrics give them.
    int LineHeight(const LOGFONT& lf) {
        CFont font;
        EXPECT_TRUE(font.CreatePointFontIndirect(&lf));
        CFont* pOld = MemDC()->SelectObject(&font);
        TEXTMETRIC tm{};
        EXPECT_TRUE(MemDC()->GetTextMetrics(&tm));
        MemDC()->SelectObject(pOld);
        return tm.tmAscent + tm.tmDescent;
    }
    void Clear() {
        while (CKTElement* p = m_pBook->GetRoot()->GetFirstChild()) delete p;
    }
};

// Typed in the default softtype, then the whole text switched to another (the text keeps its
// positions): nothing is drawn right of the first line's last letter, where the line break stands.
// The second line is the shorter, so all ink there would be the line break's.
TEST_F(LineBreaks, NoSoftTypeInksALineBreak) {
    for (const char* face : kFaces) {
        const LOGFONT lf = Font(240, face);
        for (const SoftType& st : kSoftTypes) {
            SCOPED_TRACE(std::string(face) + ", " + st.name);
            CKTPassage* pPassage = Type("goose\ras", 20, 60, lf);
            ASSERT_TRUE(pPassage->SetRenderer(st.make(), TRUE));
            CKTElement* pGoose = pPassage->GetFirstChild();
            const CRect last = InkOf({pGoose->GetLastChild()});
            ASSERT_FALSE(last.IsRectEmpty());
            const CRect all = PaintedInk();
            EXPECT_LE(all.right, last.right) << "ink up to x " << all.right << ", the last letter's ends at " << last.right;
            Clear();
        }
    }
}

// Every control code draws nothing, in any softtype, and keeps the size the default renderer gives it:
// the advance of its glyph, and the line height (the character 0: none).
TEST_F(LineBreaks, NoControlCodeInks) {
    const LOGFONT lf = Font(240);
    for (int c : {0, 1, 9, 10, 13, 27, 31, 127}) {
        CKTERDefault plain;
        plain.SetFont(lf);
        plain.SetChar(static_cast<char>(c));
        const CRect extent = plain.GetExtent(MemDC());
        for (const SoftType& st : kSoftTypes) {
            SCOPED_TRACE(std::string(st.name) + ", code " + std::to_string(c));
            CKTPassage* pPassage = Type(std::string(1, static_cast<char>(c)), 40, 60, lf, st.make);
            CKTElement* pGlyph = pPassage->GetFirstChild()->GetFirstChild();
            EXPECT_TRUE(PaintedInk().IsRectEmpty());
            if (c != 0) {
                EXPECT_EQ(pGlyph->GetBounds(), extent);
                EXPECT_GT(extent.Width(), 0);
                EXPECT_EQ(extent.Height(), LineHeight(lf));
            }
            Clear();
        }
    }
}

// Typed in each softtype: "gy" over "Hb" at three sizes. The next line starts one line height lower
// in every softtype, so the descenders of the upper line stay above the capitals of the lower one.
TEST_F(LineBreaks, TheNextLineIsOneLineHeightLowerInEverySoftType) {
    for (const char* face : kFaces) {
        for (LONG lfHeight : {100, 240, 480}) {
            const LOGFONT lf = Font(lfHeight, face);
            const int nLine = LineHeight(lf);
            for (const SoftType& st : kSoftTypes) {
                SCOPED_TRACE(std::string(face) + ", " + std::to_string(lfHeight / 10) + " pt, " + st.name);
                CKTPassage* pPassage = Type("gy\rHb", 20, 10 + nLine, lf, st.make);
                const auto lines = Lines(pPassage);
                ASSERT_EQ(lines.size(), 2u);
                const int nPitch = lines[1].front()->GetAbsolutePoint().y - lines[0].front()->GetAbsolutePoint().y;
                EXPECT_EQ(nPitch, nLine);
                const CRect upper = InkOf(lines[0]), lower = InkOf(lines[1]);
                ASSERT_FALSE(upper.IsRectEmpty());
                ASSERT_FALSE(lower.IsRectEmpty());
                EXPECT_GE(lower.top, upper.bottom) << "the lower line's top ink row " << lower.top
                                                   << ", the upper line's lowest " << upper.bottom - 1;
                Clear();
            }
        }
    }
}

}  // namespace
