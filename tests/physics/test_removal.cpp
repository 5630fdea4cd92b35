// Elements leaving a scene: what it costs, counted as work (entries visited), not timed; and what it
// leaves. Glyphs dying in the middle of a step, in whatever order, or leaving the collision detector
// and coming back: the hashes of what every frame leaves (collision
// lists, positions, velocities) and of a document saved right after such a frame were taken from the
// program as it is and pin its results: a change of how elements are taken out of the detector and
// the behaviours must leave the same collisions and the same stored bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kinetype/kt1dcollisiondetbhvr.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktdocument.h"
#include "kinetype/ktglyph.h"
#include "kinetype/ktgravitybhvr.h"
#include "kinetype/kttesthelp.h"
#include "kinetype/kttext.h"
#include "physics/physicsfixture.h"
#include "physics/typedscene.h"

namespace {

enum class Order { tree, reverse, scattered, rightToLeft };

// The glyphs of the tree, depth first.
void Glyphs(CKTElement* p, std::vector<CKTElement*>& out) {
    for (; p; p = p->GetNextSibling()) {
        if (p->GetKind() == KIND_GLYPH) out.push_back(p);
        Glyphs(p->GetFirstChild(), out);
    }
}

// The same shuffle on every run.
void Scatter(std::vector<CKTElement*>& v, uint32_t& nSeed) {
    for (size_t i = v.size(); i > 1; i--) {
        nSeed = nSeed * 1103515245u + 12345u;
        std::swap(v[i - 1], v[(nSeed >> 8) % i]);
    }
}

// A listener that, on every tenth frame's nEvent, takes a batch of glyphs out in the order given:
// most die, every fifth leaves the collision detector, every seventh leaves it and comes back once
// the batch is done. At the head of the list (priority 1) or at its tail (0).
class CTakeOut : public CKTComponent {
public:
    CTakeOut(int nEvent, int nPriority, Order order) : m_nEvent(nEvent), m_nPriority(nPriority), m_order(order) {}
    void Start() { RegisterEvent(m_nEvent, m_nPriority); }
    void Stop() { UnregisterEvent(m_nEvent); }
    // The glyphs taken out while their collision lists named others.
    int GetColliding() const { return m_nColliding; }

