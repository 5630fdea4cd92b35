// The behaviour commands: every recipe (what the book gets, in what order, which elements, who
// listens, the triggers' lists, the parameters), the dialogs' pre-fill and write-back, "add same",
// "remove" and "remove all", the editor of a behaviour in use, and the scene changing while a dialog
// is open.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "appfixture.h"
#include "kinetype/kt1dcollisiondetbhvr.h"
#include "kinetype/ktaccelerateoncollision.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktbounceoncollision.h"
#include "kinetype/ktconnbyspringsbhvr.h"
#include "kinetype/ktcruisebhvr.h"
#include "kinetype/ktcryptographicbhvr.h"
#include "kinetype/ktelementrenderer.h"
#include "kinetype/ktexplodebhvr.h"
#include "kinetype/ktfadebhvr.h"
#include "kinetype/ktfocalfade.h"
#include "kinetype/ktglyph.h"
#include "kinetype/ktgravitybhvr.h"
#include "kinetype/ktiscolortrigger.h"
#include "kinetype/ktlexicon.h"
#include "kinetype/ktloadfilebhvr.h"
#include "kinetype/ktmouseeventintrigger.h"
#include "kinetype/ktmovetomousebhvr.h"
#include "kinetype/ktpassage.h"
#include "kinetype/ktpulledtrigger.h"
#include "kinetype/ktscrollbhvr.h"
#include "kinetype/ktsequencialbhvr.h"
#include "kinetype/ktsetelementrendererbhvr.h"
#include "kinetype/ktstayinwindowbhvr.h"
#include "kinetype/ktsynshiftbhvr.h"
#include "kinetype/ktthrobbhvr.h"
#include "kinetype/kttext.h"
#include "kinetype/kttimetrigger.h"
#include "kinetype/kttriggerbhvr.h"
#include "kinetype/ktviralbhvr.h"
#include "kinetype/ktviscousdragbhvr.h"
#include "kinetype/ktwavebhvr.h"
#include "kinetype/ktword.h"
#include "platform/crt/crt.h"
#include "pumenu/commandids.h"
#include "quillstorm/focalfadebhvrdialog.h"

namespace {

// A lexicon that knows no word (the synonym shift looks its words up when they are attached).
class CNoWords : public CKTLexicon {
public:
    // Reports success, so this lexicon can be installed as the global one in SetUp without any
    // word data behind it.
    BOOL Init() override { return TRUE; }
    // Every lookup answers with no synsets, whatever the arguments, so the synonym shift that its
    // recipe attaches to the word finds nothing to swap in.
    std::vector<KTSynset> FindSynsets(const char*, int, int, int) override { return {}; }
};

// Turns a behaviour or element into its runtime class name. The name is used in failure messages
// and in the class lists compared against RecipeCase::added. A null pointer reads as "(null)"
// instead of being dereferenced.
std::string ClassOf(const CObject* p) { return p ? p->GetRuntimeClass()->m_lpszClassName : "(null)"; }

// Copies the book's behaviour list from head to tail, so the vector's order is the book's order.
// Run relies on a command's new entries being appended at that tail.
std::vector<CKTBehavior*> BookBehaviors(const CKTBook* pBook) {
    std::vector<CKTBehavior*> out;
    for (POSITION pos = pBook->GetFirstBehaviorPosition(); pos;) out.push_back(pBook->GetNextBehavior(pos));
    return out;
}

// Gives the first attached element, or nullptr when the behaviour holds none, so a one-element
// check needs no loop.
CKTElement* FirstElement(const CKTBehavior* p) {
    POSITION pos = p->GetFirstElementPosition();
    return pos ? p->GetNextElement(pos) : nullptr;
}

template <class T>
T* As(CKTBehavior* p) {
    // The dynamic type is checked with a non-fatal expectation. A wrong class is reported under
    // its real name through ClassOf, and the cast result is returned either way.
    auto* t = dynamic_cast<T*>(p);
    EXPECT_NE(t, nullptr) << ClassOf(p);
    return t;
}

// Each test gets a started app with a view, the word-less lexicon and a reset random sequence. The
// helpers build text, set the selection and run a command while capturing exactly what the book
// gained.
class Behaviors : public AppFixture {
protected:
    CNoWords m_lexicon;
    // Whatever lexicon was installed before SetUp; TearDown puts it back.
    CKTLexicon* m_pOldLexicon = nullptr;

    void SetUp() override {
        AppFixture::SetUp();
        // ASSERT here stops the test when the app or its view is missing, since every helper goes
        // through View() and Book().
        ASSERT_TRUE(Start());
        ASSERT_TRUE(View());
        // KTSetLexicon hands back the lexicon it replaces, which is kept to be restored later.
        m_pOldLexicon = KTSetLexicon(&m_lexicon);
        // Reseeds the C runtime generator so that the random recipes draw the sequence
        // RandSequence computes.
        crt::reset_rand();
    }
    void TearDown() override {
        // Restored before the fixture's own teardown, so the global lexicon no longer points at
        // m_lexicon once this object is destroyed.
        KTSetLexicon(m_pOldLexicon);
        AppFixture::TearDown();
    }

    CQuillView* v() const { return View(); }

    // A passage at (x, y) holding one word of the given characters, in the book.
    CKTPassage* AddText(const char* text, int x = 40, int y = 120) {
        // The offset is applied before the passage joins the root, so the word and glyphs appended
        // afterwards sit inside a passage already at (x, y).
        auto* pPassage = new CKTPassage;
        pPassage->MoveBy(x, y);
        Book()->GetRoot()->AppendChild(pPassage, TRUE);
        auto* pWord = new CKTWord;
        pPassage->AppendChild(pWord, TRUE);
        // One glyph per character, in order, so Glyph(p, i) is the i-th character. An empty string
        // gives a word with no glyphs.
        for (const char* c = text; *c; ++c) {
            auto* pGlyph = new CKTGlyph;
            pGlyph->SetChar(*c);
            pWord->AppendChild(pGlyph, TRUE);
        }
        return pPassage;
    }
    // Both helpers assume that the passage's first child is the single word AddText made.
    static CKTElement* Word(CKTPassage* p) { return p->GetFirstChild(); }
    static CKTElement* Glyph(CKTPassage* p, int i) { return p->GetFirstChild()->GetChildAt(i); }

    // Replaces the whole selection and keeps the order given. Order matters: recipes take the
    // first element for the plane y and the pull renderer, and rain lifts the elements in
    // selection order.
    void Select(std::initializer_list<CKTElement*> elements) {
        v()->m_selection.RemoveAll();
        for (CKTElement* e : elements) v()->m_selection.AddTail(e);
    }

    // Runs command nId and returns the behaviours the book got (the tail of its list).
    std::vector<CKTBehavior*> Run(UINT nId, BOOL bAsk) {
        // Counted before the command, so the new entries are exactly the ones appended after this
        // many.
        const size_t nBefore = BookBehaviors(Book()).size();
        v()->ExecuteCommand(nId, bAsk);
        std::vector<CKTBehavior*> all = BookBehaviors(Book());
        // std::min covers a book that shrank or was replaced during the command. In that case the
        // start is clamped to the end, and the result is empty instead of running from an
        // out-of-range iterator.
        return std::vector<CKTBehavior*>(all.begin() + static_cast<std::ptrdiff_t>(std::min(nBefore, all.size())), all.end());
    }

    // The physics behaviours' shared integrator, made before a recipe so that recipes add only their own.
    void MakeIntegrator() { Book()->AddBehavior(new CKTViscousDragBhvr); }

