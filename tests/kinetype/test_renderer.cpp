// Renderers: the calls an element makes into its renderer and their order, copies handed down to the
// children, event registration and dispatch, and the default renderer's extent and drawing.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "kinetype/kterdefault.h"
#include "kttesthelp.h"
#include "ktrecorder.h"
#include "test_element_fixture.h"

using kttest::Font;
using kttest::GlyphOf;
using kttest::NewGlyph;
using kttest::NewWord;
typedef std::vector<std::string> Strings;

// Registers CKTLogRenderer for serialization under CKTElementRenderer with schema 0, so that
// loading a stored glyph can create its renderer by class name once it has been registered with
// AfxRegisterClass.
IMPLEMENT_SERIAL(CKTLogRenderer, CKTElementRenderer, 0)
std::vector<std::string>* CKTLogRenderer::g_pRendererLog = nullptr;

// Logs before the null check, so detaching logs "element:none" and returns with m_pElement and the
// children's renderers left as they were.
void CKTLogRenderer::SetElement(CKTElement* p, BYTE bFlag) {
    Log(p ? "element:" + std::to_string(p->GetKind()) : std::string("element:none"));
    if (!p) return;
    m_pElement = p;
    GiveChildrenClones(p, bFlag);
}

namespace {

// Sends the log of every CKTLogRenderer in a test into m_log, where whole-vector comparisons check
// both order and count.
class RendererTest : public kttest::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        CKTLogRenderer::g_pRendererLog = &m_log;
    }
    void TearDown() override {
        // Cleared after the base TearDown, so renderers deleted while the scene is torn down still
        // log into m_log, which lives as long as the fixture.
        SceneTest::TearDown();
        CKTLogRenderer::g_pRendererLog = nullptr;
    }
    // Walks the book's listener list for one event in list order, so a test can check where a
    // registration landed as well as whether it exists.
    std::vector<CKTComponent*> Listeners(int nEvent) {
        std::vector<CKTComponent*> v;
        for (POSITION pos = m_pBook->GetFirstListenerPosition(nEvent); pos;) v.push_back(m_pBook->GetNextListener(nEvent, pos));
        return v;
    }
    Strings m_log;
};

// ---- what the element pushes, in which order ------------------------------------------------------

TEST_F(RendererTest, SetRendererPushesFontSizeColourCharThenElement) {
    CKTGlyph* g = NewGlyph('a', 160);
    g->SetColor(255);
    // Setting the renderer pushes font, size, colour and character before the element; the size
    // logged is a tenth of the font height (160 gives 16).
    g->SetRenderer(new CKTLogRenderer, TRUE);
    EXPECT_EQ(m_log, (Strings{"font:160", "size:16", "color:255", "char:a", "element:5"}));

    // A word pushes no character; its renderer hands each glyph a copy, which gets its glyph's values.
    m_log.clear();
    CKTWord* pWord = NewWord("xy");
    pWord->SetColor(7);
    pWord->SetRenderer(new CKTLogRenderer, TRUE);
    EXPECT_EQ(m_log, (Strings{"font:160", "size:16", "color:7", "element:4",                 // the word's
                              "font:160", "size:16", "color:7", "char:x", "element:5",       // x's copy
                              "font:160", "size:16", "color:7", "char:y", "element:5"}));    // y's copy
    m_log.clear();
    delete pWord;
    delete g;
    // Only CKTLogRenderer logs "deleted", so the default renderers that the log renderers replaced
    // add nothing here.
    EXPECT_EQ(m_log, (Strings{"deleted", "deleted", "deleted", "deleted"}));  // y, x, the word's, g's
}

TEST_F(RendererTest, FontGoesToTheOwnRendererFirstSizeToTheChildrenFirst) {
    CKTWord* pWord = NewWord("q");
    pWord->SetRenderer(new CKTLogRenderer, TRUE);
    m_log.clear();
    pWord->SetFont(Font(200));
    EXPECT_EQ(m_log, (Strings{"font:200", "font:200"}));  // the word's renderer, then the glyph's
    m_log.clear();
    pWord->SetFontSize(9);
    // The size goes down and the font height follows at ten times the size: 9 gives a height of
    // 90, the same ratio as 160 and 16 above.
    EXPECT_EQ(m_log, (Strings{"size:9", "font:90", "size:9", "font:90"}));  // the glyph's pair first
    m_log.clear();
    pWord->SetColor(3);
    EXPECT_EQ(m_log, (Strings{"color:3", "color:3"}));
    m_log.clear();
    GlyphOf(pWord, 0)->SetChar('z');
    // A glyph's character change reaches only its own renderer; the word's renderer logs nothing.
    EXPECT_EQ(m_log, (Strings{"char:z"}));
    delete pWord;
}

