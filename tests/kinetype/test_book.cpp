// The book: listener lists and their walks, the tick's order and queues, drawing, the mouse, the
// behaviour list, book properties, the window and applying a behaviour to a selection.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "kinetype/ktbhvrptrbhvrprop.h"
#include "kinetype/ktbook.h"
#include "kinetype/kteulerbhvr.h"
#include "kinetype/ktglyph.h"
#include "kinetype/ktpassage.h"
#include "kinetype/kttext.h"
#include "kinetype/ktword.h"
#include "ktfakewindow.h"
#include "ktrecorder.h"
#include "kttesthelp.h"

using kttest::CRecorder;
using kttest::CRecordingBhvr;
using kttest::Log;

namespace {

// Each test starts with a fresh book in m_pBook and a shared m_log that recorders append to. Tests
// that loop over cases call NewBook for each case and reset m_pBook at the end of it, so the book
// is gone before that case's recorders, declared inside the loop, are destroyed.
class BookTest : public ::testing::Test {
protected:
    void SetUp() override { NewBook(); }
    // Whoever replaces a book deletes the old one first.
    void NewBook() {
        m_pBook.reset();
        // Cleared before construction so the new book is made as a fresh one, not under a loading
        // state. Compare the test that builds a book inside CKTLoadingScope and expects it to have
        // no root.
        g_bLoading = 0;
        m_pBook = std::make_unique<CKTBook>();
    }
    // Recorders declared in a test body are already destroyed by now, so the book outlives some of
    // its listeners. AComponentDestroyedDuringAWalkIsSkipped checks that such a listener leaves
    // the lists.
    void TearDown() override { m_pBook.reset(); }

    // The names of an event's listeners, in order.
    std::vector<std::string> Listeners(int nEvent) {
        std::vector<std::string> names;
        // GetNextListener returns the entry at pos and moves pos on; a null pos ends the walk.
        for (POSITION pos = m_pBook->GetFirstListenerPosition(nEvent); pos;) {
            CKTComponent* p = m_pBook->GetNextListener(nEvent, pos);
            // Only the two recording types carry a name. Any other listener, such as a
            // CKTEulerBhvr, is shown as "?".
            if (auto* r = dynamic_cast<CRecorder*>(p))
                names.push_back(r->m_name);
            else if (auto* b = dynamic_cast<CRecordingBhvr*>(p))
                names.push_back(b->m_name);
            else
                names.push_back("?");
        }
        return names;
    }

    // Entries look like "A:1" or "A:deleted", as the expectations below compare them.
    Log m_log;
    std::unique_ptr<CKTBook> m_pBook;
};

}  // namespace

TEST_F(BookTest, ConstructionMakesItCurrentWithARootAndStartValues) {
    EXPECT_EQ(g_pCurrentBook, m_pBook.get());
    ASSERT_NE(m_pBook->GetRoot(), nullptr);
    EXPECT_EQ(m_pBook->GetRoot()->GetKind(), 1);
    EXPECT_EQ(m_pBook->GetRunState(), 0);
    EXPECT_EQ(m_pBook->GetClock(), 0.0);
    EXPECT_EQ(m_pBook->GetBackgroundColor(), 0xFFFFFFu);
    EXPECT_EQ(m_pBook->GetCurrentDC(), nullptr);
    // Every one of the BOOKPROP_COUNT property slots starts empty.
    for (int i = 0; i < BOOKPROP_COUNT; i++) EXPECT_EQ(m_pBook->GetBookProp(i), nullptr);
}

TEST(Book, LoadingConstructorMakesNoRootAndDestructorClearsCurrent) {
    {
        CKTLoadingScope loading(KT_FILE_VERSION);
        CKTBook book;
        EXPECT_EQ(book.GetRoot(), nullptr);
    }
    // The book was destroyed at the end of the inner scope, and the current-book pointer it had
    // set is null now rather than left pointing at it.
    EXPECT_EQ(g_pCurrentBook, nullptr);
}