    // Defaults that differ from the constructor's and from each other.
    void DistinctDefaults() {
        // Each value differs from the others of its kind, so a recipe that reads the wrong default
        // fails its check. The fade, focus and unfocus colours are three distinct colours for the
        // same reason.
        CQuillView& d = *v();
        d.m_dCruiseMaxAcceleration = 31.5;
        d.m_dCruiseDrag = 0.03;
        d.m_dExplodeMinForce = 111.0;
        d.m_dExplodeMaxForce = 222.0;
        d.m_dExplodeDelay = 2.0;
        d.m_nGravityGroundType = 0;
        d.m_dGravityMagnitude = 33.0;
        d.m_dGravityElasticity = 0.3;
        d.m_dGravityFeedback = 0.4;
        d.m_nGravityPlaneY = 250;
        d.m_dGravityDrag = 0.6;
        d.m_dSynShiftSpeed = 0.02;
        d.m_nCryptoMinShifts = 5;
        d.m_nCryptoMaxShifts = 9;
        d.m_dCryptoSpeed = 0.7;
        d.m_bCryptoContinuous = 0;
        d.m_dViralDormancy = 3.0;
        d.m_dWaveMaxCrest = 11.0;
        d.m_dWavePhaseIncrement = 0.3;
        d.m_dSpringDamping = 1.5;
        d.m_dSpringFriction = 0.25;
        d.m_dSpringConstant = 6.5;
        d.m_dThrobMinSize = 0.4;
        d.m_dThrobMaxSize = 1.6;
        d.m_dThrobStep = 0.1;
        d.m_dFadeVelocity = 12.0;
        d.m_crFadeColor = RGB(1, 2, 3);
        d.m_dFocalFadeRadius = 44.0;
        d.m_crFocusColor = RGB(4, 5, 6);
        d.m_crUnfocusColor = RGB(7, 8, 9);
        // Checked by the load-on-click recipe. The backward file goes to the loader started by the
        // left-hand click trigger; the forward file goes to the loader started by the colour
        // trigger.
        d.m_strForwardFile = "f.qsd";
        d.m_strBackwardFile = "b.qsd";
    }
};

// ---- the recipe table ----------------------------------------------------------------------------

// Elements are named by their index in {glyph a, glyph b, glyph c, their word, their passage}; the
// selection is the three glyphs. Behaviours are named by their index among the book's new entries.
struct Lists {
    // nTrigger is the trigger's index among the new entries. start and stop are the entries it
    // starts and stops when it fires, in the trigger's own list order.
    int nTrigger;
    std::vector<int> start, stop;
};

struct RecipeCase {
    // The command is run with bAsk FALSE, so every parameter comes from DistinctDefaults or from
    // the recipe itself.
    UINT nId;
    std::vector<std::string> added;                          // classes, in the book's order
    std::vector<std::vector<int>> elements;                  // each new entry's elements, in order
    std::vector<std::pair<int, std::vector<int>>> listeners;  // event: new entries listening, in order
    // Only triggers named here may have non-empty start or stop lists. Any other trigger among the
    // new entries must have both lists empty.
    std::vector<Lists> triggers;
    // n: the new entries; e: the elements; nFirstY: the first element's absolute y before the command.
    std::function<void(const std::vector<CKTBehavior*>& n, CQuillView& v, const std::vector<CKTElement*>& e, int nFirstY)>
        check;
};

using N = std::vector<CKTBehavior*>;
using E = std::vector<CKTElement*>;
// Stands for the three selected glyphs in selection order. Indices 3 and 4, the word and the
// passage, appear only where a recipe climbs the tree.
const std::vector<int> kAll = {0, 1, 2};

// The table is built once as a function-local static, so both tests that walk it share the same
// std::function checks.
const std::vector<RecipeCase>& Recipes() {
    static const std::vector<RecipeCase> cases = {
        {ID_BHVR_MOVE_TO_MOUSE, {"CKTMoveToMouseBhvr"}, {kAll}, {{EV_STEP, {0}}}, {}, nullptr},
        {ID_BHVR_MOVE_AWAY_FROM_MOUSE, {"CKTMoveAwayFromMouseBhvr"}, {kAll}, {{EV_STEP, {0}}}, {}, nullptr},
        {ID_BHVR_DIES_ON_CONTACT, {"CKTKillOnCollision"}, {kAll}, {{EV_POSTSTEP, {0}}}, {}, nullptr},
        {ID_BHVR_LINES, {"CKTConnByLines"}, {kAll}, {{EV_DRAW, {0}}}, {}, nullptr},
        {ID_BHVR_LIFESPAN, {"CKTLifespanBhvr"}, {kAll}, {{EV_STEP, {0}}}, {}, nullptr},
        {ID_BHVR_SYNONYM_SHIFT, {"CKTSynShiftBhvr"}, {{3}}, {{EV_STEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int) { EXPECT_EQ(As<CKTSynShiftBhvr>(n[0])->GetSpeed(), 0.02); }},
        {ID_BHVR_CRYPTOGRAPHIC, {"CKTCryptographicBhvr"}, {kAll}, {{EV_STEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             // The cryptographic recipe copies all four defaults, including the continuous flag of
             // zero.
             auto* p = As<CKTCryptographicBhvr>(n[0]);
             EXPECT_EQ(p->GetMinShifts(), 5);
             EXPECT_EQ(p->GetMaxShifts(), 9);
             EXPECT_EQ(p->GetSpeed(), 0.7);
             EXPECT_EQ(p->IsContinuous(), 0);
         }},
        {ID_BHVR_VIRAL, {"CKTViralBhvr"}, {kAll}, {{EV_STEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int) { EXPECT_EQ(As<CKTViralBhvr>(n[0])->GetDormancyPeriod(), 3.0); }},
        {ID_BHVR_WAVE, {"CKTWaveBhvr"}, {kAll}, {{EV_STEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             EXPECT_EQ(As<CKTWaveBhvr>(n[0])->GetMaxCrest(), 11.0);
             EXPECT_EQ(As<CKTWaveBhvr>(n[0])->GetPhaseIncrement(), 0.3);
         }},
        // The springs make their own drag (added and started at once) for every element but the first.
        {ID_BHVR_SPRINGS, {"CKTViscousDragBhvr", "CKTConnBySpringsBhvr"}, {{1, 2}, kAll},
         {{EV_STEP, {1}}, {EV_POSTSTEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             // n[0] is the springs' own drag, attached to glyphs b and c only. It listens on
             // post-step, while the springs listen on step, as the listeners row requires.
             auto* p = As<CKTConnBySpringsBhvr>(n[1]);
             EXPECT_EQ(p->GetDamping(), 1.5);
             EXPECT_EQ(p->GetFriction(), 0.25);
             EXPECT_EQ(p->GetSpringConstant(), 6.5);
             // The springs point at the drag created together with them, not at the integrator
             // that MakeIntegrator placed earlier in the book.
             EXPECT_EQ(p->GetDragBehavior(), n[0]);
         }},
        {ID_BHVR_THROB, {"CKTThrobBhvr"}, {kAll}, {{EV_STEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             auto* p = As<CKTThrobBhvr>(n[0]);
             EXPECT_EQ(p->GetMaxSize(), 1.6);
             EXPECT_EQ(p->GetMinSize(), 0.4);
             EXPECT_EQ(p->GetStep(), 0.1);
         }},
        {ID_BHVR_FADE, {"CKTFadeBhvr"}, {kAll}, {{EV_STEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             EXPECT_EQ(As<CKTFadeBhvr>(n[0])->GetColor(), RGB(1, 2, 3)) << "without the dialog: the default";
             EXPECT_EQ(As<CKTFadeBhvr>(n[0])->GetVelocity(), 12.0);
         }},
        {ID_BHVR_FOCAL_FADE, {"CKTFocalFade"}, {kAll}, {{EV_STEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             // The focal fade's fields are read directly: the focus colour, unfocus colour and
             // radius all come from DistinctDefaults.
             auto* p = As<CKTFocalFade>(n[0]);
             EXPECT_EQ(p->m_crFocus, RGB(4, 5, 6));
             EXPECT_EQ(p->m_crUnfocus, RGB(7, 8, 9));
             EXPECT_EQ(p->m_dRadius, 44.0);
         }},
        // Post-step listeners of priority 1 go to the head of the list: the last started acts first.
        {ID_BHVR_CRUISE,
         {"CKTCruiseBhvr", "CKTViscousDragBhvr", "CKTStayInWindowBhvr", "CKTAccelerateOnCollision"},
         {kAll, kAll, kAll, kAll}, {{EV_STEP, {0}}, {EV_POSTSTEP, {3, 2, 1}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             // Cruise copies only its acceleration and drag from the defaults. Stay-in-window's
             // response 2, factor 50 and empty margins are constants of the recipe, not defaults.
             EXPECT_EQ(As<CKTCruiseBhvr>(n[0])->GetMaxAcceleration(), 31.5);
             EXPECT_EQ(As<CKTViscousDragBhvr>(n[1])->GetDrag(), 0.03);
             auto* stay = As<CKTStayInWindowBhvr>(n[2]);
             EXPECT_EQ(stay->GetResponse(), 2);
             EXPECT_EQ(stay->GetResponseFactor(), 50.0);
             EXPECT_EQ(stay->GetMargins(), CRect(0, 0, 0, 0));
             EXPECT_EQ(As<CKTAccelerateOnCollision>(n[3])->GetMagnitude(), 25.0) << "its own magnitude";
         }},
        {ID_BHVR_SNAKELIKE,
         {"CKTViscousDragBhvr", "CKTCruiseBhvr", "CKTViscousDragBhvr", "CKTStayInWindowBhvr", "CKTAccelerateOnCollision",
          "CKTConnBySpringsBhvr"},
         {{1, 2}, {0}, {0}, {0}, {0}, kAll}, {{EV_STEP, {1, 5}}, {EV_POSTSTEP, {4, 3, 2, 0}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             // In the snakelike recipe, the cruise, second drag, stay and collision entries act on
             // glyph a alone, and the first drag acts on b and c. The springs link all three
             // glyphs and use that first drag.
             EXPECT_EQ(As<CKTCruiseBhvr>(n[1])->GetMaxAcceleration(), 31.5);
             EXPECT_EQ(As<CKTViscousDragBhvr>(n[2])->GetDrag(), 0.03);
             EXPECT_EQ(As<CKTConnBySpringsBhvr>(n[5])->GetDragBehavior(), n[0]);
         }},
        {ID_BHVR_EXPLODE, {"CKTExplodeBhvr", "CKTAccelerateOnCollision", "CKTTimeTrigger"}, {kAll, kAll, {}},
         {{EV_STEP, {2}}}, {{2, {0, 1}, {}}},
         [](const N& n, CQuillView& v, const E&, int) {
             // Explode and its collision entry are attached but not listening. Only the time
             // trigger steps, and when it fires its start list brings both in.
             EXPECT_EQ(As<CKTExplodeBhvr>(n[0])->GetMinForce(), 111.0);
             EXPECT_EQ(As<CKTExplodeBhvr>(n[0])->GetMaxForce(), 222.0);
             EXPECT_EQ(As<CKTAccelerateOnCollision>(n[1])->GetMagnitude(), 50.0);
             // The fire time is the book's clock when the command ran plus m_dExplodeDelay, which
             // is 2.0 here.
             EXPECT_EQ(As<CKTTimeTrigger>(n[2])->GetFireTime(), v.GetBook()->GetClock() + 2.0);
         }},
        {ID_BHVR_GRAVITY, {"CKTGravityBhvr", "CKTViscousDragBhvr"}, {kAll, kAll},
         {{EV_STEP, {0}}, {EV_PRESTEP, {0}}, {EV_POSTSTEP, {1}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             // Gravity listens on pre-step and step, and its drag on post-step. This drag takes
             // m_dGravityDrag (0.6), not the cruise drag of 0.03.
             auto* g = As<CKTGravityBhvr>(n[0]);
             EXPECT_EQ(g->GetGroundType(), 0);
             EXPECT_EQ(g->GetFeedback(), 0.4);
             EXPECT_EQ(g->GetElasticity(), 0.3);
             EXPECT_EQ(g->GetMagnitude(), 33.0);
             EXPECT_EQ(g->GetPlaneY(), 250);
             EXPECT_EQ(As<CKTViscousDragBhvr>(n[1])->GetDrag(), 0.6);
         }},
        {ID_BHVR_CONCRETE, {"CKTGravityBhvr"}, {kAll}, {{EV_STEP, {0}}, {EV_PRESTEP, {0}}}, {},
         [](const N& n, CQuillView&, const E&, int nFirstY) {
             // The plane y is compared with nFirstY, which was read before the command, because
             // concrete moves the elements afterwards.
             auto* g = As<CKTGravityBhvr>(n[0]);
             EXPECT_EQ(g->GetGroundType(), 0) << "its own ground type: the plane";
             EXPECT_EQ(g->GetFeedback(), 0.4);
             EXPECT_EQ(g->GetElasticity(), 0.3);
             EXPECT_EQ(g->GetMagnitude(), 33.0);
             EXPECT_EQ(g->GetPlaneY(), nFirstY) << "the first element's height";
         }},
        {ID_BHVR_RAIN, {"CKTGravityBhvr", "CKTViscousDragBhvr"}, {kAll, kAll},
         {{EV_STEP, {0}}, {EV_PRESTEP, {0}}, {EV_POSTSTEP, {1}}}, {},
         [](const N& n, CQuillView&, const E& e, int nFirstY) {
             // Rain forces ground type 3 and feedback 0 but keeps the default magnitude,
             // elasticity and gravity drag. e[4] is the passage holding glyph a.
             auto* g = As<CKTGravityBhvr>(n[0]);
             EXPECT_EQ(g->GetGroundType(), 3);
             EXPECT_EQ(g->GetFeedback(), 0.0);
             EXPECT_EQ(g->GetElasticity(), 0.3);
             EXPECT_EQ(g->GetMagnitude(), 33.0);
             EXPECT_EQ(g->GetPlaneY(), nFirstY);
             EXPECT_EQ(g->GetGroundElement(), e[4]) << "the first element's passage";
             EXPECT_EQ(As<CKTViscousDragBhvr>(n[1])->GetDrag(), 0.6);
         }},
        {ID_BHVR_THROWABLE, {"CKTThrowableBhvr", "CKTStayInWindowBhvr", "CKTBounceOnCollision"}, {kAll, kAll, kAll},
         {{EV_STEP, {0}}, {EV_LBUTTONDOWN, {0}}, {EV_LBUTTONUP, {0}}, {EV_POSTSTEP, {2, 1}}}, {},
         [](const N& n, CQuillView&, const E&, int) {
             // Throwable's stay-in-window uses response 1 with factor 1.0, unlike cruise's 2 and
             // 50. Its throw entry listens on step and on both left-button events.
             auto* stay = As<CKTStayInWindowBhvr>(n[1]);
             EXPECT_EQ(stay->GetResponse(), 1);
             EXPECT_EQ(stay->GetResponseFactor(), 1.0);
             EXPECT_EQ(stay->GetMargins(), CRect(0, 0, 0, 0));
             EXPECT_EQ(As<CKTBounceOnCollision>(n[2])->GetElasticity(), 1.0);
         }},
        // right, left, cruise, stay, push, drag, fade, back, next, faded
        {ID_BHVR_LOAD_ON_CLICK,
         {"CKTMouseEventInTrigger", "CKTMouseEventInTrigger", "CKTCruiseBhvr", "CKTStayInWindowBhvr",
          "CKTAccelerateOnCollision", "CKTViscousDragBhvr", "CKTFadeBhvr", "CKTLoadFileBhvr", "CKTLoadFileBhvr",
          "CKTIsColorTrigger"},
         {{}, {}, kAll, kAll, kAll, kAll, kAll, {}, {}, kAll}, {{EV_LBUTTONDOWN, {0, 1}}},
         {{0, {2, 3, 4, 5, 6, 9}, {0}}, {9, {8}, {9}}, {1, {7}, {1}}},
         [](const N& n, CQuillView& v, const E&, int) {
             // Trace: a click at x 320 or beyond fires n[0], which starts cruise, stay, push,
             // drag, fade and the colour trigger, then stops itself. When the glyphs reach the
             // background colour, n[9] starts n[8], the forward file. A click left of 320 fires
             // n[1], which starts n[7], the backward file.
             EXPECT_EQ(As<CKTMouseEventInTrigger>(n[0])->GetRegion(), CRect(320, 0, 639, 479));
             EXPECT_EQ(As<CKTMouseEventInTrigger>(n[1])->GetRegion(), CRect(0, 0, 319, 479));
             EXPECT_EQ(As<CKTCruiseBhvr>(n[2])->GetMaxAcceleration(), 31.5);
             EXPECT_EQ(As<CKTStayInWindowBhvr>(n[3])->GetResponse(), 2);
             EXPECT_EQ(As<CKTViscousDragBhvr>(n[5])->GetDrag(), 0.03);
             // The fade heads for the book's background rather than m_crFadeColor and keeps the
             // default velocity. The colour trigger waits for that same colour.
             EXPECT_EQ(As<CKTFadeBhvr>(n[6])->GetColor(), v.GetBook()->GetBackgroundColor());
             EXPECT_EQ(As<CKTFadeBhvr>(n[6])->GetVelocity(), 12.0);
             EXPECT_EQ(As<CKTLoadFileBhvr>(n[7])->m_strFileName, "b.qsd");
             EXPECT_EQ(As<CKTLoadFileBhvr>(n[8])->m_strFileName, "f.qsd");
             EXPECT_EQ(As<CKTIsColorTrigger>(n[9])->m_crTarget, v.GetBook()->GetBackgroundColor());
         }},
        // pulled, released, hide, show
        {ID_BHVR_PULL_AND_FADE, {"CKTPulledTrigger", "CKTPulledTrigger", "CKTFadeBhvr", "CKTFadeBhvr"},
         {{0}, {0}, {1}, {1}}, {{EV_STEP, {0, 2}}}, {{0, {3, 1}, {0, 2}}, {1, {2, 0}, {1, 3}}},
         [](const N& n, CQuillView& v, const E& e, int) {
             // Trace: pulling fires n[0], which starts n[3] (show) and n[1] (released) and stops
             // itself and n[2]. Releasing fires n[1], which starts n[2] (hide) and n[0] and stops
             // itself and n[3]. The two triggers therefore alternate. The triggers sit on glyph a;
             // the fades sit on glyph b.
             EXPECT_EQ(e[0]->GetRendererType(), 4) << "the first element pulls";
             EXPECT_NE(e[1]->GetRendererType(), 4);
             EXPECT_TRUE(As<CKTPulledTrigger>(n[0])->GetFireWhenPulled());
             EXPECT_FALSE(As<CKTPulledTrigger>(n[1])->GetFireWhenPulled());
             // Hiding fades to the background. Showing returns to glyph b's own colour, which was
             // set on each fresh passage before the command.
             EXPECT_EQ(As<CKTFadeBhvr>(n[2])->GetColor(), v.GetBook()->GetBackgroundColor());
             EXPECT_EQ(As<CKTFadeBhvr>(n[3])->GetColor(), RGB(90, 91, 92)) << "the second element's colour";
         }},
        {ID_BHVR_PULL_TO_LOAD, {"CKTPulledTrigger", "CKTLoadFileBhvr"}, {kAll, {}}, {{EV_STEP, {0}}},
         {{0, {1}, {0}}},
         [](const N& n, CQuillView&, const E& e, int) {
             // The file name is a fixed one, not m_strForwardFile. Every selected glyph gets
             // renderer type 4, whereas in pull and fade only the first does.
             EXPECT_EQ(As<CKTLoadFileBhvr>(n[1])->m_strFileName, "violentmorbidity.qsd");
             for (int i : {0, 1, 2}) EXPECT_EQ(e[i]->GetRendererType(), 4) << i;
         }},
        // moved, still, gravity, drag, splat, plain
        {ID_BHVR_RAIN_WHEN_STILL,
         {"CKTMouseMoveTrigger", "CKTMouseStillTrigger", "CKTGravityBhvr", "CKTViscousDragBhvr",
          "CKTSetElementRendererBhvr", "CKTSetElementRendererBhvr"},
         {{}, {}, kAll, kAll, kAll, kAll}, {{EV_STEP, {1}}, {EV_POSTSTEP, {3}}},
         {{1, {2, 0, 5}, {1, 4}}, {0, {1, 4}, {0, 5, 2}}},
         [](const N& n, CQuillView&, const E&, int) {
             // Trace: stillness fires n[1], which starts gravity, the moved trigger and the plain
             // renderer n[5], and stops itself and the splat n[4]. Motion fires n[0], which starts
             // the still trigger and the splat, and stops itself, the plain renderer and gravity.
             // Magnitude 30, ground 3 and drag 0.5 are fixed values, not defaults.
             EXPECT_EQ(As<CKTGravityBhvr>(n[2])->GetMagnitude(), 30.0);
             EXPECT_EQ(As<CKTGravityBhvr>(n[2])->GetGroundType(), 3);
             EXPECT_EQ(As<CKTViscousDragBhvr>(n[3])->GetDrag(), 0.5);
             EXPECT_EQ(As<CKTSetElementRendererBhvr>(n[4])->GetRendererType(), 6);
             EXPECT_EQ(As<CKTSetElementRendererBhvr>(n[5])->GetRendererType(), 1);
         }},
    };
    return cases;
}

// Maps each element a behaviour holds to its index in pool, in the behaviour's order. An element
// outside the pool becomes -1, so a stray attachment shows up in the compared vector instead of
// being dropped.
std::vector<int> IndicesOf(const std::vector<CKTElement*>& pool, CKTBehavior* p) {
    std::vector<int> out;
    for (POSITION pos = p->GetFirstElementPosition(); pos;) {
        CKTElement* e = p->GetNextElement(pos);
        const auto it = std::find(pool.begin(), pool.end(), e);
        out.push_back(it == pool.end() ? -1 : static_cast<int>(it - pool.begin()));
    }
    return out;
}

// Walks a trigger's start or stop list from pos with the given accessor. Each behaviour becomes
// its index among the new entries, or -1 if it is not one of them. Captureless lambdas convert to
// the function pointer this parameter takes.
std::vector<int> Indices(const std::vector<CKTBehavior*>& n, CKTBehavior* (*next)(const CKTTriggerBhvr*, POSITION&),
                         const CKTTriggerBhvr* t, POSITION pos) {
    std::vector<int> out;
    while (pos) {
        CKTBehavior* b = next(t, pos);
        const auto it = std::find(n.begin(), n.end(), b);
        out.push_back(it == n.end() ? -1 : static_cast<int>(it - n.begin()));
    }
    return out;
}

// Each recipe runs on a fresh "abc" passage in the same book. The modified flag, the last command
// and the UI log are cleared first, so each check sees only that command's effects. The single
// integrator stays ahead of all of them in the book.
TEST_F(Behaviors, EachRecipeMakesItsObjectsInOrderWithTheirElementsListenersTriggersAndParameters) {
    MakeIntegrator();
    DistinctDefaults();
    for (const RecipeCase& k : Recipes()) {
        SCOPED_TRACE("command " + std::to_string(k.nId));
        CKTPassage* pPassage = AddText("abc");
        CKTElement* pWord = Word(pPassage);
        // Glyph b gets its own colour so that pull and fade's show colour can be traced to the
        // second element.
        Glyph(pPassage, 1)->SetColor(RGB(90, 91, 92));
        const std::vector<CKTElement*> pool = {Glyph(pPassage, 0), Glyph(pPassage, 1), Glyph(pPassage, 2), pWord, pPassage};
        Select({pool[0], pool[1], pool[2]});
        v()->m_bModified = 0;
        v()->m_nLastBehaviorCommand = 0;
        m_ui.Clear();

        // Read before the command because concrete and rain move the elements, yet their plane y
        // must equal the height from before the move.
        const int nFirstY = pool[0]->GetAbsolutePoint().y;
        // Without asking, no dialog opens, so the parameters come from DistinctDefaults.
        const std::vector<CKTBehavior*> n = Run(k.nId, FALSE);
        EXPECT_TRUE(m_ui.Calls().empty()) << "without asking, nothing is shown";
        EXPECT_EQ(v()->m_bModified, 1);
        EXPECT_EQ(v()->m_nLastBehaviorCommand, static_cast<int>(k.nId));

        std::vector<std::string> classes;
        for (CKTBehavior* p : n) classes.push_back(ClassOf(p));
        // ASSERT ends the test on a class mismatch, since the element and listener checks index
        // k.elements by the same positions.
        ASSERT_EQ(classes, k.added);
        for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(IndicesOf(pool, n[i]), k.elements[i]) << "entry " << i;

        // Listeners: the new entries in each event's list, in list order.
        std::vector<bool> listed(n.size(), false);
        // For each event, the book's listener list is filtered down to the new entries with its
        // order kept. This compares priority placement exactly, for example cruise's post-step
        // order of 3, 2, 1.
        for (int nEvent = 0; nEvent < EV_COUNT; ++nEvent) {
            std::vector<int> got;
            for (POSITION pos = Book()->GetFirstListenerPosition(nEvent); pos;) {
                CKTComponent* c = Book()->GetNextListener(nEvent, pos);
                const auto it = std::find(n.begin(), n.end(), c);
                if (it != n.end()) got.push_back(static_cast<int>(it - n.begin()));
            }
            std::vector<int> expected;
            // An event missing from k.listeners expects no new entry in its list. If an event
            // appeared twice, the last row would win.
            for (const auto& [ev, entries] : k.listeners)
                if (ev == nEvent) expected = entries;
            EXPECT_EQ(got, expected) << "event " << nEvent;
            for (int i : got) listed[static_cast<size_t>(i)] = true;
        }
        // A new entry must be running exactly when it listens to at least one event. Entries that
        // are attached but idle, such as explode before its trigger fires, must be stopped.
        for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i]->IsRunning() != 0, static_cast<bool>(listed[i])) << "entry " << i;

        // The triggers' start and stop lists.
        for (size_t i = 0; i < n.size(); ++i) {
            auto* t = dynamic_cast<CKTTriggerBhvr*>(n[i]);
            if (!t) continue;
            // A trigger absent from k.triggers defaults to empty start and stop lists.
            Lists expected{static_cast<int>(i), {}, {}};
            for (const Lists& l : k.triggers)
                if (l.nTrigger == static_cast<int>(i)) expected = l;
            auto start = [](const CKTTriggerBhvr* p, POSITION& pos) { return p->GetNextStart(pos); };
            auto stop = [](const CKTTriggerBhvr* p, POSITION& pos) { return p->GetNextStop(pos); };
            EXPECT_EQ(Indices(n, start, t, t->GetFirstStartPosition()), expected.start) << "trigger " << i;
            EXPECT_EQ(Indices(n, stop, t, t->GetFirstStopPosition()), expected.stop) << "trigger " << i;
        }
        // The per-recipe parameter checks run last and get the pool, so they can refer to the word
        // or passage by index.
        if (k.check) k.check(n, *v(), pool, nFirstY);
    }
}

// With no selection, each recipe adds nothing even when asked. The empty UI log checked at the end
// shows that no dialog opened either.
TEST_F(Behaviors, EveryRecipeNeedsASelectionAndScrollAndSequentialNeedNone) {
    std::vector<UINT> ids;
    for (const RecipeCase& k : Recipes()) ids.push_back(k.nId);
    for (UINT id : ids) {
        v()->m_selection.RemoveAll();
        const size_t nBefore = BookBehaviors(Book()).size();
        v()->ExecuteCommand(id, TRUE);
        EXPECT_EQ(BookBehaviors(Book()).size(), nBefore) << id;
    }
    Select({Glyph(AddText("ab"), 0)});
    // With one glyph selected, these four run with asking on yet open no dialog. Remove all still
    // marks the document modified, and none of the four records itself as the last recipe.
    for (UINT id : {ID_BHVR_SCROLL, ID_BHVR_SEQUENTIAL, ID_BHVR_REMOVE_ALL, ID_BHVR_ADD_SAME}) v()->ExecuteCommand(id, TRUE);
    EXPECT_TRUE(m_ui.Calls().empty());
    EXPECT_EQ(v()->m_bModified, 1) << "remove all with a selection";
    EXPECT_EQ(v()->m_nLastBehaviorCommand, 0);
}

// ---- dialogs: pre-fill, write-back, Cancel ---------------------------------------------------------

TEST_F(Behaviors, TheDialogShowsTheDefaultsAndOkWritesThemBack) {
    // No DistinctDefaults call here, so the pre-fill is compared with the view's constructor
    // defaults, written as text.
    MakeIntegrator();
    CKTPassage* pPassage = AddText("ab");
    Select({Glyph(pPassage, 0)});
    // Answers the one dialog: it checks the pre-filled fields, clicks 1030 (which the checks below
    // show selects ground type 0), types a plane y and a magnitude, then confirms.
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Set Gravity Parameters");
        EXPECT_EQ(d.GetDlgItemText(1025), "30");
        EXPECT_EQ(d.GetDlgItemText(1027), "0.2");
        EXPECT_EQ(d.GetDlgItemText(1028), "0.25");
        EXPECT_EQ(d.GetDlgItemText(1031), "300");
        EXPECT_TRUE(d.IsDlgButtonChecked(1029)) << "ground 2: window";
        d.ClickButton(1030);
        d.TypeText(1031, "222");
        d.TypeText(1025, "12.5");
        return IDOK;
    });
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_GRAVITY, TRUE);
    // OK writes the typed values back into the view's defaults as well as into the new gravity.
    EXPECT_EQ(v()->m_nGravityGroundType, 0);
    EXPECT_EQ(v()->m_nGravityPlaneY, 222);
    EXPECT_EQ(v()->m_dGravityMagnitude, 12.5);
    auto* g = As<CKTGravityBhvr>(n.at(0));
    EXPECT_EQ(g->GetPlaneY(), 222);
    EXPECT_EQ(g->GetGroundType(), 0);
    EXPECT_EQ(g->GetMagnitude(), 12.5);
    // Every scripted answer was consumed, so exactly the expected dialog opened.
    EXPECT_TRUE(m_ui.AllScripted());
}

TEST_F(Behaviors, CancelCreatesNothingAndKeepsTheDefaults) {
    CKTPassage* pPassage = AddText("ab");
    Select({Glyph(pPassage, 0), Glyph(pPassage, 1)});
    // Preset so that a cancelled command can be shown to leave the last recipe untouched.
    v()->m_nLastBehaviorCommand = ID_BHVR_LINES;
    // Each of these commands opens a dialog when asked. Every field of each dialog is filled with
    // 0.125 and then cancelled.
    const UINT ids[] = {ID_BHVR_SYNONYM_SHIFT, ID_BHVR_CRYPTOGRAPHIC, ID_BHVR_VIRAL, ID_BHVR_WAVE, ID_BHVR_SPRINGS,
                        ID_BHVR_THROB, ID_BHVR_FADE, ID_BHVR_FOCAL_FADE, ID_BHVR_CRUISE, ID_BHVR_SNAKELIKE,
                        ID_BHVR_EXPLODE, ID_BHVR_GRAVITY, ID_BHVR_LOAD_ON_CLICK};
    for (UINT id : ids) {
        m_ui.AnswerDialog([](ui::CParamDialog& d) {
            for (const ui::DialogField& f : d.GetFields()) d.TypeText(f.nId, "0.125");
            return IDCANCEL;
        });
        v()->m_bModified = 0;
        const double dGravity = v()->m_dGravityMagnitude, dCruise = v()->m_dCruiseMaxAcceleration;
        const CString strForward = v()->m_strForwardFile;
        const COLORREF crFade = v()->m_crFadeColor;
        // Cancel must add nothing to the book, leave the modified flag and the last command alone,
        // and keep the typed values out of the defaults, including the file name and the fade
        // colour.
        EXPECT_TRUE(Run(id, TRUE).empty()) << id;
        EXPECT_EQ(v()->m_bModified, 0) << id;
        EXPECT_EQ(v()->m_nLastBehaviorCommand, ID_BHVR_LINES) << id;
        EXPECT_EQ(v()->m_dGravityMagnitude, dGravity);
        EXPECT_EQ(v()->m_dCruiseMaxAcceleration, dCruise);
        EXPECT_EQ(v()->m_strForwardFile, strForward);
        EXPECT_EQ(v()->m_crFadeColor, crFade);
    }
    // One dialog per command: cancelling never leads to a second prompt.
    EXPECT_EQ(m_ui.Calls().size(), std::size(ids));
    EXPECT_TRUE(m_ui.AllScripted());
}

TEST_F(Behaviors, FadeColoursStartFromTheBackgroundAndTheTypingColour) {
    // A background and a typing colour that differ from every default, so both pre-fills can be
    // traced.
    Book()->SetBackgroundColor(RGB(20, 30, 40));
    v()->m_crTypingColor = RGB(200, 0, 0);
    CKTPassage* pPassage = AddText("ab");
    Select({Glyph(pPassage, 0)});
    // This colour answer is used when control 1041 is clicked inside the fade dialog.
    m_ui.AnswerColor(RGB(5, 6, 7));
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        d.ClickButton(1041);
        return IDOK;
    });
    std::vector<CKTBehavior*> n = Run(ID_BHVR_FADE, TRUE);
    EXPECT_EQ(m_ui.Calls()[0].crInitial, RGB(20, 30, 40)) << "the background, not the default white";
    EXPECT_EQ(v()->m_crFadeColor, RGB(5, 6, 7));
    EXPECT_EQ(As<CKTFadeBhvr>(n.at(0))->GetColor(), RGB(5, 6, 7));
    // "add same" fades to the colour chosen last time.
    n = Run(ID_BHVR_ADD_SAME, TRUE);
    // Add same reuses m_crFadeColor, now RGB(5, 6, 7), without reopening the colour chooser.
    EXPECT_EQ(As<CKTFadeBhvr>(n.at(0))->GetColor(), RGB(5, 6, 7));

    m_ui.Clear();
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        // The focal fade dialog has its own class. Its colours are pre-filled from the typing
        // colour and the background before it opens, and OK copies them into the view's defaults.
        auto& f = dynamic_cast<CFocalFadeBhvrDialog&>(d);
        EXPECT_EQ(f.m_crFocus, RGB(200, 0, 0));
        EXPECT_EQ(f.m_crUnfocus, RGB(20, 30, 40));
        return IDOK;
    });
    n = Run(ID_BHVR_FOCAL_FADE, TRUE);
    EXPECT_EQ(v()->m_crFocusColor, RGB(200, 0, 0));
    EXPECT_EQ(v()->m_crUnfocusColor, RGB(20, 30, 40));
    EXPECT_EQ(As<CKTFocalFade>(n.at(0))->m_crUnfocus, RGB(20, 30, 40));
}

// ---- worked cases: add same, explode, concrete, rain, pull and fade, scroll ------------------------

TEST_F(Behaviors, AddSameRepeatsTheLastRecipeOnTheNewSelectionWithoutADialog) {
    MakeIntegrator();
    CKTPassage* p1 = AddText("abc");
    Select({Glyph(p1, 0), Glyph(p1, 1), Glyph(p1, 2)});
    const size_t nBefore = BookBehaviors(Book()).size();
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        d.TypeText(1020, "40");
        return IDOK;
    });
    // The acceleration typed into 1020 is the only change, and OK stores it as the default that
    // add same will reuse.
    Run(ID_BHVR_CRUISE, TRUE);
    // Cruise appends four entries: cruise, drag, stay and collision.
    EXPECT_EQ(BookBehaviors(Book()).size(), nBefore + 4);

    CKTPassage* p2 = AddText("de");
    Select({Glyph(p2, 1)});
    v()->m_bModified = 0;
    // Asking is requested, yet add same opens nothing and repeats cruise on the new one-glyph
    // selection.
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_ADD_SAME, TRUE);
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(As<CKTCruiseBhvr>(n[0])->GetMaxAcceleration(), 40.0);
    EXPECT_EQ(n[0]->GetElementCount(), 1);
    EXPECT_EQ(FirstElement(n[0]), Glyph(p2, 1));
    EXPECT_EQ(m_ui.Calls().size(), 1u) << "no second dialog";
    EXPECT_EQ(v()->m_nLastBehaviorCommand, ID_BHVR_CRUISE);
    EXPECT_EQ(v()->m_bModified, 1);
}