TEST_F(RendererTest, LoadingPushesFontThenColourThenCharacter) {
    // Lets LoadObject find CKTLogRenderer by the class name in the stored bytes.
    AfxRegisterClass(RUNTIME_CLASS(CKTLogRenderer));
    CKTGlyph* g = NewGlyph('k', 120);
    g->SetColor(RGB(9, 8, 7));
    g->SetRenderer(new CKTLogRenderer, TRUE);
    const kttest::Bytes bytes = kttest::StoreObject(g);
    m_log.clear();
    CObject* p;
    {
        CKTLoadingScope loading(KT_FILE_VERSION);
        p = kttest::LoadObject(bytes, RUNTIME_CLASS(CKTGlyph));
    }
    EXPECT_EQ(m_log, (Strings{"font:120", "color:" + std::to_string(RGB(9, 8, 7)), "char:k"}));
    auto* pLoaded = static_cast<CKTGlyph*>(p);
    EXPECT_EQ(pLoaded->GetRenderer()->GetElement(), pLoaded);  // from the renderer's own record
    EXPECT_EQ(pLoaded->GetRenderer()->GetType(), 99);
    delete pLoaded;
    delete g;
}

// ---- copies handed down -------------------------------------------------------------------------

TEST_F(RendererTest, DefaultRendererOnAPassageDrawsOnlyThroughItsGlyphs) {
    CKTPassage* pPassage = AddPassage();
    pPassage->AppendChild(NewWord("ab"), TRUE);
    pPassage->AppendChild(NewWord("c"), TRUE);
    // The passage's renderer is a CKTERDefault, whose clones allow children, so copies reach every
    // word and glyph.
    pPassage->SetRenderer(new CKTERDefault, TRUE);

    std::vector<CKTComponent*> expected;
    for (CKTElement* w = pPassage->GetFirstChild(); w; w = w->GetNextSibling()) {
        ASSERT_EQ(w->GetRendererType(), 1);
        EXPECT_FALSE(w->GetRenderer()->IsRegistered(EV_DRAW));
        for (CKTElement* g = w->GetFirstChild(); g; g = g->GetNextSibling()) {
            EXPECT_TRUE(g->GetRenderer()->IsRegistered(EV_DRAW));
            EXPECT_EQ(g->GetRenderer()->GetElement(), g);
            expected.push_back(g->GetRenderer());
        }
    }
    EXPECT_FALSE(pPassage->GetRenderer()->IsRegistered(EV_DRAW));
    // The draw list holds exactly the glyphs' new renderers in tree order, so a replaced renderer
    // withdraws its registration.
    EXPECT_EQ(Listeners(EV_DRAW), expected);  // the glyphs' old renderers left the list
}

TEST_F(RendererTest, ARefusedCloneIsFreedByTheRenderer) {
    CKTWord* pWord = NewWord("ab");
    AddPassage()->AppendChild(pWord, TRUE);
    auto* pForbid = new CKTLogRenderer;
    pForbid->m_bAllowChildren = FALSE;  // its clones forbid too, but the word's own answer decides
    pWord->SetRenderer(pForbid, TRUE);
    // The word's renderer forbids child renderers: each glyph refuses its clone (freed, logged).
    EXPECT_EQ(m_log, (Strings{"font:160", "size:16", "color:0", "element:4", "deleted", "deleted"}));
    EXPECT_EQ(GlyphOf(pWord, 0)->GetRendererType(), 1);  // the default ones stay
}

// ---- registration and dispatch ------------------------------------------------------------------

class CEventLogRenderer : public CKTElementRenderer {
public:
    explicit CEventLogRenderer(Strings& log) : m_log(log) {}
    void Draw() override { m_log.push_back("draw"); }
    void OnPreStep() override { m_log.push_back("pre"); }
    void OnStep() override { m_log.push_back("step"); }
    void OnPostStep() override { m_log.push_back("post"); }
    Strings& m_log;
};

TEST_F(RendererTest, EventsGoToTheirOwnVirtuals) {
    CEventLogRenderer r(m_log);
    // Runs from -1 through EV_COUNT inclusive, so ids below and above the valid range are sent too
    // and must be ignored.
    for (int e = -1; e <= EV_COUNT; e++) r.OnEvent(e);
    EXPECT_EQ(m_log, (Strings{"draw", "step", "pre", "post"}));  // ids 0, 1, 3, 4; the rest ignored
}