TEST_F(BookTest, ListenerOrderFollowsPriority) {
    struct Case {
        const char* what;
        // Priority 1 puts an entry at the head and any other value at the tail. For {2, -1, 1, 0}:
        // A goes to the tail [A], B to the tail [A, B], C to the head [C, A, B], and D to the tail
        // [C, A, B, D].
        std::vector<int> priorities;  // for A, B, C ... in registration order
        std::vector<std::string> expected;
    } cases[] = {
        {"head twice", {1, 1}, {"B", "A"}},
        {"tail twice", {0, 0}, {"A", "B"}},
        {"head goes before every earlier one", {0, 0, 1}, {"C", "A", "B"}},
        {"any priority but 1 is the tail", {2, -1, 1, 0}, {"C", "A", "B", "D"}},
    };
    for (const Case& c : cases) {
        NewBook();
        std::vector<std::unique_ptr<CRecorder>> comps;
        for (size_t i = 0; i < c.priorities.size(); i++) {
            comps.push_back(std::make_unique<CRecorder>(m_log, std::string(1, static_cast<char>('A' + i))));
            // RegisterEvent reports success for a valid event id; InvalidEventIdsAreRefused covers
            // the false case.
            EXPECT_TRUE(comps.back()->RegisterEvent(EV_PRESTEP, c.priorities[i]));
        }
        EXPECT_EQ(Listeners(EV_PRESTEP), c.expected) << c.what;
        m_log.clear();
        m_pBook->DispatchEvent(EV_PRESTEP);
        std::vector<std::string> called;
        // Keeps only the first character, the recorder's name, so the call order can be compared
        // with the list order.
        for (const std::string& s : m_log) called.push_back(s.substr(0, 1));
        EXPECT_EQ(called, c.expected) << c.what;
        // Deleted here, before comps goes out of scope at the end of the iteration.
        m_pBook.reset();
    }
}

// Registering twice makes two entries, so one dispatch calls A twice. Each UnregisterEvent takes
// away one entry, and the third reports that none is left.
TEST_F(BookTest, DuplicateRegistrationIsCalledTwiceAndRemovedOneAtATime) {
    CRecorder a(m_log, "A");
    a.RegisterEvent(EV_STEP, 0);
    a.RegisterEvent(EV_STEP, 0);
    m_pBook->DispatchEvent(EV_STEP);
    EXPECT_EQ(m_log, (Log{"A:1", "A:1"}));
    EXPECT_TRUE(a.UnregisterEvent(EV_STEP));
    EXPECT_EQ(m_pBook->GetListenerCount(EV_STEP), 1);
    EXPECT_TRUE(a.UnregisterEvent(EV_STEP));
    EXPECT_FALSE(a.UnregisterEvent(EV_STEP));
}