TEST_F(Behaviors, ExplodeWaitsForTheClock) {
    MakeIntegrator();
    // The book runs until its clock passes 5, so the fire time cannot be mistaken for the delay
    // alone.
    Book()->SetRunState(1);
    while (Book()->GetClock() < 5.0) Book()->Step();
    const double dClock = Book()->GetClock();
    CKTPassage* pPassage = AddText("ab");
    Select({Glyph(pPassage, 0), Glyph(pPassage, 1)});
    v()->m_dExplodeDelay = 2.0;
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_EXPLODE, FALSE);
    auto* explode = As<CKTExplodeBhvr>(n.at(0));
    EXPECT_EQ(As<CKTTimeTrigger>(n.at(2))->GetFireTime(), dClock + 2.0);
    int nSteps = 0;
    // Steps until explode starts. The cap of 1000 makes a trigger that never fires end the loop
    // with a failure rather than hang the test.
    while (!explode->IsRunning() && nSteps < 1000) {
        EXPECT_LT(Book()->GetClock(), dClock + 2.0) << "nothing before the fire time";
        Book()->Step();
        ++nSteps;
    }
    EXPECT_TRUE(explode->IsRunning());
    EXPECT_TRUE(n.at(1)->IsRunning());
    EXPECT_GE(Book()->GetClock(), dClock + 2.0);
    // Covering 2.0 of clock in about 200 steps means each step advances the clock by about 0.01.
    // The tolerance of one step covers rounding at the boundary.
    EXPECT_NEAR(nSteps, 200, 1);
}