    void OnEvent(int nEvent) override {
        if (nEvent != m_nEvent || m_nCalls++ % 10 != 5) return;
        CKTBook* pBook = GetBook();
        CKT1DCollisionDetBhvr* pDetector = KTGetCollisionDetector(*pBook);
        std::vector<CKTElement*> all, batch;
        Glyphs(pBook->GetRoot(), all);
        for (size_t i = m_nCalls % 3; i < all.size() && batch.size() < 25; i += 9) batch.push_back(all[i]);
        switch (m_order) {
        case Order::tree: break;
        case Order::reverse: std::reverse(batch.begin(), batch.end()); break;
        case Order::scattered: Scatter(batch, m_nSeed); break;
        case Order::rightToLeft:
            std::stable_sort(batch.begin(), batch.end(), [](CKTElement* a, CKTElement* b) {
                return a->GetAbsoluteBounds().left > b->GetAbsoluteBounds().left;
            });
            break;
        }
        for (CKTElement* p : batch) m_nColliding += p->IsColliding() ? 1 : 0;
        std::vector<CKTElement*> back;
        for (size_t i = 0; i < batch.size(); i++) {
            if (i % 7 == 6) {
                if (pDetector && pDetector->RemoveElement(batch[i])) back.push_back(batch[i]);
            } else if (i % 5 == 4) {
                if (pDetector) pDetector->RemoveElement(batch[i]);
            } else {
                batch[i]->Die(FALSE, TRUE);
            }
        }
        for (CKTElement* p : back) pDetector->AddElement(p);
    }

private:
    int m_nEvent;
    int m_nPriority;
    Order m_order;
    int m_nCalls = 0;
    int m_nColliding = 0;
    uint32_t m_nSeed = 1;
};

struct Outcome {
    uint64_t nRun = 0;    // every frame's tree, velocities and collision lists
    uint64_t nSaved = 0;  // the document saved after a frame that took glyphs out
    int nGlyphsBefore = 0;
    int nGlyphsAfter = 0;
    int nColliding = 0;
};

uint64_t Fnv(const std::vector<BYTE>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (BYTE b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

Outcome RunScene(int nEvent, int nPriority, Order order) {
    tscene::Scene scene(tscene::Kind::gravity, 800);
    CTakeOut takeOut(nEvent, nPriority, order);
    takeOut.Start();
    Outcome out;
    out.nGlyphsBefore = scene.GlyphCount();
    tscene::Hasher hash;
    for (int nFrame = 0; nFrame < 150; nFrame++) {
        scene.Tick(nFrame);
        hash.Add(scene.Book(), false);
        if (nFrame == 125) {
            // Right after a frame that took glyphs out, before anything reads the detector again.
            takeOut.Stop();  // a listener of its own, not stored
            out.nSaved = Fnv(KTSaveDocument(scene.Book(), 1024, 768, CString("taken.qsd")));
            takeOut.Start();
        }
    }
    hash.Add(scene.Book(), true);
    out.nRun = hash.Value();
    out.nGlyphsAfter = scene.GlyphCount();
    out.nColliding = takeOut.GetColliding();
    takeOut.Stop();
    return out;
}

}  // namespace

TEST(Removal, GlyphsTakenOutMidStepInAnyOrderLeaveTheSameScene) {
    // Where the glyphs go: before the detector's pass (head of the pre-step), between gravity's
    // classing and its step (head of the step), before the collision responses (head of the
    // post-step), after everything (tail of the post-step).
    struct Case {
        const char* what;
        int nEvent;
        int nPriority;
        Order order;
        uint64_t nRun;
        uint64_t nSaved;
    } cases[] = {
        {"before the pass, tree order", EV_PRESTEP, 1, Order::tree, 0x176709196d580246ull, 0xbb9d7c44f6f9db9eull},
        {"before the pass, reverse", EV_PRESTEP, 1, Order::reverse, 0x709b37a1cf0fa7b5ull, 0xe4479b3919158207ull},
        {"before the pass, scattered", EV_PRESTEP, 1, Order::scattered, 0xe0d8aa94e7c20c08ull, 0xfe1fc4a77679d9efull},
        {"before the pass, right to left", EV_PRESTEP, 1, Order::rightToLeft, 0x50a64f6d0c35de5cull, 0x31bc940eb1388883ull},
        {"mid-step, tree order", EV_STEP, 1, Order::tree, 0x9a8ab1bc9f7c8a07ull, 0x08568df4f757df5dull},
        {"mid-step, reverse", EV_STEP, 1, Order::reverse, 0x88f9d0dbd82b3a0aull, 0x86197b02c99fa235ull},
        {"mid-step, scattered", EV_STEP, 1, Order::scattered, 0x16204b5f96830a4dull, 0x136d4afffae49575ull},
        {"mid-step, right to left", EV_STEP, 1, Order::rightToLeft, 0x06fc947d4616e75aull, 0x95c60a69424eca16ull},
        {"before the responses, tree order", EV_POSTSTEP, 1, Order::tree, 0xf8b6d2436fc1896full, 0x21c6486e13785826ull},
        {"before the responses, reverse", EV_POSTSTEP, 1, Order::reverse, 0x97f97c6ddae7ac0eull, 0x95bab2ffef58f373ull},
        {"before the responses, scattered", EV_POSTSTEP, 1, Order::scattered, 0x0244fc7ae1cbdc23ull, 0x6c1568d406ce5dacull},
        {"before the responses, right to left", EV_POSTSTEP, 1, Order::rightToLeft, 0x5d6d3a767025cbe7ull, 0x235de3d90849245eull},
        {"end of the step, tree order", EV_POSTSTEP, 0, Order::tree, 0x5b5d90ca2d541300ull, 0x71247aa1eeec379dull},
        {"end of the step, reverse", EV_POSTSTEP, 0, Order::reverse, 0x7b7daea58accc097ull, 0xe4c8157c42c945b7ull},
        {"end of the step, scattered", EV_POSTSTEP, 0, Order::scattered, 0x699f4bed66fe1a2dull, 0x7a91e073f41e6fcfull},
        {"end of the step, right to left", EV_POSTSTEP, 0, Order::rightToLeft, 0xda35e222ea759a71ull, 0xa0d8aa5c9e6dd232ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = RunScene(c.nEvent, c.nPriority, c.order);
        EXPECT_EQ(out.nRun, c.nRun) << std::hex << "0x" << out.nRun;
        EXPECT_EQ(out.nSaved, c.nSaved) << std::hex << "0x" << out.nSaved;
        // Glyphs did go, many of them while they touched others.
        EXPECT_LT(out.nGlyphsAfter, out.nGlyphsBefore - 200);
        EXPECT_GT(out.nColliding, 20);
    }
}

namespace {

// The work of taking elements out, every kind counted so far: behaviours' element-list look-ups,
// detector edge entries moved and entries of its edgeless list passed over, gravity list entries
// visited.
uint64_t RemovalWork() {
    return CKTBehavior::GetLookUpSteps() + CKT1DCollisionDetBhvr::GetEdgeShifts() +
           CKT1DCollisionDetBhvr::GetEdgelessSteps() + CKTGravityBhvr::GetListRemovalWork();
}

class RemovalWorkTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        m_empty = kttest::StoreBook(Book());
    }
    // An empty document read over book: its whole content goes as at the book's end (the same
    // DeleteContent), the book staying to be asked what its listener lists cost; the entries searched.
    uint64_t EmptyOver(CKTBook& book) {
        const uint64_t nBefore = book.GetListenerSearchSteps();
        kttest::LoadBook(book, m_empty, KT_FILE_VERSION);
        EXPECT_EQ(book.GetRoot()->GetFirstChild(), nullptr);
        return book.GetListenerSearchSteps() - nBefore;
    }
    // n glyphs side by side, left to right, attached to pBehavior, then detached right to left
    // between two of its events (-1: none); n.
    int DetachRowRightToLeft(CKTBehavior* pBehavior, int n, int nEventBefore, int nEventAfter) {
        std::vector<CKTGlyph*> glyphs;
        for (int i = 0; i < n; i++) glyphs.push_back(LoneGlyph(3.0 * i, 20.0 + i % 7));
        for (CKTGlyph* g : glyphs) pBehavior->AddElement(g);
        if (nEventBefore >= 0) pBehavior->OnEvent(nEventBefore);
        for (size_t i = glyphs.size(); i-- > 0;) pBehavior->RemoveElement(glyphs[i]);
        if (nEventAfter >= 0) pBehavior->OnEvent(nEventAfter);
        EXPECT_EQ(pBehavior->GetElementCount(), 0);
        return n;
    }

    kttest::Bytes m_empty;  // the stored form of a book with nothing in it
};

}  // namespace

// Taking n elements out of the behaviours (detaching them, killing them, a book's content going)
// costs work in proportion to n, whatever order they go in: no list is searched from its start, no
// array closes up, for each of them.
TEST_F(RemovalWorkTest, TakingElementsOutCostsWorkInProportionToThem) {
    constexpr int kGlyphs = 2000;
    // When the whole scene goes, the book's listener lists are not searched for each renderer and
    // behaviour that leaves them either (nSearches: the entries RemoveListener searched).
    uint64_t nSearches = 0;
    struct Case {
        const char* what;
        std::function<int()> run;  // takes elements out; the glyphs the scene had
    } cases[] = {
        {"a behaviour's elements detached last first",
         [&] { return DetachRowRightToLeft(Add(new CKTBehavior), kGlyphs, -1, -1); }},
        {"the detector's elements detached right to left, then a pass",
         [&] {
             CKT1DCollisionDetBhvr* pDetector = Add(new CKT1DCollisionDetBhvr);
             const int n = DetachRowRightToLeft(pDetector, kGlyphs, EV_PRESTEP, EV_PRESTEP);
             EXPECT_EQ(pDetector->GetEdgeCount(), 0);
             return n;
         }},
        {"the detector's elements without edges (as a file can attach them) detached or deleted last first, "
         "then a pass",
         [&] {
             // A pass lists them with their parents and grandparents to empty their collision lists;
             // the deleted ones, their words and passages must be gone from that list (the sanitizer
             // build sees a read of one).
             CKT1DCollisionDetBhvr* pDetector = Add(new CKT1DCollisionDetBhvr);
             std::vector<CKTGlyph*> glyphs;
             for (int i = 0; i < kGlyphs; i++) glyphs.push_back(LoneGlyph(3.0 * i, 20.0));
             for (CKTGlyph* g : glyphs) pDetector->CKTBehavior::AddElement(g);
             pDetector->OnEvent(EV_PRESTEP);
             for (size_t i = glyphs.size(); i-- > 0;) {
                 if (i % 2) {
                     pDetector->RemoveElement(glyphs[i]);
                 } else {
                     delete glyphs[i]->GetParent()->GetParent();  // its passage, with the word
                 }
             }
             pDetector->OnEvent(EV_PRESTEP);
             EXPECT_EQ(pDetector->GetElementCount(), 0);
             return kGlyphs;
         }},
        {"gravity's classed elements detached last first, then a step",
         [&] {
             CKTGravityBhvr* pGravity = Add(new CKTGravityBhvr);
             const int n = DetachRowRightToLeft(pGravity, kGlyphs, EV_PRESTEP, EV_STEP);
             EXPECT_EQ(pGravity->GetFallingCount() + pGravity->GetRestingCount(), 0u);
             return n;
         }},
        {"a typed page's content gone",
         [&] {
             tscene::Scene scene(tscene::Kind::page, kGlyphs, 1280, 720);
             for (int i = 0; i < 3; i++) scene.Step();
             const int n = scene.GlyphCount();
             nSearches += EmptyOver(scene.Book());
             return n;
         }},
        {"a book's content gone whose glyphs are drawn last to first",
         [&] {
             // Renderers drawing, given last glyph first: the draw list runs against the tree.
             std::vector<CKTGlyph*> glyphs;
             for (int i = 0; i < kGlyphs; i++) glyphs.push_back(LoneGlyph(3.0 * i, 20.0));
             for (size_t i = glyphs.size(); i-- > 0;) {
                 CKTERBox* pRenderer = new CKTERBox(CRect(0, 0, 10, 10));
                 if (!glyphs[i]->SetRenderer(pRenderer, TRUE)) delete pRenderer;
                 pRenderer->SetEventRegistration(EV_DRAW, TRUE);
             }
             EXPECT_EQ(Book().GetListenerCount(EV_DRAW), kGlyphs);
             nSearches += EmptyOver(Book());
             EXPECT_EQ(Book().GetListenerCount(EV_DRAW), 0);
             return kGlyphs;
         }},
        {"a book's content gone whose renderers are each listed three times (as a file can list them)",
         [&] {
             for (int i = 0; i < kGlyphs; i++) {
                 CKTGlyph* g = LoneGlyph(3.0 * i, 20.0);
                 CKTERBox* pRenderer = new CKTERBox(CRect(0, 0, 10, 10));
                 if (!g->SetRenderer(pRenderer, TRUE)) delete pRenderer;
                 for (int n = 0; n < 3; n++) Book().AddListener(pRenderer, EV_DRAW, 0);
             }
             nSearches += EmptyOver(Book());
             EXPECT_EQ(Book().GetListenerCount(EV_DRAW), 0);
             return kGlyphs;
         }},
        {"a typed page's book deleted",
         [&] {
             auto pScene = std::make_unique<tscene::Scene>(tscene::Kind::page, kGlyphs, 1280, 720);
             for (int i = 0; i < 3; i++) pScene->Step();
             const int n = pScene->GlyphCount();
             pScene.reset();
             return n;
         }},
        {"half a typed page killed in a scattered order, then a step",
         [&] {
             tscene::Scene scene(tscene::Kind::page, kGlyphs, 1280, 720);
             for (int i = 0; i < 3; i++) scene.Step();
             std::vector<CKTElement*> glyphs;
             Glyphs(scene.Book().GetRoot(), glyphs);
             const int n = static_cast<int>(glyphs.size());
             uint32_t nSeed = 7;
             Scatter(glyphs, nSeed);
             glyphs.resize(glyphs.size() / 2);
             for (CKTElement* g : glyphs) g->Die(FALSE, TRUE);
             scene.Step();
             return n;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nSearches = 0;
        const uint64_t nBefore = RemovalWork();
        const int n = c.run();
        const uint64_t nWork = RemovalWork() - nBefore + nSearches;
        EXPECT_GE(n, kGlyphs * 9 / 10);
        // For each glyph a few entries in each of the (up to six) behaviours it leaves, and a pass
        // over each list; searches from the start would take thousands.
        EXPECT_LE(nWork, 32u * static_cast<uint64_t>(n)) << nWork << " entries for " << n << " glyphs";
    }
}