TEST_F(RendererTest, RegistrationIsOncePerEventAndTheDestructorWithdrawsIt) {
    kttest::Log log;
    kttest::CRecorder other(log, "other");
    // Registering another listener on every event first shows that r is appended after it and that
    // r's withdrawal removes only r.
    for (int e = 0; e < EV_COUNT; e++) m_pBook->AddListener(&other, e, 0);
    auto* r = new CKTElementRenderer;
    r->SetEventRegistration(EV_DRAW, TRUE);
    r->SetEventRegistration(EV_DRAW, TRUE);
    r->SetEventRegistration(EV_PRESTEP, TRUE);
    r->SetEventRegistration(EV_STEP, FALSE);        // not registered: nothing
    r->SetEventRegistration(EV_MOUSEMOVE, TRUE);    // not a renderer event: ignored
    EXPECT_FALSE(r->IsRegistered(EV_MOUSEMOVE));
    EXPECT_EQ(Listeners(EV_DRAW), (std::vector<CKTComponent*>{&other, r}));
    EXPECT_EQ(Listeners(EV_PRESTEP), (std::vector<CKTComponent*>{&other, r}));
    EXPECT_EQ(Listeners(EV_MOUSEMOVE), (std::vector<CKTComponent*>{&other}));
    r->SetEventRegistration(EV_PRESTEP, FALSE);
    EXPECT_EQ(Listeners(EV_PRESTEP), (std::vector<CKTComponent*>{&other}));
    // Registering again before the delete makes the destructor withdraw from a list that holds r.
    r->SetEventRegistration(EV_PRESTEP, TRUE);
    delete r;
    for (int e = 0; e < EV_COUNT; e++) EXPECT_EQ(Listeners(e), (std::vector<CKTComponent*>{&other})) << e;
    // The recorder is on the stack, so it leaves every list before the book outlives it.
    for (int e = 0; e < EV_COUNT; e++) m_pBook->RemoveListener(&other, e);
}

TEST_F(RendererTest, BaseAndCloneStartValues) {
    CKTElementRenderer base;
    EXPECT_EQ(base.GetType(), 0);
    // The base renderer clones to null and allows no child renderers, so it hands nothing down.
    EXPECT_EQ(base.Clone(), nullptr);
    EXPECT_FALSE(base.AllowsChildRenderers());
    EXPECT_EQ(base.GetExtent(MemDC()), CRect(0, 0, 0, 0));

    CKTERDefault r;
    r.SetChar('a');
    r.SetColor(5);
    r.SetFont(Font(300));
    CKTElementRenderer* pClone = r.Clone();
    auto* pDefault = dynamic_cast<CKTERDefault*>(pClone);
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(pDefault->GetType(), 1);
    EXPECT_EQ(pDefault->GetChar(), 0);
    EXPECT_EQ(pDefault->GetColor(), 0u);
    EXPECT_EQ(pDefault->GetFont().lfHeight, 0);
    EXPECT_EQ(pDefault->GetElement(), nullptr);
    EXPECT_TRUE(pDefault->AllowsChildRenderers());
    delete pClone;
}

TEST_F(RendererTest, StoredFormIsTypeElementAndFourFlags) {
    CKTERDefault r;
    r.SetEventRegistration(EV_DRAW, TRUE);
    kttest::ByteWriter w;
    // Type 1, then a 16-bit zero, then four 32-bit flags, of which only the first is 1 after
    // EV_DRAW was registered.
    w.newClass("CKTERDefault").u32(1).u16(0).u32(1).u32(0).u32(0).u32(0);
    EXPECT_EQ(kttest::StoreObject(&r), w.b);
    r.SetEventRegistration(EV_DRAW, FALSE);

    CObject* p = kttest::LoadObject(w.b, RUNTIME_CLASS(CKTElementRenderer));
    auto* pLoaded = static_cast<CKTElementRenderer*>(p);
    EXPECT_EQ(pLoaded->GetType(), 1);
    EXPECT_TRUE(pLoaded->IsRegistered(EV_DRAW));  // the flag; the list entry comes from the book's record
    EXPECT_FALSE(pLoaded->IsRegistered(EV_PRESTEP));
    pLoaded->ForgetLinks();  // not in any list
    delete pLoaded;
}

// ---- the default renderer's extent and drawing ----------------------------------------------------

TEST_F(RendererTest, ExtentComesFromTheGlyphMetrics) {
    struct Case {
        char c;
        const char* what;
    } cases[] = {{'a', "letter"}, {'g', "descender"}, {' ', "space: -black box height to 0"}, {'\r', "line break: a line high"}};
    for (const Case& c : cases) {
        CKTERDefault r;
        r.SetFont(Font(240));
        r.SetChar(c.c);
        EXPECT_EQ(r.GetExtent(MemDC()), kttest::ExpectedExtent(MemDC(), Font(240), c.c)) << c.what;
        EXPECT_GT(r.GetExtent(MemDC()).Width(), 0) << c.what;
    }
    CKTERDefault r;
    r.SetFont(Font(240));
    EXPECT_EQ(r.GetExtent(MemDC()), CRect(0, 0, 0, 0));  // no character
    r.SetChar('a');
    EXPECT_EQ(r.GetExtent(nullptr), CRect(0, 0, 0, 0));  // no DC
    r.SetChar(static_cast<char>(200));
    EXPECT_EQ(r.GetExtent(MemDC()), CRect(0, 0, 0, 0));  // negative as a signed char: no metrics
    const CRect space = kttest::ExpectedExtent(MemDC(), Font(240), ' ');
    EXPECT_EQ(space.bottom, 0);
}