TEST_F(Behaviors, ConcreteLiftsEachElementAHundredPixelsAboveTheOneBefore) {
    MakeIntegrator();
    // The starting heights of 200, 300 and 250 are out of order, so the lift can be seen to follow
    // selection order rather than height.
    CKTPassage* a = AddText("a", 40, 200);
    CKTPassage* b = AddText("b", 80, 300);
    CKTPassage* c = AddText("c", 120, 250);
    Select({Glyph(a, 0), Glyph(b, 0), Glyph(c, 0)});
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_CONCRETE, FALSE);
    // The plane y is the first element's starting height, 200.
    EXPECT_EQ(As<CKTGravityBhvr>(n.at(0))->GetPlaneY(), 200);
    // Moved by -200, -300 and -400.
    EXPECT_EQ(Glyph(a, 0)->GetAbsolutePoint().y, 0);
    EXPECT_EQ(Glyph(b, 0)->GetAbsolutePoint().y, 0);
    // The lift grows by 100 per element whatever the element's height. So b, 100 lower than a,
    // lands level with it, while c, starting at 250, ends at -150.
    EXPECT_EQ(Glyph(c, 0)->GetAbsolutePoint().y, -150);
}

// The C runtime's sequence from the first seed, computed here.
std::vector<int> RandSequence(int n) {
    // Each step sets seed to seed × 214013 + 2531011 modulo 2^32 and keeps bits 16 to 30. From
    // seed 1, the first step gives 2745024, whose kept bits are 41; the second step yields 18467.
    std::vector<int> out;
    uint32_t seed = 1;
    for (int i = 0; i < n; ++i) {
        seed = seed * 214013u + 2531011u;
        out.push_back(static_cast<int>((seed >> 16) & 0x7FFF));
    }
    return out;
}