TEST_F(BookTest, RemovingAnEntryTakesTheFirstOneWithoutASearchForASingleEntry) {
    // Which entry goes: the first of the component's from the head, whether it has one or several,
    // registered at the head or the tail, before or after a load of the lists. Components with a
    // single entry are found without a search.
    struct Case {
        const char* what;
        // Every component registers for EV_STEP alone.
        std::vector<std::pair<char, int>> registered;  // component and priority, in order
        std::string removed;                           // removals in order
        std::vector<std::string> left;
        // Read from GetListenerSearchSteps, comparing its value after the removals with its value
        // before them.
        bool bSearched;  // some removal searched the list
    } cases[] = {
        {"one entry each, taken from the middle", {{'A', 0}, {'B', 0}, {'C', 0}, {'D', 1}}, "BC", {"D", "A"}, false},
        {"a component twice: its first entry from the head goes", {{'A', 0}, {'B', 0}, {'A', 0}}, "A", {"B", "A"}, true},
        {"twice, the second at the head", {{'A', 0}, {'B', 0}, {'A', 1}}, "AA", {"B"}, true},
        {"twice, then once again after one went", {{'A', 0}, {'A', 0}, {'B', 0}}, "AAB", {}, true},
        {"a component with no entry", {{'A', 0}}, "B", {"A"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewBook();
        std::map<char, std::unique_ptr<CRecorder>> comps;
        for (char name : std::string("ABCD")) comps[name] = std::make_unique<CRecorder>(m_log, std::string(1, name));
        for (const auto& [name, nPriority] : c.registered) comps[name]->RegisterEvent(EV_STEP, nPriority);
        // Taken after the registrations, so only the removals can move the counter. For example,
        // in "twice, the second at the head" the list is [A, A, B], and removing A twice leaves
        // [B].
        const uint64_t nSteps = m_pBook->GetListenerSearchSteps();
        for (char name : c.removed) comps[name]->UnregisterEvent(EV_STEP);
        EXPECT_EQ(Listeners(EV_STEP), c.left);
        EXPECT_EQ(m_pBook->GetListenerSearchSteps() > nSteps, c.bSearched);
        m_pBook.reset();
    }
    // Loaded lists: the running behaviours of a stored book stop without a search too.
    NewBook();
    for (int i = 0; i < 3; i++) {
        // Three integrators are added to the book and set listening, so the stored book holds
        // behaviours with live listener entries.
        auto* p = new CKTEulerBhvr;
        m_pBook->AddBehavior(p);
        p->StartListening();
    }
    const kttest::Bytes stored = kttest::StoreBook(*m_pBook);
    m_pBook.reset();
    {
        // The book is made inside the loading scope, so it has no root of its own. The scope ends
        // before LoadBook, which is given the file version itself.
        CKTLoadingScope loading(KT_FILE_VERSION);
        m_pBook = std::make_unique<CKTBook>();
    }
    kttest::LoadBook(*m_pBook, stored, KT_FILE_VERSION);
    INT_PTR nListed = 0;
    for (int e = 0; e < EV_COUNT; e++) nListed += m_pBook->GetListenerCount(e);
    EXPECT_EQ(nListed, 6) << "three integrators, each on pre-step and post-step";
    // Stops every loaded behaviour. Each stop must find its entries without searching, as the
    // counter check after this shows.
    for (POSITION pos = m_pBook->GetFirstBehaviorPosition(); pos;) m_pBook->GetNextBehavior(pos)->StopListening();
    for (int e = 0; e < EV_COUNT; e++) EXPECT_EQ(m_pBook->GetListenerCount(e), 0) << e;
    // The counter belongs to the book made at load, so any search during the stops would make it
    // non-zero.
    EXPECT_EQ(m_pBook->GetListenerSearchSteps(), 0u);
    // 3,000 entries withdrawn in an order unlike the order they were made in: no search at all.
    NewBook();
    std::vector<std::unique_ptr<CRecorder>> many;
    for (int i = 0; i < 3000; i++) {
        many.push_back(std::make_unique<CRecorder>(m_log, "x"));
        // Every third recorder goes to the head, so head and tail entries are mixed together.
        many.back()->RegisterEvent(EV_DRAW, i % 3 == 0 ? 1 : 0);
    }
    // Since 7 and 3000 have no common factor, i * 7 % 3000 visits each index exactly once: 0, 7,
    // …, 2996, then 3003 % 3000 = 3, and so on. Every recorder unregisters once, in an order
    // unlike the one it registered in.
    for (int i = 0; i < 3000; i++) many[static_cast<size_t>(i * 7 % 3000)]->UnregisterEvent(EV_DRAW);
    EXPECT_EQ(m_pBook->GetListenerCount(EV_DRAW), 0);
    EXPECT_EQ(m_pBook->GetListenerSearchSteps(), 0u);
}

TEST_F(BookTest, InvalidEventIdsAreRefused) {
    CRecorder a(m_log, "A");
    // All four ids lie outside the events, from just past them to the lowest int. Each must be
    // refused by register, unregister, IsValidEvent, dispatch and position lookup.
    for (int nEvent : {9, -1, 100, INT_MIN}) {
        EXPECT_FALSE(a.RegisterEvent(nEvent, 0)) << nEvent;
        EXPECT_FALSE(a.UnregisterEvent(nEvent)) << nEvent;
        EXPECT_FALSE(CKTBook::IsValidEvent(nEvent));
        m_pBook->DispatchEvent(nEvent);
        EXPECT_EQ(m_pBook->GetFirstListenerPosition(nEvent), nullptr);
    }
    // No refused id may have slipped into any valid list.
    for (int e = 0; e < EV_COUNT; e++) EXPECT_EQ(m_pBook->GetListenerCount(e), 0);
    EXPECT_TRUE(m_log.empty());
    // A null component is refused even for a valid event.
    EXPECT_FALSE(m_pBook->AddListener(nullptr, EV_DRAW, 0));
}

// Removing entries during a walk: the walk goes on over the live entries in order, appended entries
// are reached, the removed ones are invisible at once and gone once the walk ends.
TEST_F(BookTest, RemovalDuringAWalk) {
    struct Case {
        const char* what;
        // The hook runs inside B's call. Event 0 and EV_DRAW name the same list here: registration
        // uses 0 while dispatch and the checks use EV_DRAW.
        std::function<void(CRecorder& a, CRecorder& b, CRecorder& c, CRecorder& d)> hook;  // run by B
        Log expectedCalls;
        std::vector<std::string> expectedAfter;
    };
    // An entry added at the head sits before the walk's position, so D is listed but not called.
    // An earlier entry that is removed was already called, so the log is unchanged.
    Case cases[] = {
        {"B removes itself", [](CRecorder&, CRecorder& b, CRecorder&, CRecorder&) { b.UnregisterEvent(0); },
         {"A:0", "B:0", "C:0"}, {"A", "C"}},
        {"B removes the next entry", [](CRecorder&, CRecorder&, CRecorder& c, CRecorder&) { c.UnregisterEvent(0); },
         {"A:0", "B:0"}, {"A", "B"}},
        {"B removes an earlier entry", [](CRecorder& a, CRecorder&, CRecorder&, CRecorder&) { a.UnregisterEvent(0); },
         {"A:0", "B:0", "C:0"}, {"B", "C"}},
        {"B appends D at the tail", [](CRecorder&, CRecorder&, CRecorder&, CRecorder& d) { d.RegisterEvent(0, 0); },
         {"A:0", "B:0", "C:0", "D:0"}, {"A", "B", "C", "D"}},
        {"B puts D at the head", [](CRecorder&, CRecorder&, CRecorder&, CRecorder& d) { d.RegisterEvent(0, 1); },
         {"A:0", "B:0", "C:0"}, {"D", "A", "B", "C"}},
        {"B removes C, then C's removal again fails",
         [](CRecorder&, CRecorder&, CRecorder& c, CRecorder&) {
             EXPECT_TRUE(c.UnregisterEvent(0));
             EXPECT_FALSE(c.UnregisterEvent(0));
         },
         {"A:0", "B:0"}, {"A", "B"}},
        {"B removes C and appends it again",
         [](CRecorder&, CRecorder&, CRecorder& c, CRecorder&) {
             c.UnregisterEvent(0);
             c.RegisterEvent(0, 0);
         },
         {"A:0", "B:0", "C:0"}, {"A", "B", "C"}},
    };
    for (Case& c : cases) {
        NewBook();
        m_log.clear();
        CRecorder a(m_log, "A"), b(m_log, "B"), cc(m_log, "C"), d(m_log, "D");
        a.RegisterEvent(0, 0);
        b.RegisterEvent(0, 0);
        cc.RegisterEvent(0, 0);
        // B's hook acts only on its first call. In the re-append cases this keeps it from acting
        // again if B were reached twice.
        bool bOnce = false;
        b.m_hook = [&](int) {
            if (bOnce) return;
            bOnce = true;
            c.hook(a, b, cc, d);
        };
        m_pBook->DispatchEvent(EV_DRAW);
        EXPECT_EQ(m_log, c.expectedCalls) << c.what;
        EXPECT_EQ(Listeners(EV_DRAW), c.expectedAfter) << c.what;
        EXPECT_EQ(m_pBook->GetListenerCount(EV_DRAW), static_cast<INT_PTR>(c.expectedAfter.size())) << c.what;
        m_pBook.reset();  // before the recorders go
    }
}

// B's removal during the walk must not show in a store taken mid-walk. The bytes must equal those
// stored after the walk has ended and the list is compacted.
TEST_F(BookTest, EntriesRemovedDuringAWalkAreNeverStored) {
    CRecorder a(m_log, "A"), b(m_log, "B");
    a.RegisterEvent(EV_DRAW, 0);
    b.RegisterEvent(EV_DRAW, 0);
    kttest::Bytes during;
    a.m_hook = [&](int) {
        b.UnregisterEvent(EV_DRAW);
        during = kttest::StoreBook(*m_pBook);
    };
    m_pBook->DispatchEvent(EV_DRAW);
    // Cleared so that no later dispatch repeats the removal and the store.
    a.m_hook = nullptr;
    EXPECT_EQ(during, kttest::StoreBook(*m_pBook));
}

TEST_F(BookTest, AComponentDestroyedDuringAWalkIsSkipped) {
    CRecorder a(m_log, "A");
    auto* pVictim = new CRecorder(m_log, "V");
    CRecorder c(m_log, "C");
    a.RegisterEvent(EV_DRAW, 0);
    pVictim->RegisterEvent(EV_DRAW, 0);
    pVictim->RegisterEvent(EV_PRESTEP, 0);  // also in a list nobody walks
    c.RegisterEvent(EV_DRAW, 0);
    a.m_hook = [&](int) {
        // The victim's destructor must take its entries out of both lists, even mid-walk.
        delete pVictim;  // as a renderer replaced from inside an event; it never unregistered
        pVictim = nullptr;
        a.m_hook = nullptr;
    };
    m_pBook->DispatchEvent(EV_DRAW);
    EXPECT_EQ(m_log, (Log{"A:0", "C:0"}));
    EXPECT_EQ(Listeners(EV_DRAW), (std::vector<std::string>{"A", "C"}));
    // The victim's pre-step entry is gone too, although no walk of that list ran.
    EXPECT_EQ(m_pBook->GetListenerCount(EV_PRESTEP), 0);
}

TEST_F(BookTest, NestedWalksOfOneListCompactAtTheOutermost) {
    CRecorder a(m_log, "A"), b(m_log, "B");
    a.RegisterEvent(EV_STEP, 0);
    b.RegisterEvent(EV_STEP, 0);
    int nDepth = 0;
    a.m_hook = [&](int) {
        // Trace: the outer walk calls A ("A:1") at depth 1. That call starts an inner walk, which
        // calls A again ("A:1", depth 2, no action) and then B ("B:1"). B is then removed, so the
        // outer walk skips it, and the list is compacted once the outer walk ends.
        if (++nDepth == 1) {
            m_pBook->DispatchEvent(EV_STEP);  // inner walk
            b.UnregisterEvent(EV_STEP);        // after the inner walk ended, the outer still runs
        }
    };
    m_pBook->DispatchEvent(EV_STEP);
    EXPECT_EQ(m_log, (Log{"A:1", "A:1", "B:1"}));
    EXPECT_EQ(Listeners(EV_STEP), (std::vector<std::string>{"A"}));
}

TEST_F(BookTest, StepSendsPreStepStepPostStepAndAdvancesTheClock) {
    CRecorder a(m_log, "A");
    for (int e : {EV_DRAW, EV_STEP, EV_MOUSEMOVE, EV_PRESTEP, EV_POSTSTEP}) a.RegisterEvent(e, 0);
    // A listens for draw, step, mouse and the two tick events.
    m_pBook->Step();  // stopped: nothing at all
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_pBook->GetClock(), 0.0);
    m_pBook->SetRunState(2);  // only exactly 1 runs
    m_pBook->Step();
    EXPECT_TRUE(m_log.empty());
    m_pBook->SetRunState(1);
    m_pBook->Step();
    m_pBook->Step();
    // Each running step logs the same three entries in the same order, and no draw or mouse event
    // appears.
    EXPECT_EQ(m_log, (Log{"A:3", "A:1", "A:4", "A:3", "A:1", "A:4"}));
    // The expected value is built by the same floating-point sum, 0.01 per running step, so that
    // exact equality holds.
    EXPECT_EQ(m_pBook->GetClock(), 0.0 + 0.01 + 0.01);
}

TEST_F(BookTest, QueuedStartsRunFromTheTailAndStopsComeAfterStarts) {
    CRecordingBhvr a(m_log, "A"), b(m_log, "B"), c(m_log, "C");
    // Every listener here is at priority 0, the tail.
    for (CRecordingBhvr* p : {&a, &b, &c}) p->Listen(EV_PRESTEP, 0);
    m_pBook->QueueStart(&a);
    m_pBook->QueueStart(&b);
    m_pBook->QueueStart(&c);
    m_pBook->QueueStart(&c);  // twice: as once
    m_pBook->SetRunState(1);
    m_pBook->Step();
    // The queue is taken from its tail: C starts first, then B, then A. Each goes to the tail,
    // giving C, B, A.
    EXPECT_EQ(Listeners(EV_PRESTEP), (std::vector<std::string>{"C", "B", "A"}));
    // A running step empties the start queue.
    EXPECT_TRUE(m_pBook->GetStartQueue().IsEmpty());

    // Start and stop in one tick: stopped afterwards, whether it ran before (C) or not (D).
    CRecordingBhvr d(m_log, "D");
    d.Listen(EV_PRESTEP, 0);
    // C is queued to stop before its start and D to start before its stop. Both end up stopped
    // because stops follow starts within the tick, whatever the queue order.
    m_pBook->QueueStop(&c);
    m_pBook->QueueStart(&c);
    m_pBook->QueueStart(&d);
    m_pBook->QueueStop(&d);
    m_pBook->Step();
    EXPECT_FALSE(c.IsRunning());
    EXPECT_FALSE(d.IsRunning());
    EXPECT_EQ(Listeners(EV_PRESTEP), (std::vector<std::string>{"B", "A"}));

    // A stopped book keeps its queues for a later running step.
    m_pBook->SetRunState(0);
    m_pBook->QueueStart(&d);
    m_pBook->Step();
    EXPECT_FALSE(d.IsRunning());
    m_pBook->SetRunState(1);
    m_pBook->Step();
    EXPECT_TRUE(d.IsRunning());
    // A null behaviour cannot be queued.
    EXPECT_FALSE(m_pBook->QueueStart(nullptr));
}

namespace {
// A namespace global that outlives each test, so the test that uses it clears it first.
std::vector<CKTElement*> g_deleted;
void RecordDeleted(CKTElement* p) { g_deleted.push_back(p); }
}  // namespace

// The word can be queued only once. The recorder is accepted although it is not an element, so the
// queue holds two entries.
TEST_F(BookTest, DeletionQueueWaitsForARunningStepAndCallsBackForQueuedElementsOnly) {
    g_deleted.clear();
    m_pBook->SetElementDeletedCallback(RecordDeleted);
    auto* pWord = new CKTWord;
    auto* pGlyph = new CKTGlyph;
    pWord->AppendChild(pGlyph, FALSE);
    auto* pOther = new CRecorder(m_log, "X");  // not an element: deleted without a callback
    EXPECT_TRUE(m_pBook->AddMoribund(pWord));
    EXPECT_FALSE(m_pBook->AddMoribund(pWord));
    EXPECT_TRUE(m_pBook->AddMoribund(pOther));
    EXPECT_TRUE(m_pBook->IsMoribund(pWord));
    // A stopped book keeps its deletion queue.
    m_pBook->Step();  // stopped
    EXPECT_TRUE(g_deleted.empty());
    EXPECT_EQ(m_pBook->GetMoribundList().GetCount(), 2);
    m_pBook->SetRunState(1);
    m_pBook->Step();
    // The glyph dies with the word, but only queued elements reach the callback.
    EXPECT_EQ(g_deleted, (std::vector<CKTElement*>{pWord}));  // not its glyph
    EXPECT_TRUE(m_pBook->GetMoribundList().IsEmpty());
}

TEST_F(BookTest, ADeletionQueuedEntryDestroyedWithItsAncestorLeavesTheQueue) {
    auto* pWord = new CKTWord;
    auto* pGlyph = new CKTGlyph;
    pWord->AppendChild(pGlyph, FALSE);
    // The glyph is queued first and then its ancestor. Deleting the word destroys both, and both
    // must leave the queue.
    m_pBook->AddMoribund(pGlyph);  // still attached: deleting the word deletes it
    m_pBook->AddMoribund(pWord);
    delete pWord;
    EXPECT_TRUE(m_pBook->GetMoribundList().IsEmpty());
    m_pBook->SetRunState(1);
    // A running step finds the queue empty; a stale entry here would delete freed memory.
    m_pBook->Step();  // nothing left to delete twice
}

TEST_F(BookTest, DrawSendsEventZeroOnThePaintDCRunningOrNot) {
    CKTFakeWindow wnd(64, 48);
    m_pBook->SetWindow(&wnd);
    // Attaching the window takes one DC from the fake window and releases it again, leaving the
    // book a memory DC of its own.
    EXPECT_EQ(wnd.m_nGetDC, 1);
    EXPECT_EQ(wnd.m_nReleaseDC, 1);
    CDC* pMemDC = m_pBook->GetCurrentDC();
    ASSERT_NE(pMemDC, nullptr);
    EXPECT_NE(pMemDC, wnd.GetPaintDC());
    CRecorder a(m_log, "A");
    a.RegisterEvent(EV_DRAW, 0);
    CDC* pSeen = nullptr;
    BOOL bDrawing = FALSE;
    // Records what the book reports while the draw event is being sent.
    a.m_hook = [&](int) {
        pSeen = m_pBook->GetCurrentDC();
        bDrawing = m_pBook->IsDrawing();
    };
    // The book's run state is still 0 here, yet the draw event is sent.
    m_pBook->Draw(wnd.GetPaintDC());
    EXPECT_EQ(m_log, (Log{"A:0"}));
    EXPECT_EQ(pSeen, wnd.GetPaintDC());
    EXPECT_TRUE(bDrawing);
    EXPECT_FALSE(m_pBook->IsDrawing());
    EXPECT_EQ(m_pBook->GetCurrentDC(), pMemDC);
    // The client rectangle follows the fake window's size, 64 by 48.
    EXPECT_EQ(m_pBook->GetClientRect(), CRect(0, 0, 64, 48));
    m_pBook->SetWindow(nullptr);
    EXPECT_EQ(m_pBook->GetClientRect(), CRect(0, 0, 0, 0));
    EXPECT_EQ(m_pBook->GetCurrentDC(), pMemDC);  // kept for measuring
}

TEST_F(BookTest, DrawWithoutAWindowMakesTheMemoryDC) {
    CKTFakeWindow wnd(8, 8);
    // No window was set, yet Draw still leaves a memory DC that is not the paint DC.
    m_pBook->Draw(wnd.GetPaintDC());
    EXPECT_NE(m_pBook->GetCurrentDC(), nullptr);
    EXPECT_NE(m_pBook->GetCurrentDC(), wnd.GetPaintDC());
}

TEST_F(BookTest, MouseStateChangesAlwaysEventsOnlyWhileRunning) {
    CRecorder a(m_log, "A");
    for (int e = EV_MOUSEMOVE; e < EV_COUNT; e++)
        if (e != EV_PRESTEP && e != EV_POSTSTEP) a.RegisterEvent(e, 0);
    m_pBook->OnMouseMove(CPoint(3, 4));
    m_pBook->OnLButtonDown(CPoint(0, 0));
    m_pBook->OnRButtonDown(CPoint(0, 0));
    EXPECT_EQ(m_pBook->GetMousePoint(), CPoint(3, 4));
    EXPECT_TRUE(m_pBook->IsLeftButtonDown());
    EXPECT_TRUE(m_pBook->IsRightButtonDown());
    // While stopped, the point and button state are updated but no event is sent.
    EXPECT_TRUE(m_log.empty());
    m_pBook->SetRunState(1);
    m_pBook->OnMouseMove(CPoint(5, 6));
    m_pBook->OnLButtonUp(CPoint(0, 0));
    m_pBook->OnRButtonUp(CPoint(0, 0));
    m_pBook->OnLButtonDown(CPoint(0, 0));
    m_pBook->OnRButtonDown(CPoint(0, 0));
    // The last point is the one before the latest move: (3, 4), after moving to (5, 6).
    EXPECT_EQ(m_pBook->GetLastMousePoint(), CPoint(3, 4));
    // One event per call, in the order the calls were made.
    EXPECT_EQ(m_log, (Log{"A:2", "A:6", "A:8", "A:5", "A:7"}));
}

TEST_F(BookTest, BookPropertySlotsAreFixed) {
    auto* p = new CKTBhvrPtrBhvrProp(BOOKPROP_INTEGRATOR);
    m_pBook->SetBookProp(BOOKPROP_INTEGRATOR, p);
    EXPECT_EQ(m_pBook->GetBookProp(BOOKPROP_INTEGRATOR), p);
    CKTBhvrPtrBhvrProp outside(3);
    // `outside` lives on the stack, so the book must not keep it. Setting slot 3 or -1 leaves
    // those reads null.
    m_pBook->SetBookProp(3, &outside);  // ignored
    m_pBook->SetBookProp(-1, &outside);
    EXPECT_EQ(m_pBook->GetBookProp(3), nullptr);
    EXPECT_EQ(m_pBook->GetBookProp(-1), nullptr);
}  // the book deletes p

TEST_F(BookTest, BehaviourListedTwiceIsDeletedOnce) {
    auto* pA = new CRecordingBhvr(m_log, "A");
    m_pBook->AddBehavior(pA);
    // Adding the same behaviour twice makes two list entries, so the count is 3.
    m_pBook->AddBehavior(pA);
    m_pBook->AddBehavior(new CRecordingBhvr(m_log, "B"));
    EXPECT_EQ(m_pBook->GetBehaviorCount(), 3);
    m_pBook->DeleteAllBehaviors();
    // A is deleted only once, although it is listed twice.
    EXPECT_EQ(m_log, (Log{"A:deleted", "B:deleted"}));
    EXPECT_EQ(m_pBook->GetBehaviorCount(), 0);
}

TEST_F(BookTest, DeletingABehaviourLeavesNoDanglingEntryOrBookProperty) {
    auto* pEuler = new CKTEulerBhvr;
    auto* pProp = new CKTBhvrPtrBhvrProp(BOOKPROP_INTEGRATOR);
    pProp->SetValue(pEuler);
    // This reference gives the one holder that the count check below expects.
    pProp->AddRef();
    m_pBook->SetBookProp(BOOKPROP_INTEGRATOR, pProp);
    m_pBook->AddBehavior(pEuler);
    pEuler->StartListening();
    m_pBook->QueueStop(pEuler);
    // Deleting the behaviour must leave no trace in the book: it is gone from the behaviour list,
    // the listener lists and the stop queue, and the property still held keeps a null value.
    delete pEuler;  // as the remove command does, without RemoveBehavior first
    EXPECT_EQ(m_pBook->GetBehaviorCount(), 0);
    EXPECT_EQ(m_pBook->GetListenerCount(EV_PRESTEP), 0);
    EXPECT_TRUE(m_pBook->GetStopQueue().IsEmpty());
    ASSERT_EQ(m_pBook->GetBookProp(BOOKPROP_INTEGRATOR), pProp);  // kept, with its holders' count
    EXPECT_EQ(pProp->GetValue(), nullptr);
    EXPECT_EQ(pProp->GetRefCount(), 1);
    m_pBook->SetRunState(1);
    // A running step must not reach the deleted behaviour through any queue or property.
    m_pBook->Step();
}

// A behaviour stays in the book after its elements died; the room its element list had grown to goes
// back at the end of a running step, and only when the list is empty.
TEST_F(BookTest, AStepGivesBackTheElementRoomOfBehavioursLeftWithoutElements) {
    auto* pIdle = new CKTBehavior;
    auto* pBusy = new CKTBehavior;
    m_pBook->AddBehavior(pIdle);
    m_pBook->AddBehavior(pBusy);
    std::vector<std::unique_ptr<CKTGlyph>> glyphs;
    // Both behaviours hold the same 300 glyphs, so each element list grows to at least 300 slots.
    for (int i = 0; i < 300; i++) {
        glyphs.push_back(std::make_unique<CKTGlyph>());
        ASSERT_TRUE(pIdle->AddElement(glyphs.back().get()));
        ASSERT_TRUE(pBusy->AddElement(glyphs.back().get()));
    }
    for (int i = 0; i < 300; i++) EXPECT_TRUE(pIdle->RemoveElement(glyphs[i].get()));
    // The busy behaviour keeps glyph 0.
    for (int i = 1; i < 300; i++) EXPECT_TRUE(pBusy->RemoveElement(glyphs[i].get()));
    EXPECT_GE(pIdle->GetElementRoom(), 300);
    m_pBook->Step();  // stopped: nothing changes
    EXPECT_GE(pIdle->GetElementRoom(), 300);
    m_pBook->SetRunState(1);
    m_pBook->Step();
    // The running step gives back the idle list's room entirely.
    EXPECT_EQ(pIdle->GetElementRoom(), 0);
    EXPECT_EQ(pIdle->GetElementCount(), 0);
    EXPECT_GE(pBusy->GetElementRoom(), 300);  // one element left: the list is kept as it is
    ASSERT_EQ(pBusy->GetElementCount(), 1);
    // The emptied list takes elements again.
    EXPECT_TRUE(pIdle->AddElement(glyphs[5].get()));
    EXPECT_EQ(pIdle->FindElement(glyphs[5].get()) != nullptr, true);
    EXPECT_EQ(pIdle->GetElementCount(), 1);
    // The behaviours are deleted while the glyphs still live. The glyph vector is destroyed at the
    // end of the body, before TearDown deletes the book.
    m_pBook->DeleteAllBehaviors();
}

TEST_F(BookTest, RemoveBehaviorGivesItBack) {
    CRecordingBhvr a(m_log, "A");
    // A behaviour the book does not hold cannot be removed.
    EXPECT_FALSE(m_pBook->RemoveBehavior(&a));
    m_pBook->AddBehavior(&a);
    // `a` is on the stack, so removal must hand it back without deleting it.
    EXPECT_TRUE(m_pBook->RemoveBehavior(&a));
    EXPECT_EQ(m_pBook->GetBehaviorCount(), 0);
    EXPECT_FALSE(m_pBook->AddBehavior(nullptr));
}

TEST_F(BookTest, NotifyElementGoneReachesEveryBehaviour) {
    auto* pA = new CRecordingBhvr(m_log, "A");
    auto* pB = new CRecordingBhvr(m_log, "B");
    m_pBook->AddBehavior(pA);
    m_pBook->AddBehavior(pB);
    CKTGlyph glyph;
    // This glyph belongs to no tree; each behaviour still hears of it once.
    m_pBook->NotifyElementGone(&glyph);
    EXPECT_EQ(pA->m_nGone, 1);
    EXPECT_EQ(pB->m_nGone, 1);
}

// ---- applying a behaviour to a selection ---------------------------------------------------------

namespace {

// A behaviour that logs every element it is offered, by a name given per element.
class COfferLog : public CKTBehavior {
public:
    // The mask chooses which kinds of element the base class accepts.
    explicit COfferLog(int nMask) { m_nAppliesTo = nMask; }
    BOOL AddElement(CKTElement* p) override {
        // Logged before the base class decides, so refused offers are recorded too.
        m_offered.push_back(p);
        return CKTBehavior::AddElement(p);
    }
    std::vector<CKTElement*> m_offered;
};

// The root holds one passage, which holds two words of two glyphs each.
struct SmallTree {
    CKTPassage* pPassage = new CKTPassage;
    CKTWord* pWord1 = new CKTWord;
    CKTWord* pWord2 = new CKTWord;
    CKTGlyph* g[4] = {new CKTGlyph, new CKTGlyph, new CKTGlyph, new CKTGlyph};
    explicit SmallTree(CKTBook& book) {
        book.GetRoot()->AppendChild(pPassage, FALSE);
        pPassage->AppendChild(pWord1, FALSE);
        pPassage->AppendChild(pWord2, FALSE);
        pWord1->AppendChild(g[0], FALSE);
        pWord1->AppendChild(g[1], FALSE);
        pWord2->AppendChild(g[2], FALSE);
        pWord2->AppendChild(g[3], FALSE);
    }
};

}  // namespace

TEST_F(BookTest, ApplyToSelectionOffersEachElementOnceInGlyphWordPassageOrder) {
    SmallTree t(*m_pBook);
    struct Case {
        const char* what;
        int nMask;
        int nLevels;
        std::vector<CKTElement*> selection;
        std::vector<CKTElement*> expected;
        BOOL bResult;
    } cases[] = {
        {"glyph behaviour, all levels", 1, 7, {t.pPassage, t.pWord1}, {t.g[0], t.g[1], t.g[2], t.g[3]}, FALSE},
        {"word and glyph levels", 7, 3, {t.pWord1}, {t.g[0], t.pWord1, t.g[1]}, TRUE},
        {"all levels", 7, 7, {t.g[2], t.g[0]}, {t.g[2], t.pWord2, t.pPassage, t.g[0], t.pWord1}, TRUE},
        {"nothing in common", 4, 1, {t.pWord1}, {}, FALSE},
        {"no levels", 7, 0, {t.pWord1}, {}, TRUE},
        {"root and unknown kinds contribute nothing", 7, 7, {m_pBook->GetRoot()}, {}, TRUE},
    };
    for (const Case& c : cases) {
        // A new behaviour for each case, so m_offered holds only that case's offers.
        COfferLog bhvr(c.nMask);
        CKTElementList selection;
        for (CKTElement* p : c.selection) selection.AddTail(p);
        EXPECT_EQ(m_pBook->ApplyBehaviorToSelection(&bhvr, selection, c.nLevels), c.bResult) << c.what;
        EXPECT_EQ(bhvr.m_offered, c.expected) << c.what;
    }
}