// Red pixels of the window's surface and their bounding box.
struct Ink {
    // The box starts inverted, so the first red pixel sets all four sides; with no red pixel it
    // stays inverted and is only read when ink was found.
    int n = 0;
    CRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
};
Ink RedInk(const gdi::Surface& s) {
    Ink ink;
    for (int y = 0; y < s.Height(); y++)
        for (int x = 0; x < s.Width(); x++)
            if ((s.Row(y)[x] >> 16) & 0xFF) {
                ink.n++;
                ink.box.left = std::min<LONG>(ink.box.left, x);
                ink.box.top = std::min<LONG>(ink.box.top, y);
                // Right and bottom are one past the last inked pixel, matching CRect's exclusive
                // right and bottom edges.
                ink.box.right = std::max<LONG>(ink.box.right, x + 1);
                ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
            }
    return ink;
}

TEST_F(RendererTest, DrawWritesTheCharacterOnItsBaselineAndRestoresTheDC) {
    struct Case {
        char c;
        CKTVector at;
        bool inked;
        const char* what;
    } cases[] = {
        {'H', CKTVector(100, 100, 0), true, "a letter"},
        {'\r', CKTVector(100, 100, 0), false, "a line break"},
        {static_cast<char>(200), CKTVector(100, 100, 0), false, "a code from 128 up"},
        {'\x01', CKTVector(100, 100, 0), false, "a control character"},
        {'H', CKTVector(700, 100, 0), false, "outside the client rectangle"},
        {'H', CKTVector(-5.5, 100, 0), true, "partly outside (a visibility test, not a clip)"},
    };
    CDC* pPaint = m_wnd.GetPaintDC();
    for (const Case& c : cases) {
        m_wnd.GetSurface().Create(640, 480);
        CKTGlyph* g = NewGlyph(c.c, 360);
        g->SetColor(RGB(255, 0, 0));
        g->MoveBy(c.at);
        pPaint->SetTextAlign(TA_TOP | TA_RIGHT);
        pPaint->SetBkMode(OPAQUE);
        m_pBook->Draw(pPaint);
        EXPECT_EQ(pPaint->GetTextAlign(), TA_TOP | TA_RIGHT) << c.what;
        EXPECT_EQ(pPaint->GetBkMode(), OPAQUE) << c.what;
        const Ink ink = RedInk(m_wnd.GetSurface());
        EXPECT_EQ(ink.n > 0, c.inked) << c.what;
        // Skips the case at x = -5.5, whose ink is cut at the surface's left edge and cannot be
        // compared with the glyph's bounds.
        if (c.inked && c.at.x > 0) {
            // Baseline origin at the absolute position: 'H' sits on the baseline, inside its bounds.
            const CRect rc = g->GetAbsoluteBounds();
            // The ink ends on the row of the truncated y, so the character's baseline sits at the
            // glyph's absolute position.
            EXPECT_EQ(ink.box.bottom, TruncToInt(c.at.y)) << c.what;
            EXPECT_GE(ink.box.left, rc.left) << c.what;
            EXPECT_LE(ink.box.right, rc.right) << c.what;
            EXPECT_GE(ink.box.top, rc.top) << c.what;
        }
        delete g;
    }
}

TEST_F(RendererTest, TheDefaultRendererStepsNothing) {
    CKTGlyph* g = NewGlyph('a');
    CKTElementRenderer* r = g->GetRenderer();
    // A glyph's default renderer registers for drawing only, never for the three step events.
    EXPECT_TRUE(r->IsRegistered(EV_DRAW));
    EXPECT_FALSE(r->IsRegistered(EV_PRESTEP));
    EXPECT_FALSE(r->IsRegistered(EV_STEP));
    EXPECT_FALSE(r->IsRegistered(EV_POSTSTEP));
    r->SetElement(nullptr, TRUE);  // detach: leaves the draw list
    EXPECT_FALSE(r->IsRegistered(EV_DRAW));
    // The draw list is empty because this glyph's renderer was its only entry.
    EXPECT_TRUE(Listeners(EV_DRAW).empty());
    delete g;
}

}  // namespace