TEST_F(Behaviors, RainLiftsEachElementByOneDrawInSelectionOrder) {
    // Both rain recipes use the same lift. Each pass adds new text, so glyphs left from the
    // earlier pass are not selected.
    for (UINT id : {ID_BHVR_RAIN, ID_BHVR_RAIN_WHEN_STILL}) {
        SCOPED_TRACE(id);
        CKTPassage* a = AddText("xy", 40, 200);
        CKTPassage* b = AddText("z", 40, 310);
        // The selection runs z, then y, then x, so each glyph takes the draw matching its place in
        // the selection, not its place in the text.
        Select({Glyph(b, 0), Glyph(a, 1), Glyph(a, 0)});
        // Reseeded right before the command, so the command's first three draws match
        // RandSequence(3).
        crt::reset_rand();
        const std::vector<int> r = RandSequence(3);
        Run(id, FALSE);
        // Each glyph ends at minus its draw modulo 500, whatever height it started at. 41 % 500
        // puts z at -41, and 18467 % 500 = 467 puts y at -467.
        EXPECT_EQ(Glyph(b, 0)->GetAbsolutePoint().y, -(r[0] % 500));
        EXPECT_EQ(Glyph(a, 1)->GetAbsolutePoint().y, -(r[1] % 500));
        EXPECT_EQ(Glyph(a, 0)->GetAbsolutePoint().y, -(r[2] % 500));
    }
}

TEST_F(Behaviors, RainWhenStillLeavesSpacesInTheirStyle) {
    MakeIntegrator();
    // "a b" gives one word holding three glyphs, with the blank at index 1.
    CKTPassage* p = AddText("a b");
    Select({Glyph(p, 0), Glyph(p, 1), Glyph(p, 2), Word(p)});
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_RAIN_WHEN_STILL, FALSE);
    EXPECT_EQ(n.at(2)->GetElementCount(), 4) << "gravity takes all";
    EXPECT_EQ(n.at(4)->GetElementCount(), 3) << "the space stays out of the style changes";
    EXPECT_FALSE(n.at(4)->FindElement(Glyph(p, 1)));
    EXPECT_TRUE(n.at(5)->FindElement(Word(p)));
}

TEST_F(Behaviors, PullAndFadeWithOneElementAttachesTheFadesToNothing) {
    CKTPassage* p = AddText("ab");
    // Only the word is selected, so there is no second element for the fades to take.
    Select({Word(p)});
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_PULL_AND_FADE, FALSE);
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(Word(p)->GetRendererType(), 4);
    EXPECT_EQ(Glyph(p, 0)->GetRendererType(), 4) << "the word hands its glyphs copies";
    EXPECT_EQ(n[0]->GetElementCount(), 2) << "the word's glyphs";
    EXPECT_TRUE(n[0]->FindElement(Glyph(p, 1)));
    EXPECT_EQ(n[2]->GetElementCount(), 0);
    EXPECT_EQ(n[3]->GetElementCount(), 0);
    EXPECT_EQ(As<CKTFadeBhvr>(n[3])->GetColor(), Word(p)->GetColor());
}

TEST_F(Behaviors, APullRendererTheElementRefusesIsFreed) {
    CKTPassage* p = AddText("ab");
    // The word's renderer is replaced before the glyph's renderer is read, so the later comparison
    // uses what glyph a holds once the word's renderer is set.
    ASSERT_TRUE(Word(p)->SetRenderer(new CKTElementRenderer, TRUE));  // allows no child renderers
    // Remembered so the command can be shown to leave glyph a's renderer as it was.
    CKTElementRenderer* pGlyphRenderer = Glyph(p, 0)->GetRenderer();
    // Both pull recipes try to give the glyphs a pull renderer. Each must still add its behaviours
    // even when that renderer is refused.
    for (UINT id : {ID_BHVR_PULL_AND_FADE, ID_BHVR_PULL_TO_LOAD}) {
        Select({Glyph(p, 0), Glyph(p, 1)});
        const std::vector<CKTBehavior*> n = Run(id, FALSE);
        EXPECT_FALSE(n.empty());
        EXPECT_EQ(Glyph(p, 0)->GetRenderer(), pGlyphRenderer) << id;
        EXPECT_NE(Glyph(p, 1)->GetRendererType(), 4) << id;
    }
    // The sanitizer build finds a refused renderer that was not freed.
}

TEST_F(Behaviors, ScrollHorizontalTypesTheTextOnOneLine) {
    v()->m_strScrollText = "ab\r\ncd\x01";
    // Horizontal orientation with direction 1 gives a positive speed equal to m_dScrollSpeed.
    v()->m_nScrollOrientation = 0;
    v()->m_nScrollDirection = 1;
    v()->m_dScrollSpeed = 3.0;
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_SCROLL, FALSE);
    auto* scroll = As<CKTScrollBhvr>(n.at(0));
    EXPECT_EQ(scroll->m_dScrollSpeed, 3.0) << "right";
    EXPECT_EQ(scroll->m_nOrientation, 0);
    ASSERT_EQ(scroll->GetElementCount(), 1);
    CKTElement* pPassage = FirstElement(scroll);
    // The scroll moves the passage the command typed, which stays the view's current passage.
    EXPECT_EQ(pPassage, static_cast<CKTElement*>(v()->m_pCurPassage));
    std::string text;
    for (CKTElement* w = pPassage->GetFirstChild(); w; w = w->GetNextSibling())
        for (CKTElement* g = w->GetFirstChild(); g; g = g->GetNextSibling()) text += static_cast<CKTGlyph*>(g)->GetChar();
    EXPECT_EQ(text, "ab  cd") << "line breaks as spaces; a control character left out";
    EXPECT_TRUE(scroll->IsRunning());
}

