// The stored forms of the text behaviours: byte layouts, round trips, hostile values, whole books.
#include <algorithm>
#include <climits>

#include "kinetype/ktboolbhvrprop.h"
#include "kinetype/ktcryptographicbhvr.h"
#include "kinetype/ktcstringarraybhvrprop.h"
#include "kinetype/ktdocument.h"
#include "kinetype/ktintbhvrprop.h"
#include "kinetype/kttesthelp.h"
#include "kinetype/ktloadfilebhvr.h"
#include "kinetype/ktscrollbhvr.h"
#include "kinetype/ktsequencialbhvr.h"
#include "kinetype/ktsynshiftbhvr.h"
#include "textbhvr/textfixture.h"

using kttest::Bytes;
using kttest::ByteWriter;

namespace {

// One register pair in a stored behaviour's three register lists; BehaviorBytes writes it as two
// u32 values, a then b.
struct Reg {
    DWORD a, b;
};

// A stored behaviour alone: its class record, the behaviour part (no elements, no referrers), then
// the caller's fields.
ByteWriter BehaviorBytes(const std::string& name, DWORD nType, DWORD nMask, std::vector<Reg> events,
                         std::vector<Reg> elemProps, std::vector<Reg> bookProps, DWORD bRunning = 0) {
    // The layout is the class record, then type, mask and running flag as u32, then the three
    // lists, each a u16 count followed by count pairs, then two u16 zero counts.
    ByteWriter w;
    w.newClass(name);
    w.u32(nType).u32(nMask).u32(bRunning);
    // The order of this list is the stored order: events, element properties, book properties.
    // Swapping two lists changes the bytes even when their counts match.
    for (const auto* regs : {&events, &elemProps, &bookProps}) {
        w.u16(static_cast<unsigned>(regs->size()));
        for (const Reg& r : *regs) w.u32(r.a).u32(r.b);
    }
    w.u16(0).u16(0);  // elements, referrers
    return w;
}

// The shift, search type and sense are written as u32 and the speed and acceleration as f64.
// Negative ints go through the DWORD cast, so -7 is stored as its two's-complement bit pattern.
ByteWriter SynShiftBytes(int nShift, int nType, int nSense, double dSpeed, double dAcc) {
    ByteWriter w = BehaviorBytes("CKTSynShiftBhvr", 6, 2, {{1, 0}}, {{3, 3}}, {{0, 0}});
    w.u32(static_cast<DWORD>(nShift)).u32(static_cast<DWORD>(nType)).u32(static_cast<DWORD>(nSense));
    w.f64(dSpeed).f64(dAcc);
    return w;
}

// The continuous flag is not written here. Callers append it with u32 when the version being
// loaded reads it, so the same helper serves files from before and after that version.
ByteWriter CryptBytes(double dSpeed, double dAcc, int nMin, int nMax, int nDone) {
    ByteWriter w = BehaviorBytes("CKTCryptographicBhvr", 11, 1, {{1, 0}}, {{5, 6}, {6, 6}}, {});
    w.f64(dSpeed).f64(dAcc).u32(static_cast<DWORD>(nMin)).u32(static_cast<DWORD>(nMax)).u32(static_cast<DWORD>(nDone));
    return w;
}

// Chunk, order, hold, entry, word, character, justification, ticks.
ByteWriter SeqBytes(std::vector<int> numbers) {
    // Only the eight numbers are written; callers append the entry lists that follow them.
    ByteWriter w = BehaviorBytes("CKTSequencialBhvr", 26, 7, {{1, 0}}, {}, {});
    for (int n : numbers) w.u32(static_cast<DWORD>(n));
    return w;
}

// Loads one object as a document of version fVersion would; on failure frees what the archive made
// and returns NULL with the archive exception's cause.
CObject* Load(const Bytes& bytes, float fVersion, int* pCause = nullptr, bool* pAtEnd = nullptr) {
    // The scope stays alive for the whole read, so every object made during ReadObject sees
    // fVersion as the file version.
    CKTLoadingScope loading(fVersion);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    try {
        CObject* p = ar.ReadObject(nullptr);
        // The pointer is set only on success. It tells callers whether the object consumed every
        // byte, so a stray field left over in a stored form is caught.
        if (pAtEnd) *pAtEnd = ar.GetBytesLeft() == 0;
        return p;
    } catch (CArchiveException& e) {
        if (pCause) *pCause = e.m_cause;
    }
    // On a failed read, the archive has already made some objects. They are taken back here
    // because nothing else owns them.
    std::vector<CObject*> made = ar.TakeLoadedObjects();
    // Links are dropped on every component before any delete, so the deletes that follow run on
    // components with no links between them, whatever order the archive made them in.
    for (CObject* p : made)
        if (p->IsKindOf(RUNTIME_CLASS(CKTComponent))) static_cast<CKTComponent*>(p)->ForgetLinks();
    for (CObject* p : made) delete p;
    return nullptr;
}

template <class T>
std::unique_ptr<T> LoadAs(const Bytes& bytes, float fVersion = KT_FILE_VERSION) {
    // EXPECT rather than ASSERT, so one bad stored form reports all three checks at once.
    bool bAtEnd = false;
    CObject* p = Load(bytes, fVersion, nullptr, &bAtEnd);
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(bAtEnd) << "the whole stored form is read";
    EXPECT_TRUE(p && p->IsKindOf(RUNTIME_CLASS(T)));
    return std::unique_ptr<T>(static_cast<T*>(p));
}

class TextStore : public TextTest {};

TEST_F(TextStore, NewBehavioursStoreTheirDefaults) {
    CKTSynShiftBhvr shift;
    // A fresh shift stores shift 0, search type 2, sense 0, speed 0.1 and acceleration 0.
    EXPECT_EQ(kttest::StoreObject(&shift), SynShiftBytes(0, 2, 0, 0.1, 0.0).b);

    CKTCryptographicBhvr crypt;
    ByteWriter w = CryptBytes(0.5, 0.0, 12, 36, 0);
    // The trailing u32 is the continuous flag, 0 for a new behaviour.
    w.u32(0);
    EXPECT_EQ(kttest::StoreObject(&crypt), w.b);
    crypt.SetContinuous(TRUE);
    // The last u32 is little-endian, so its first byte is set to 1 to store the value 1. Its last
    // byte was already 0.
    w.b.back() = 0, w.b[w.b.size() - 4] = 1;
    EXPECT_EQ(kttest::StoreObject(&crypt), w.b);

    CKTSequencialBhvr seq;  // without a source: the eight numbers and -1
    ByteWriter s = SeqBytes({4, 0, 10, 0, 0, 0, 0, 0});
    // An all-ones u32 where the entry count would be marks a behaviour with no source text.
    s.u32(0xFFFFFFFF);
    EXPECT_EQ(kttest::StoreObject(&seq), s.b);

    CKTScrollBhvr scroll;
    ByteWriter c = BehaviorBytes("CKTScrollBhvr", 27, 7, {{1, 0}}, {}, {});
    // Default scroll speed -0.5, then orientation and justification, both 0.
    c.f64(-0.5).u32(0).u32(0);
    EXPECT_EQ(kttest::StoreObject(&scroll), c.b);

    CKTLoadFileBhvr load;
    load.m_strFileName = "violentmorbidity.qsd";
    // The file name follows the behaviour part as a stored string, with nothing after it.
    ByteWriter l = BehaviorBytes("CKTLoadFileBhvr", 28, 7, {{4, 0}}, {}, {});
    l.str("violentmorbidity.qsd");
    EXPECT_EQ(kttest::StoreObject(&load), l.b);
}

TEST_F(TextStore, StoredValuesComeBackAndStoreAgainByteForByte) {
    const Bytes shift = SynShiftBytes(-7, 2, 3, 0.25, 0.75).b;
    auto pShift = LoadAs<CKTSynShiftBhvr>(shift);
    EXPECT_EQ(pShift->GetShift(), -7);
    EXPECT_EQ(pShift->GetSearchType(), 2);
    EXPECT_EQ(pShift->GetSense(), 3);
    EXPECT_EQ(pShift->GetSpeed(), 0.25);
    EXPECT_EQ(pShift->GetAppliesTo(), APPLIES_TO_WORD);
    // The step listener count is 0 even though the stored event list holds a pair. Listening must
    // be set up by whatever adds the behaviour to a book, not by loading it.
    EXPECT_EQ(Book().GetListenerCount(EV_STEP), 0);  // a loaded behaviour registers nothing itself
    EXPECT_EQ(kttest::StoreObject(pShift.get()), shift);

    ByteWriter crypt = CryptBytes(0.125, 0.5, 40, 3, 17);
    crypt.u32(1);
    auto pCrypt = LoadAs<CKTCryptographicBhvr>(crypt.b);
    EXPECT_EQ(pCrypt->GetMinShifts(), 40);
    // Min 40 and max 3 load as stored, even with min above max. Loading neither reorders nor
    // clamps them.
    EXPECT_EQ(pCrypt->GetMaxShifts(), 3);
    EXPECT_EQ(pCrypt->GetStepsDone(), 17);
    EXPECT_EQ(pCrypt->IsContinuous(), 1);
    EXPECT_EQ(kttest::StoreObject(pCrypt.get()), crypt.b);

    ByteWriter seq = SeqBytes({2, 1, 7, 1, 2, 3, 2, 5});
    // Entries are stored twice: once with a u32 count, then again with a u16 count. Both copies
    // must match here for the store to reproduce the bytes.
    seq.u32(2).str("first, one").str("second");
    seq.u16(2).str("first, one").str("second");
    auto pSeq = LoadAs<CKTSequencialBhvr>(seq.b);
    EXPECT_EQ(pSeq->GetChunk(), 2);
    EXPECT_EQ(pSeq->GetOrder(), 1);
    EXPECT_EQ(pSeq->GetHold(), 7u);
    EXPECT_EQ(pSeq->GetEntryIndex(), 1);
    EXPECT_EQ(pSeq->GetWordIndex(), 2);
    EXPECT_EQ(pSeq->GetCharIndex(), 3);
    EXPECT_EQ(pSeq->GetJustification(), 2);
    // Three words: two from "first, one" and one from "second". Word index 2 is "second".
    ASSERT_EQ(pSeq->GetWords().GetSize(), 3);
    EXPECT_EQ(pSeq->GetCurrentWord(), "second");
    EXPECT_EQ(kttest::StoreObject(pSeq.get()), seq.b);

    ByteWriter scroll = BehaviorBytes("CKTScrollBhvr", 27, 7, {{1, 0}}, {}, {});
    scroll.f64(3.5).u32(1).u32(2);
    auto pScroll = LoadAs<CKTScrollBhvr>(scroll.b);
    // Scroll fields are read straight from the public members, since this test reads no getters
    // for them.
    EXPECT_EQ(pScroll->m_dScrollSpeed, 3.5);
    EXPECT_EQ(pScroll->m_nOrientation, 1);
    EXPECT_EQ(pScroll->m_nJustify, 2);
    EXPECT_EQ(kttest::StoreObject(pScroll.get()), scroll.b);
}

TEST_F(TextStore, TheContinuousFlagIsReadFromVersion091On) {
    const struct {
        float fVersion;
        bool bHasFlag;
        BYTE expected;
    } cases[] = {{0.9f, false, 0}, {0.909f, false, 0}, {0.91f, true, 1}, {0.969f, true, 1}};
    for (const auto& c : cases) {
        ByteWriter w = CryptBytes(0.5, 0.0, 12, 36, 0);
        // The stored flag 7 loads as 1, so any nonzero stored value reads back as true.
        if (c.bHasFlag) w.u32(7);
        // Version 0.909 is just below 0.91 and must still skip the flag. Otherwise LoadAs would
        // find the whole form read when it is one u32 short.
        auto p = LoadAs<CKTCryptographicBhvr>(w.b, c.fVersion);
        EXPECT_EQ(p->IsContinuous(), c.expected) << c.fVersion;
    }
}

TEST_F(TextStore, TheSecondCopyOfTheEntriesWins) {
    ByteWriter w = SeqBytes({4, 0, 10, 0, 0, 0, 0, 0});
    // The first copy holds one entry and the second holds two. Only the second reaches the source,
    // and the word list is built from it: two words.
    w.u32(1).str("stale copy");
    w.u16(2).str("fresh").str("lines");
    auto p = LoadAs<CKTSequencialBhvr>(w.b);
    ASSERT_NE(p->GetSource(), nullptr);
    ASSERT_EQ(p->GetSource()->GetSize(), 2);
    EXPECT_EQ(p->GetSource()->GetAt(0), "fresh");
    EXPECT_EQ(p->GetWords().GetSize(), 2);
}

TEST_F(TextStore, BadEntryCountsFailCleanly) {
    const struct {
        int n;
        int nCause;
    } cases[] = {{-2, CArchiveException::badIndex}, {INT_MIN, CArchiveException::badIndex},
                 {INT_MAX, CArchiveException::endOfFile}, {3, CArchiveException::endOfFile}};
    for (const auto& c : cases) {
        ByteWriter w = SeqBytes({4, 0, 10, 0, 0, 0, 0, 0});
        // The u32 count is cast from int, so -2 and INT_MIN are stored as large unsigned patterns
        // that the reader must still treat as negative.
        w.u32(static_cast<DWORD>(c.n)).str("only one");
        int nCause = 0;
        EXPECT_EQ(Load(w.b, KT_FILE_VERSION, &nCause), nullptr) << c.n;
        EXPECT_EQ(nCause, c.nCause) << c.n;
    }
}

TEST_F(TextStore, TheOnlyStoredSearchTypeIsTheOneTheProgramUses) {
    // The program makes every synonym shift with search type 2 and offers no other; a document with
    // another (the recursive hyponym search -3 walks everything below a word) is refused.
    const struct {
        int nType;
        bool bLoads;
    } cases[] = {{2, true}, {-2, false}, {-3, false}, {0, false}, {3, false}, {5, false}, {INT_MIN, false}, {INT_MAX, false}};
    for (const auto& c : cases) {
        int nCause = 0;
        // Every case shares the same other fields, so any refusal comes from the search type
        // alone.
        CObject* p = Load(SynShiftBytes(0, c.nType, 0, 0.1, 0.0).b, KT_FILE_VERSION, &nCause);
        EXPECT_EQ(p != nullptr, c.bLoads) << c.nType;
        if (!c.bLoads) {
            EXPECT_EQ(nCause, CArchiveException::badIndex) << c.nType;
        }
        // p is null for refused cases; delete of null does nothing.
        delete p;
    }
}

TEST_F(TextStore, ADocumentWithAnotherSearchTypeGetsTheLoadMessage) {
    CKTWord* pWord = AddWord(NewPassage(10, 20), "entity");
    auto* pShift = Add(new CKTSynShiftBhvr);
    pShift->AddElement(pWord);
    // The saved document holds the shift's fields somewhere inside the whole book.
    std::vector<BYTE> bytes = KTSaveDocument(Book(), 320, 200);
    // The shift's own fields as stored: shift 0, search type 2, sense 0, speed 0.1.
    ByteWriter fields;
    // The byte run searched for is shift, search type and sense as u32, then speed as f64. The
    // acceleration is left out, so the match does not depend on it.
    fields.u32(0).u32(2).u32(0).f64(0.1);
    auto at = std::search(bytes.begin(), bytes.end(), fields.b.begin(), fields.b.end());
    ASSERT_NE(at, bytes.end());
    // The run must occur exactly once. The patch below then changes this shift and nothing else
    // that happens to share those bytes.
    ASSERT_EQ(std::search(at + 1, bytes.end(), fields.b.begin(), fields.b.end()), bytes.end());
    const KTLoadResult asStored = KTLoadDocument(bytes, "shift.qsd");
    EXPECT_EQ(asStored.status, KTLoadStatus::loaded);
    KTDeleteBook(asStored.pBook);
    // Offset 4 is the search type's u32. The little-endian bytes FD FF FF FF are -3 in two's
    // complement.
    at[4] = 0xFD, at[5] = at[6] = at[7] = 0xFF;  // -3
    const KTLoadResult r = KTLoadDocument(bytes, "shift.qsd");
    EXPECT_EQ(r.status, KTLoadStatus::failed);
    EXPECT_EQ(r.pBook, nullptr);
    // A refused search type reaches the user as a bad-format message naming the file, not as a
    // crash or a partly loaded book.
    EXPECT_EQ(r.strMessage, "The data from this version 0.969 alpha file could not be loaded because of this error: \n"
                            "shift.qsd has a bad format.");
    EXPECT_EQ(g_pCurrentBook, &Book()) << "the scene stays";
}

TEST_F(TextStore, StoredIndicesAndCountsAreSafeToRun) {
    // Indices past every list, the word list empty, extreme shift ranges and step counts.
    ByteWriter seq = SeqBytes({1, 2, 0, 99, -5, 1000, 0, 0});
    seq.u32(2).str("ab").str("");
    seq.u16(2).str("ab").str("");
    auto pSeq = LoadAs<CKTSequencialBhvr>(seq.b);
    CKTWord* pWord = AddWord(NewPassage(), "x");
    pSeq->AddElement(pWord->GetFirstChild());
    // Nine chunk and order pairs, five steps each, 45 steps in all, every one of them taken with
    // the indices stored out of range.
    for (int nChunk : {1, 2, 4})
        for (int nOrder : {0, 1, 2})
            for (int i = 0; i < 5; i++) {
                pSeq->SetChunk(nChunk);
                pSeq->SetOrder(nOrder);
                pSeq->OnEvent(EV_STEP);
            }
    // After all the steps the first character shows a character from "ab", never garbage or
    // nothing.
    EXPECT_TRUE(TextOf(pWord) == "a" || TextOf(pWord) == "b");

    // Min INT_MIN and max INT_MAX span the whole int range. The steps done start at INT_MAX.
    ByteWriter crypt = CryptBytes(1.0, 0.0, INT_MIN, INT_MAX, INT_MAX);
    crypt.u32(1);
    auto pCrypt = LoadAs<CKTCryptographicBhvr>(crypt.b);
    pCrypt->AddElement(pWord->GetFirstChild());
    for (int i = 0; i < 3; i++) pCrypt->OnEvent(EV_STEP);  // the step count wraps
    // INT_MAX plus three steps is INT_MIN + 2: the first step gives INT_MIN, the next two add one
    // each.
    EXPECT_EQ(pCrypt->GetStepsDone(), INT_MIN + 2);
    // Elements are removed before the behaviour is freed, while the word is still alive.
    pCrypt->RemoveAllElements();
}

TEST_F(TextStore, AStoredShiftCountMayBeNegativeOrAtTheLimit) {
    m_lexicon.Add("fast", {"fast", "quick", "speedy"}, 1);
    const struct {
        int nStored;
        const char* shown;
    } cases[] = {{-5, "speedy"}, {-1, "fast"}, {INT_MAX, "quick"}, {INT_MIN, "speedy"}, {2, "fast"}};
    for (const auto& c : cases) {
        // Speed 1.0 makes a single step enough to show the shifted entry.
        auto p = LoadAs<CKTSynShiftBhvr>(SynShiftBytes(c.nStored, 2, 0, 1.0, 0.0).b);
        CKTWord* pWord = AddWord(NewPassage(), "fast");
        ASSERT_TRUE(p->AddElement(pWord));
        p->OnEvent(EV_STEP);
        // Entry (shift + 1) mod 3, never negative; INT_MAX + 1 wraps to INT_MIN.
        EXPECT_EQ(TextOf(pWord), c.shown) << c.nStored;
        // Elements are dropped before p goes out of scope, since each case adds a new word to the
        // same book.
        p->RemoveAllElements();
    }
}

TEST_F(TextStore, ABookWithEveryTextBehaviourRoundTripsAndRunsWithoutTheDatabase) {
    m_lexicon.Add("fast", {"fast", "quick", "speedy"}, 1);
    CKTPassage* pPassage = NewPassage(50, 100);
    CKTWord* pFast = AddWord(pPassage, "fast");
    CKTWord* pOther = AddWord(pPassage, "ok");
    auto* pShift = Add(new CKTSynShiftBhvr);
    pShift->SetSpeed(0.5);
    pShift->AddElement(pFast);
    auto* pCrypt = Add(new CKTCryptographicBhvr);
    // Each child of the second word is added to the crypt separately.
    for (CKTElement* g = pOther->GetFirstChild(); g; g = g->GetNextSibling()) pCrypt->AddElement(g);
    CKTPassage* pLines = NewPassage(50, 200);
    auto* pSeq = Add(new CKTSequencialBhvr);
    pSeq->SetSourceText("one two\nthree");
    pSeq->SetHold(3);
    pSeq->AddElement(pLines);
    auto* pScroll = Add(new CKTScrollBhvr);
    pScroll->AddElement(pLines);
    auto* pLoad = Add(new CKTLoadFileBhvr);
    pLoad->m_strFileName = "again.qsd";
    // Three steps run every behaviour once with the database present. The load behaviour's request
    // shows up as the pending file name.
    Steps(3);
    EXPECT_EQ(Book().m_strPendingLoad, "again.qsd");
    // The pending name is cleared so it is not stored, and the later check must see it set again
    // by the loaded behaviour.
    Book().m_strPendingLoad.Empty();

    // A load leaves every element's bounds stale (the renderers' font and character pushes): the
    // stored form to compare with has every bounds flag clear.
    kttest::MarkBoundsStale(Book());
    const Bytes stored = kttest::StoreBook(Book());
    // The book is freed before the lexicon is emptied. From here on, nothing in the reloaded book
    // can fall back on the earlier lexicon state.
    m_pBook.reset();
    m_lexicon.m_table.clear();
    m_lexicon.m_calls.clear();
    m_lexicon.m_bInitResult = FALSE;  // no database now
    {
        // The book is constructed inside a loading scope, which makes it as a load would before
        // its contents are read.
        CKTLoadingScope loading(KT_FILE_VERSION);
        m_pBook = std::make_unique<CKTBook>();
    }
    kttest::LoadBook(Book(), stored, KT_FILE_VERSION);
    m_pBook->SetWindow(&m_wnd);
    // Storing the reloaded book gives back the exact bytes, including the words the shift and
    // sequence hold.
    EXPECT_EQ(kttest::StoreBook(Book()), stored);

    // The loaded scene runs on: the word shifts through its stored list, the load asks again.
    CKTElement* pWord = Book().GetRoot()->GetFirstChild()->GetFirstChild();
    const std::string before = TextOf(pWord);
    Steps(2);
    EXPECT_NE(TextOf(pWord), before);
    EXPECT_EQ(Book().m_strPendingLoad, "again.qsd");
    Steps(100);
    // Zero lexicon calls across 102 steps: every behaviour runs from what was stored.
    EXPECT_EQ(m_lexicon.m_calls.size(), 0u);
}

}  // namespace