TEST_F(Behaviors, ScrollVerticalMakesAPassageALineAtTheCaretStackedByTheScroll) {
    // The caret fixes where each line's passage starts. Chunk 1 scrolls words, and justification 2
    // is passed through to the behaviour.
    v()->m_ptCaret = CPoint(100, 150);
    v()->m_strScrollText = "ab\r\ncd";
    v()->m_nScrollOrientation = 1;
    v()->m_nScrollDirection = 0;
    v()->m_nScrollChunk = 1;
    v()->m_nScrollJustification = 2;
    // Counted beforehand so the four typed glyphs can be seen joining the detector.
    const int nDetected = static_cast<int>(v()->m_pCollisionDetector->GetElementCount());
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_SCROLL, FALSE);
    auto* scroll = As<CKTScrollBhvr>(n.at(0));
    // Direction 0 gives a negative speed.
    EXPECT_EQ(scroll->m_dScrollSpeed, -2.0) << "up";
    EXPECT_EQ(scroll->m_nJustify, 2);
    std::vector<CKTElement*> passages;
    for (CKTElement* p = Book()->GetRoot()->GetFirstChild(); p; p = p->GetNextSibling()) passages.push_back(p);
    ASSERT_EQ(passages.size(), 2u);
    for (CKTElement* p : passages) {
        // Both passages start at the caret point, so the stacking checked below comes from the
        // scroll, not from the passages' positions.
        EXPECT_EQ(p->GetPoint(), CPoint(100, 150));
        ASSERT_NE(p->GetFirstChild(), nullptr);
        EXPECT_EQ(p->GetFirstChild()->GetNextSibling(), nullptr) << "one word a line";
        EXPECT_EQ(p->GetFirstChild()->GetChildCount(), 2);
    }
    // The words scroll, stacked: the second below the first.
    ASSERT_EQ(scroll->GetElementCount(), 2);
    EXPECT_TRUE(scroll->FindElement(passages[0]->GetFirstChild()));
    EXPECT_TRUE(scroll->FindElement(passages[1]->GetFirstChild()));
    EXPECT_GT(passages[1]->GetFirstChild()->GetAbsolutePoint().y, passages[0]->GetFirstChild()->GetAbsolutePoint().y);
    EXPECT_EQ(v()->m_pCollisionDetector->GetElementCount(), nDetected + 4);
    // The last line's passage is left as the current one.
    EXPECT_EQ(v()->m_pCurPassage, static_cast<CKTPassage*>(passages[1]));
}

TEST_F(Behaviors, ScrollTypingDoesNoWorkThatGrowsWithTheText) {
    // 3,000 characters typed by the scroll command, horizontally and vertically: no glyph gets a
    // renderer only to lose it at once (each withdrawal searches the book's listener lists, which hold
    // every glyph drawn), and no word or passage is walked to find its end.
    std::string text;
    // Pieces of "word, " with a line break in every seventh, until the text holds at least 3000
    // characters.
    for (int i = 0; text.size() < 3000; i++) text += i % 7 == 6 ? "\r\n" : "word, ";
    for (int nOrientation : {0, 1}) {
        SCOPED_TRACE(nOrientation);
        v()->m_strScrollText = text.c_str();
        v()->m_nScrollOrientation = nOrientation;
        v()->m_nScrollChunk = 1;
        // Both counters are cumulative, so only the difference across this one command is checked.
        const uint64_t nSearches = Book()->GetListenerSearchSteps();
        const uint64_t nSteps = CKTElement::GetLastChildSteps();
        Run(ID_BHVR_SCROLL, FALSE);
        EXPECT_EQ(Book()->GetListenerSearchSteps() - nSearches, 0u);
        EXPECT_EQ(CKTElement::GetLastChildSteps() - nSteps, 0u);
    }
}

TEST_F(Behaviors, ScrollVerticalChunksGoToTheirLevel) {
    struct Case {
        int nChunk;
        int nKind;   // of the scrolled elements
        int nCount;  // "it's 7": glyphs i t ' s 7 (the blank is a glyph too), words it's and 7 and the blank, one passage
    };
    // Chunks 0, 1 and 2 pick glyphs, words and the passage. Chunk 5 is out of range and gives no
    // elements; with kind 0, there are no kinds to check.
    const Case cases[] = {{0, KIND_GLYPH, 6}, {1, KIND_WORD, 3}, {2, KIND_PASSAGE, 1}, {5, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nChunk);
        // Cleared so that each case types into a new passage instead of continuing the previous
        // one.
        v()->m_pCurPassage = nullptr;
        v()->m_pCurWord = nullptr;
        v()->m_pCurGlyph = nullptr;
        v()->m_strScrollText = "it's 7";
        v()->m_nScrollOrientation = 1;
        v()->m_nScrollChunk = k.nChunk;
        const std::vector<CKTBehavior*> n = Run(ID_BHVR_SCROLL, FALSE);
        EXPECT_EQ(n.at(0)->GetElementCount(), k.nCount);
        for (POSITION pos = n[0]->GetFirstElementPosition(); pos;) EXPECT_EQ(n[0]->GetNextElement(pos)->GetKind(), k.nKind);
    }
}

TEST_F(Behaviors, SequentialMakesThePieceOfItsChunk) {
    struct Case {
        int nChunk;
        int nKind;
        std::string text;
    };
    // Chunk 3 is out of range: the behaviour is still made and running, but it types no text and
    // holds nothing.
    const Case cases[] = {{0, KIND_GLYPH, "C"}, {1, KIND_WORD, "Corvid"}, {2, KIND_PASSAGE, "Corvid Works Laboratory"},
                          {3, 0, ""}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nChunk);
        v()->m_nSequentialChunk = k.nChunk;
        v()->m_nSequentialHold = 7;
        v()->m_nSequentialOrder = 0;
        v()->m_ptCaret = CPoint(30, 60);
        const std::vector<CKTBehavior*> n = Run(ID_BHVR_SEQUENTIAL, FALSE);
        auto* seq = As<CKTSequencialBhvr>(n.at(0));
        // GetChunk reports 1, 2 or 4 for glyph, word and passage, and 0 for the out-of-range case.
        EXPECT_EQ(seq->GetChunk(), k.nKind == KIND_GLYPH ? 1 : k.nKind == KIND_WORD ? 2 : k.nKind == KIND_PASSAGE ? 4 : 0);
        EXPECT_EQ(seq->GetHold(), 7u);
        EXPECT_EQ(seq->GetOrder(), 0);
        EXPECT_TRUE(seq->IsRunning());
        CKTPassage* pPassage = v()->m_pCurPassage;
        ASSERT_NE(pPassage, nullptr);
        EXPECT_EQ(pPassage->GetPoint(), CPoint(30, 60));
        std::string text;
        for (CKTElement* w = pPassage->GetFirstChild(); w; w = w->GetNextSibling())
            for (CKTElement* g = w->GetFirstChild(); g; g = g->GetNextSibling()) text += static_cast<CKTGlyph*>(g)->GetChar();
        EXPECT_EQ(text, k.text);
        if (k.nKind) {
            ASSERT_EQ(seq->GetElementCount(), 1);
            EXPECT_EQ(FirstElement(seq)->GetKind(), k.nKind);
        } else {
            EXPECT_EQ(seq->GetElementCount(), 0);
        }
    }
}

// ---- remove, remove all --------------------------------------------------------------------------

TEST_F(Behaviors, RemoveAllKeepsTheCollisionDetectorAndTheBehaviours) {
    // Typing through the view, not through AddText, puts the glyphs in the collision detector,
    // which remove all must spare.
    for (char c : std::string("ab")) v()->InsertCharacter(c);
    CKTElement* a = v()->m_pCurWord->GetChildAt(0);
    CKTElement* b = v()->m_pCurWord->GetChildAt(1);
    ASSERT_TRUE(v()->m_pCollisionDetector->FindElement(a));
    Select({a, b});
    Run(ID_BHVR_CRUISE, FALSE);
    Run(ID_BHVR_WAVE, FALSE);
    const size_t nBehaviors = BookBehaviors(Book()).size();
    v()->m_bModified = 0;
    Run(ID_BHVR_REMOVE_ALL, TRUE);
    for (CKTElement* e : {a, b}) {
        ASSERT_EQ(e->GetBehaviorCount(), 1);
        POSITION pos = e->GetFirstBehaviorPosition();
        EXPECT_EQ(e->GetNextBehavior(pos).m_pBehavior, v()->m_pCollisionDetector);
    }
    EXPECT_EQ(BookBehaviors(Book()).size(), nBehaviors) << "the behaviours stay in the book";
    EXPECT_EQ(v()->m_bModified, 1);
    // Remove all is not a recipe, so add same would still repeat wave.
    EXPECT_EQ(v()->m_nLastBehaviorCommand, ID_BHVR_WAVE);
}

TEST_F(Behaviors, RemoveListsEachBehaviourOnceAndDetachesItFromEveryTarget) {
    CKTPassage* p = AddText("abc");
    CKTElement* g[] = {Glyph(p, 0), Glyph(p, 1), Glyph(p, 2)};
    Select({g[0], g[1], g[2]});
    // Wave goes on all three glyphs and throb on b alone, so the list must name wave once even
    // though it has three targets.
    Run(ID_BHVR_WAVE, FALSE);
    Select({g[1]});
    Run(ID_BHVR_THROB, FALSE);
    Select({g[0], g[1], g[2]});
    v()->m_nLastBehaviorCommand = ID_BHVR_LINES;
    v()->m_bModified = 0;
    m_ui.AnswerDialog([&](ui::CParamDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Remove Behaviors");
        EXPECT_EQ(d.GetDlgItem(1002)->items, (std::vector<std::string>{"Wave", "Throb"}));
        d.ClickButton(1003);  // no row selected: nothing removed
        EXPECT_EQ(d.GetCount(1002), 2);
        d.PickItem(1002, "Wave");
        d.ClickButton(1003);
        EXPECT_EQ(d.GetDlgItem(1002)->items, (std::vector<std::string>{"Throb"}));
        // Removing wave detaches it from all three glyphs at once, while b keeps throb.
        for (CKTElement* e : g) EXPECT_EQ(e->GetBehaviorCount(), e == g[1] ? 1 : 0);
        return IDCANCEL;  // closed without "Done"
    });
    Run(ID_BHVR_REMOVE, TRUE);
    EXPECT_EQ(v()->m_bModified, 1) << "whatever the dialog returned";
    EXPECT_EQ(v()->m_nLastBehaviorCommand, ID_BHVR_LINES);
    EXPECT_TRUE(m_ui.AllScripted());
}

// ---- the editor ----------------------------------------------------------------------------------

struct EditCase {
    const char* name;
    // Builds a behaviour with values that differ from the dialog's defaults, so the pre-fill can
    // be seen to come from the behaviour itself.
    std::function<CKTBehavior*()> make;
    std::vector<std::pair<int, const char*>> shown;  // control: text when the dialog opens
    // Pairs of control and text, typed after all the clicks.
    std::vector<std::pair<int, const char*>> typed;
    // Controls clicked before any typing. In the fade and focal fade cases, the click is where the
    // scripted colour answer is used.
    std::vector<int> clicks;
    std::function<void(CKTBehavior*)> check;
};

const std::vector<EditCase>& Edits() {
    static const std::vector<EditCase> cases = {
        {"cruise", [] { auto* p = new CKTCruiseBhvr; p->SetMaxAcceleration(7.5); return p; },
         {{1020, "7.5"}, {1021, "0"}}, {{1020, "8"}}, {},
         [](CKTBehavior* p) { EXPECT_EQ(As<CKTCruiseBhvr>(p)->GetMaxAcceleration(), 8.0); }},
        {"viral", [] { auto* p = new CKTViralBhvr; p->SetDormancyPeriod(2.5); return p; }, {{1042, "2.5"}},
         {{1042, "4"}}, {}, [](CKTBehavior* p) { EXPECT_EQ(As<CKTViralBhvr>(p)->GetDormancyPeriod(), 4.0); }},
        {"synonym shift", [] { auto* p = new CKTSynShiftBhvr; p->SetSpeed(0.5); return p; }, {{1035, "0.5"}},
         {{1035, "0.75"}}, {}, [](CKTBehavior* p) { EXPECT_EQ(As<CKTSynShiftBhvr>(p)->GetSpeed(), 0.75); }},
        {"springs",
         [] {
             auto* p = new CKTConnBySpringsBhvr;
             p->SetDamping(1.0);
             p->SetFriction(0.5);
             p->SetSpringConstant(3.0);
             return p;
         },
         {{1048, "1"}, {1049, "0.5"}, {1047, "3"}}, {{1048, "-2"}, {1049, "0.125"}, {1047, "9"}}, {},
         [](CKTBehavior* p) {
             auto* s = As<CKTConnBySpringsBhvr>(p);
             EXPECT_EQ(s->GetDamping(), -2.0);
             EXPECT_EQ(s->GetFriction(), 0.125);
             EXPECT_EQ(s->GetSpringConstant(), 9.0);
         }},
        {"wave", [] { auto* p = new CKTWaveBhvr; p->SetMaxCrest(5.0); p->SetPhaseIncrement(0.5); return p; },
         {{1006, "5"}, {1007, "0.5"}}, {{1006, "6"}, {1007, "0.25"}}, {},
         [](CKTBehavior* p) {
             EXPECT_EQ(As<CKTWaveBhvr>(p)->GetMaxCrest(), 6.0);
             EXPECT_EQ(As<CKTWaveBhvr>(p)->GetPhaseIncrement(), 0.25);
         }},
        {"cryptographic",
         [] {
             auto* p = new CKTCryptographicBhvr;
             p->SetSpeed(0.5);
             p->SetShiftRange(3, 4);
             p->SetContinuous(TRUE);
             return p;
         },
         {{1009, "0.5"}, {1007, "3"}, {1008, "4"}}, {{1007, "6"}, {1008, "8"}, {1009, "1"}}, {1037},
         [](CKTBehavior* p) {
             // Clicking 1037 clears the continuous flag that make set. The speed of 1 and the
             // shift range of 6 to 8 come from the typing.
             auto* c = As<CKTCryptographicBhvr>(p);
             EXPECT_EQ(c->GetSpeed(), 1.0);
             EXPECT_EQ(c->GetMinShifts(), 6);
             EXPECT_EQ(c->GetMaxShifts(), 8);
             EXPECT_EQ(c->IsContinuous(), 0);
         }},
        {"explode", [] { auto* p = new CKTExplodeBhvr; p->SetForceRange(10.0, 20.0); return p; },
         {{1016, "10"}, {1017, "20"}, {1018, "0"}}, {{1016, "1"}, {1017, "2"}}, {},
         [](CKTBehavior* p) {
             EXPECT_EQ(As<CKTExplodeBhvr>(p)->GetMinForce(), 1.0);
             EXPECT_EQ(As<CKTExplodeBhvr>(p)->GetMaxForce(), 2.0);
         }},
        {"throb", [] { auto* p = new CKTThrobBhvr; p->SetMaxSize(3.0); p->SetMinSize(0.5); p->SetStep(0.25); return p; },
         {{1006, "3"}, {1005, "0.5"}, {1007, "0.25"}}, {{1006, "4"}, {1005, "1"}, {1007, "0"}}, {},
         [](CKTBehavior* p) {
             EXPECT_EQ(As<CKTThrobBhvr>(p)->GetMaxSize(), 4.0);
             EXPECT_EQ(As<CKTThrobBhvr>(p)->GetMinSize(), 1.0);
             EXPECT_EQ(As<CKTThrobBhvr>(p)->GetStep(), 0.0);
         }},
        {"gravity",
         [] {
             auto* p = new CKTGravityBhvr;
             p->SetElasticity(0.5);
             p->SetFeedback(0.25);
             p->SetMagnitude(9.0);
             p->SetGroundType(0);
             p->SetPlaneY(77);
             return p;
         },
         {{1027, "0.5"}, {1028, "0.25"}, {1025, "9"}, {1031, "77"}}, {{1025, "10"}}, {1029},
         [](CKTBehavior* p) {
             // Clicking 1029 sets ground type 2. The plane y keeps 77 and the elasticity keeps
             // 0.5, so untouched fields are written back as they were shown.
             auto* g = As<CKTGravityBhvr>(p);
             EXPECT_EQ(g->GetGroundType(), 2);
             EXPECT_EQ(g->GetPlaneY(), 77);
             EXPECT_EQ(g->GetMagnitude(), 10.0);
             EXPECT_EQ(g->GetElasticity(), 0.5);
         }},
        {"viscous drag", [] { auto* p = new CKTViscousDragBhvr; p->SetDrag(0.5); return p; }, {{1023, "0.5"}},
         {{1023, "2"}}, {}, [](CKTBehavior* p) { EXPECT_EQ(As<CKTViscousDragBhvr>(p)->GetDrag(), 2.0); }},
        {"fade", [] { auto* p = new CKTFadeBhvr; p->SetColor(RGB(1, 1, 1)); p->SetVelocity(3.0); return p; },
         {{1040, "3"}}, {{1040, "5"}}, {1041},
         [](CKTBehavior* p) {
             EXPECT_EQ(As<CKTFadeBhvr>(p)->GetVelocity(), 5.0);
             EXPECT_EQ(As<CKTFadeBhvr>(p)->GetColor(), RGB(12, 34, 56)) << "the colour answered";
         }},
        {"accelerate on collision", [] { auto* p = new CKTAccelerateOnCollision; p->SetMagnitude(6.0); return p; },
         {{1043, "6"}}, {{1043, "7"}}, {},
         [](CKTBehavior* p) { EXPECT_EQ(As<CKTAccelerateOnCollision>(p)->GetMagnitude(), 7.0); }},
        {"bounce on collision", [] { auto* p = new CKTBounceOnCollision; p->SetElasticity(0.5); return p; },
         {{1044, "0.5"}}, {{1044, "0.75"}}, {},
         [](CKTBehavior* p) { EXPECT_EQ(As<CKTBounceOnCollision>(p)->GetElasticity(), 0.75); }},
        {"focal fade",
         [] {
             auto* p = new CKTFocalFade;
             p->m_dRadius = 12.0;
             return p;
         },
         {{1045, "12"}}, {{1045, "13"}}, {1046},
         [](CKTBehavior* p) {
             EXPECT_EQ(As<CKTFocalFade>(p)->m_dRadius, 13.0);
             EXPECT_EQ(As<CKTFocalFade>(p)->m_crFocus, RGB(12, 34, 56));
         }},
    };
    return cases;
}

TEST_F(Behaviors, EditingABehaviourShowsItsValuesAndWritesThemIntoItOnly) {
    // The view's defaults are read first, to show at the end that editing writes only into the
    // behaviour.
    const double dCruise = v()->m_dCruiseMaxAcceleration, dGravity = v()->m_dGravityMagnitude;
    for (const EditCase& k : Edits()) {
        SCOPED_TRACE(k.name);
        m_ui.Clear();
        CKTBehavior* p = k.make();
        // Added to the book so the editor acts on a behaviour that is in use.
        Book()->AddBehavior(p);
        v()->m_bModified = 0;
        // A colour answer for any chooser a click opens; cases without such a click leave it
        // unused.
        m_ui.AnswerColor(RGB(12, 34, 56));
        // Pre-fills are checked before anything changes the form. Clicks then come before typing,
        // so a choice such as the gravity ground is in place when the values are typed.
        m_ui.AnswerDialog([&](ui::CParamDialog& d) {
            for (const auto& [id, text] : k.shown) EXPECT_EQ(d.GetDlgItemText(id), text) << id;
            for (int id : k.clicks) EXPECT_TRUE(d.ClickButton(id)) << id;
            for (const auto& [id, text] : k.typed) EXPECT_TRUE(d.TypeText(id, text)) << id;
            return IDOK;
        });
        v()->EditBehaviorParameters(p);
        ASSERT_FALSE(m_ui.Calls().empty());
        // The last recorded call is the dialog itself, confirmed; any colour chooser call comes
        // before it.
        EXPECT_EQ(m_ui.Calls().back().kind, ui::CScriptedUIServices::Kind::DoModal);
        EXPECT_EQ(m_ui.Calls().back().nResult, IDOK);
        k.check(p);
        EXPECT_EQ(v()->m_bModified, 1);
    }
    EXPECT_EQ(v()->m_dCruiseMaxAcceleration, dCruise) << "the defaults are not touched";
    EXPECT_EQ(v()->m_dGravityMagnitude, dGravity);
}

TEST_F(Behaviors, EditingOpensCruiseWithoutDragAndExplodeWithoutDelay) {
    auto* cruise = new CKTCruiseBhvr;
    auto* explode = new CKTExplodeBhvr;
    Book()->AddBehavior(cruise);
    Book()->AddBehavior(explode);
    // Scripted answers are used in call order: the first for cruise, the second for explode.
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        // Opened on an existing cruise, controls 1021 and 1022 are disabled. The explode editor
        // likewise disables 1018 and 1019 and shows 0 in 1018.
        EXPECT_FALSE(d.IsDlgItemEnabled(1021));
        EXPECT_FALSE(d.IsDlgItemEnabled(1022));
        return IDCANCEL;
    });
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        EXPECT_FALSE(d.IsDlgItemEnabled(1018));
        EXPECT_FALSE(d.IsDlgItemEnabled(1019));
        EXPECT_EQ(d.GetDlgItemText(1018), "0");
        return IDCANCEL;
    });
    v()->EditBehaviorParameters(cruise);
    v()->EditBehaviorParameters(explode);
    EXPECT_EQ(m_ui.Calls().size(), 2u);
}

TEST_F(Behaviors, EditingStayInWindowShowsTheFactorInItsResponsesField) {
    struct Case {
        int nResponse;
        double dFactor;
        const char* elasticity;
        const char* magnitude;
        int nClick;           // the response chosen
        const char* typedE;   // typed into elasticity (enabled for bounce)
        const char* typedM;   // typed into magnitude (enabled for accelerate)
        int nResponseAfter;
        double dFactorAfter;
    };
    // The factor is shown in the elasticity field for response 1 and in the magnitude field for
    // response 2; otherwise those fields show 0.5 and 50. After OK, the factor is read from the
    // field that matches the chosen response. For example, 1054 with 70 typed gives response 2 and
    // factor 70, and 1053 untouched takes the shown 0.5. Response 0 and the unknown 7 keep their
    // factors.
    const Case cases[] = {
        {0, 9.0, "0.5", "50", 1054, nullptr, "70", 2, 70.0},
        {1, 0.25, "0.25", "50", 1053, "0.75", nullptr, 1, 0.75},
        {2, 33.0, "0.5", "33", 1052, nullptr, nullptr, 0, 33.0},
        {2, 33.0, "0.5", "33", 1053, nullptr, nullptr, 1, 0.5},
        {7, 4.0, "0.5", "50", 0, nullptr, nullptr, 7, 4.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nResponse);
        auto* stay = new CKTStayInWindowBhvr;
        stay->SetResponse(k.nResponse);
        stay->SetResponseFactor(k.dFactor);
        Book()->AddBehavior(stay);
        m_ui.AnswerDialog([&](ui::CParamDialog& d) {
            EXPECT_EQ(d.GetDlgItemText(1044), k.elasticity);
            EXPECT_EQ(d.GetDlgItemText(1043), k.magnitude);
            if (k.nClick) d.ClickButton(k.nClick);
            if (k.typedE) {
                EXPECT_TRUE(d.TypeText(1044, k.typedE));
            }
            if (k.typedM) {
                EXPECT_TRUE(d.TypeText(1043, k.typedM));
            }
            return IDOK;
        });
        v()->EditBehaviorParameters(stay);
        EXPECT_EQ(stay->GetResponse(), k.nResponseAfter);
        EXPECT_EQ(stay->GetResponseFactor(), k.dFactorAfter);
    }
}

TEST_F(Behaviors, EditingNothingOrABehaviourWithoutADialogAsksNothing) {
    // None of these opens a dialog: a null pointer, a move-to-mouse behaviour, the collision
    // detector and a time trigger.
    v()->EditBehaviorParameters(nullptr);
    auto* p = new CKTMoveToMouseBhvr;
    Book()->AddBehavior(p);
    v()->EditBehaviorParameters(p);
    v()->EditBehaviorParameters(v()->m_pCollisionDetector);
    auto* t = new CKTTimeTrigger;
    Book()->AddBehavior(t);
    v()->EditBehaviorParameters(t);
    EXPECT_TRUE(m_ui.Calls().empty());
    // Cancel leaves the behaviour as it was.
    auto* wave = new CKTWaveBhvr;
    wave->SetMaxCrest(3.0);
    Book()->AddBehavior(wave);
    v()->m_bModified = 0;
    m_ui.AnswerDialog([](ui::CParamDialog& d) {
        d.TypeText(1006, "9");
        return IDCANCEL;
    });
    v()->EditBehaviorParameters(wave);
    EXPECT_EQ(wave->GetMaxCrest(), 3.0);
    EXPECT_EQ(v()->m_bModified, 0);
}

// "rain" on text dragged above the window gives its loop ground a negative plane y, outside the
// y-coord field's range; the field is disabled for the loop, so OK confirms and the value stays.
TEST_F(Behaviors, ARainGravityAboveTheWindowCanBeConfirmedInItsEditor) {
    MakeIntegrator();
    // The text sits above the window, so rain computes a negative plane y.
    CKTPassage* p = AddText("up", 40, -60);
    Select({Glyph(p, 0), Glyph(p, 1)});
    const std::vector<CKTBehavior*> made = Run(ID_BHVR_RAIN, FALSE);
    ASSERT_FALSE(made.empty());
    auto* gravity = As<CKTGravityBhvr>(made.front());
    ASSERT_NE(gravity, nullptr);
    const int nPlaneY = gravity->GetPlaneY();
    ASSERT_LT(nPlaneY, 0);
    ASSERT_EQ(gravity->GetGroundType(), 3);
    m_ui.Clear();
    m_ui.AnswerDialog([&](ui::CParamDialog& d) {
        EXPECT_FALSE(d.IsDlgItemEnabled(1031));
        EXPECT_EQ(d.GetDlgItemText(1031).str(), std::to_string(nPlaneY));
        EXPECT_TRUE(d.TypeText(1025, "12"));
        return IDOK;
    });
    v()->EditBehaviorParameters(gravity);
    ASSERT_EQ(m_ui.Calls().size(), 1u) << "no range message";
    EXPECT_EQ(m_ui.Calls()[0].nResult, IDOK);
    EXPECT_EQ(gravity->GetPlaneY(), nPlaneY);
    EXPECT_EQ(gravity->GetGroundType(), 3);
    EXPECT_EQ(gravity->GetMagnitude(), 12.0);
}

// ---- the scene changes while a dialog is open ----------------------------------------------------

TEST_F(Behaviors, AnElementThatDiesInTheDialogIsNotAttached) {
    MakeIntegrator();
    CKTPassage* p = AddText("abc");
    CKTElement* pDying = Glyph(p, 0);
    CKTElement* pStaying = Glyph(p, 2);
    Select({pDying, pStaying});
    // The glyph dies while the cruise dialog is open, and a step of the running book happens
    // before OK is returned.
    m_ui.AnswerDialog([&](ui::CParamDialog&) {
        pDying->Die(FALSE, FALSE);
        Book()->SetRunState(1);
        Book()->Step();
        return IDOK;
    });
    const std::vector<CKTBehavior*> n = Run(ID_BHVR_CRUISE, TRUE);
    ASSERT_EQ(n.size(), 4u);
    for (CKTBehavior* b : n) {
        EXPECT_EQ(b->GetElementCount(), 1);
        EXPECT_TRUE(b->FindElement(pStaying));
    }
}

TEST_F(Behaviors, ABookReplacedInTheDialogGetsNothing) {
    CKTPassage* p = AddText("ab");
    Select({Glyph(p, 0)});
    v()->m_bModified = 0;  // no save prompt
    m_ui.AnswerDialog([&](ui::CParamDialog& d) {
        v()->OnFileNew();  // a pending load does the same
        d.TypeText(1020, "44");
        return IDOK;
    });
    const size_t nBefore = BookBehaviors(Book()).size();
    // Called directly rather than through Run, whose before-count would belong to the old book.
    v()->ExecuteCommand(ID_BHVR_CRUISE, TRUE);
    EXPECT_EQ(BookBehaviors(Book()).size(), 1u) << "the new book has its detector only";
    // The new book's list can only be shorter than the old one's.
    EXPECT_LE(BookBehaviors(Book()).size(), nBefore);
    EXPECT_EQ(v()->m_dCruiseMaxAcceleration, 44.0) << "the confirmed values are the defaults now";
    // Nothing was made, so no recipe is recorded as the last one.
    EXPECT_EQ(v()->m_nLastBehaviorCommand, 0);
}

TEST_F(Behaviors, RemoveActsOnlyOnWhatIsStillThere) {
    CKTPassage* p = AddText("abc");
    CKTElement* g[] = {Glyph(p, 0), Glyph(p, 1), Glyph(p, 2)};
    Select({g[0], g[1], g[2]});
    Run(ID_BHVR_WAVE, FALSE);
    // Wave is the last behaviour in the book.
    CKTBehavior* wave = BookBehaviors(Book()).back();
    m_ui.AnswerDialog([&](ui::CParamDialog& d) {
        // Row 0 is picked before the glyph dies, so the removal works from a list built before the
        // scene changed.
        d.PickItem(1002, 0);
        g[0]->Die(FALSE, FALSE);
        Book()->SetRunState(1);
        Book()->Step();
        d.ClickButton(1003);
        // Removing detaches wave from b and c, and the dead glyph no longer counts, which leaves
        // it with no elements.
        EXPECT_EQ(wave->GetElementCount(), 0);
        // The list empties once wave no longer touches the selection.
        EXPECT_EQ(d.GetCount(1002), 0);
        return IDOK;
    });
    Run(ID_BHVR_REMOVE, TRUE);

    // The book is replaced while the list still names the old book's behaviour.
    p = AddText("de");
    Select({Glyph(p, 0), Glyph(p, 1)});
    Run(ID_BHVR_THROB, FALSE);
    m_ui.AnswerDialog([&](ui::CParamDialog& d) {
        d.PickItem(1002, 0);
        v()->m_bModified = 0;  // no save prompt
        v()->OnFileNew();
        d.ClickButton(1003);  // the behaviour is gone: nothing is touched
        EXPECT_EQ(d.GetCount(1002), 0);
        return IDOK;
    });
    Run(ID_BHVR_REMOVE, TRUE);
    EXPECT_TRUE(m_ui.AllScripted());
}

TEST_F(Behaviors, AnEditedBehaviourGoneWithItsBookIsNotWritten) {
    auto* wave = new CKTWaveBhvr;
    Book()->AddBehavior(wave);
    m_ui.AnswerDialog([&](ui::CParamDialog& d) {
        v()->OnFileNew();  // deletes the wave with the old book
        d.TypeText(1006, "9");
        return IDOK;
    });
    v()->m_bModified = 0;
    v()->EditBehaviorParameters(wave);  // the sanitizer build finds a write to the freed behaviour
    // The edit is dropped entirely, so the modified flag stays clear.
    EXPECT_EQ(v()->m_bModified, 0);
}

}  // namespace
