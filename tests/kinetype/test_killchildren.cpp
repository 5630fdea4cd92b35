// Killing all the children of a word or a passage with the line flow in one go (KillChildren): the
// same scene as their deaths one by one leave (the stored form byte for byte: positions, absolute
// caches, flags, bounds, the deletion queue), the same notices in the same order, and work that
// follows the children instead of the children times the line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kinetype/ktbehavior.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktdocument.h"
#include "kinetype/ktglyph.h"
#include "kinetype/ktpassage.h"
#include "kinetype/kttext.h"
#include "kinetype/ktword.h"
#include "ktfakewindow.h"
#include "ktrecorder.h"
#include "kttesthelp.h"
#include "test_element_fixture.h"

namespace {

// Logs the deaths it hears of, by the dying element's text.
class CDeathLog : public CKTBehavior {
public:
    explicit CDeathLog(kttest::Log& log) : m_log(log) {}
    void OnElementDying(CKTElement* p) override {
        m_log.push_back("dying " + Name(p));
        CKTBehavior::OnElementDying(p);
    }
    void OnElementGone(CKTElement* p) override { m_log.push_back("gone " + Name(p)); }
    static std::string Name(CKTElement* p) {
        // (dynamic: an element being destroyed is a glyph no more)
        if (const auto* g = dynamic_cast<const CKTGlyph*>(p)) return std::string(1, g->GetChar());
        std::string s;
        for (CKTElement* c = p->GetFirstChild(); c; c = c->GetNextSibling()) s += Name(c);
        return s;
    }
    kttest::Log& m_log;
};

// A book on its own window with a passage of words laid out by the line flow.
struct Scene {
    CKTFakeWindow wnd{640, 480};
    kttest::Log log;
    std::unique_ptr<CKTBook> pBook;
    CDeathLog* pLog = nullptr;
    CKTPassage* pPassage = nullptr;

    Scene() {
        g_bLoading = 0;
        pBook = std::make_unique<CKTBook>();
        pBook->SetWindow(&wnd);
        pLog = new CDeathLog(log);
        pBook->AddBehavior(pLog);
        pPassage = new CKTPassage;
        pBook->GetRoot()->AppendChild(pPassage, FALSE);
    }
    ~Scene() {
        CKTCurrentBookScope current(pBook.get());
        pBook.reset();
    }
    // Words of text, split at blanks (a blank is a word of its own, '\r' starts a break word).
    void Type(const std::string& text) {
        CKTWord* pWord = nullptr;
        bool bAfterBlank = false;
        for (char c : text) {
            if (!pWord || c == ' ' || c == '\r' || bAfterBlank) {
                pWord = new CKTWord;
                pPassage->AppendChild(pWord, TRUE);
            }
            pWord->AppendChild(kttest::NewGlyph(c), TRUE);
            bAfterBlank = c == ' ';
        }
    }
    CKTElement* Word(int i) { return pPassage->GetChildAt(i); }
};

struct Row {
    const char* what;
    std::function<void(Scene&)> build;
    std::function<CKTElement*(Scene&)> parent;  // whose children die
};

const Row kRows[] = {
    {"a line of words", [](Scene& s) { s.Type("the quick brown fox jumps over the lazy dog again and again"); },
     [](Scene& s) -> CKTElement* { return s.pPassage; }},
    {"three lines", [](Scene& s) { s.Type("one two three\rfour five\r\rsix seven eight"); },
     [](Scene& s) -> CKTElement* { return s.pPassage; }},
    {"a passage at a fractional place",
     [](Scene& s) {
         s.pPassage->MoveBy(CKTVector(10.3, 20.7, 0));
         s.Type("fractions of a pixel\rand more of them");
         s.pPassage->GetAbsolutePosition();  // the absolute caches filled
         for (CKTElement* w = s.pPassage->GetFirstChild(); w; w = w->GetNextSibling()) w->GetAbsoluteBounds();
     },
     [](Scene& s) -> CKTElement* { return s.pPassage; }},
    {"words moved by fractions",
     [](Scene& s) {
         s.Type("drifting words on a line that moves");
         s.Word(1)->MoveBy(CKTVector(0.1, 0, 0));
         s.Word(4)->MoveBy(CKTVector(-1e-7, 0.5, 0));
         s.Word(6)->MoveBy(CKTVector(1.0 / 3.0, 0, 0));
     },
     [](Scene& s) -> CKTElement* { return s.pPassage; }},
    {"lines with words moved by fractions",
     [](Scene& s) {
         s.Type("one two three\rfour five six\rseven eight");
         for (int i = 1; i < s.pPassage->GetChildCount(); i += 3) s.Word(i)->MoveBy(CKTVector(i % 2 ? -0.25 : 0.6, 0, 0));
         // "five" (on the second line) stays right of 0 until its turn only as long as the widths of
         // the first line's words do not reach it: their deaths shift the first line alone.
         s.Word(7)->MoveBy(CKTVector(s.Word(5)->GetWidth() + 10.5, 0, 0));
     },
     [](Scene& s) -> CKTElement* { return s.pPassage; }},
    {"far out, where halves round",
     [](Scene& s) {
         // Absolute x of the words just above -2^52 with a half: the shifts carry them past it, where
         // a half is no longer a double and each sum rounds.
         s.pPassage->MoveBy(CKTVector(-4503599627370490.5, -3.25, 0));
         s.Type("at the edge of the doubles");
         for (CKTElement* w = s.pPassage->GetFirstChild(); w; w = w->GetNextSibling()) w->GetAbsoluteBounds();
     },
     [](Scene& s) -> CKTElement* { return s.pPassage; }},
    {"a word with empty words around it",
     [](Scene& s) {
         s.Type("empty words");
         s.pPassage->InsertChild(new CKTWord, s.Word(0), TRUE);
         s.pPassage->AppendChild(new CKTWord, TRUE);
     },
     [](Scene& s) -> CKTElement* { return s.pPassage; }},
    {"a word's glyphs, words following up to a break",
     [](Scene& s) { s.Type("shifted word and its line\rnext line stays"); },
     [](Scene& s) -> CKTElement* { return s.Word(2); }},
    {"a word's glyphs, following words at fractions",
     [](Scene& s) {
         s.Type("shifted word and its line");
         for (int i = 3; i < 8; i++) s.Word(i)->MoveBy(CKTVector(0.1 * i, 0, 0));
     },
     [](Scene& s) -> CKTElement* { return s.Word(2); }},
    {"a word's glyphs, the following word pushed back to a fraction that rounds",
     [](Scene& s) {
         // A place just right of 0 from which the glyphs' widths, subtracted one at a time, end on
         // another double than their sum subtracted at once.
         s.Type("shifted fractions");
         double dSum = 0.0;
         std::vector<double> widths;
         for (CKTElement* g = s.Word(0)->GetFirstChild(); g; g = g->GetNextSibling()) {
             widths.push_back(g->GetWidth());
             dSum += widths.back();
         }
         double dPlace = 0.0;
         for (int k = 1; k < 1000 && dPlace == 0.0; k++) {
             double d = k / 99991.0;
             for (double w : widths) d -= w;
             if (d != k / 99991.0 - dSum) dPlace = k / 99991.0;
         }
         ASSERT_NE(dPlace, 0.0);
         CKTElement* pFollowing = s.Word(2);
         pFollowing->MoveBy(CKTVector(-pFollowing->GetRelativePosition().x, 0, 0));  // to 0 exactly
         pFollowing->MoveBy(CKTVector(dPlace, 0, 0));
     },
     [](Scene& s) -> CKTElement* { return s.Word(0); }},
    {"the last word's glyphs", [](Scene& s) { s.Type("nothing follows"); }, [](Scene& s) -> CKTElement* { return s.Word(2); }},
};

// Every other word and glyph of the passage is attached to the log, which hears their deaths.
void Attach(Scene& s) {
    int i = 0;
    for (CKTElement* w = s.pPassage->GetFirstChild(); w; w = w->GetNextSibling()) {
        if (i++ % 2 == 0) s.pLog->AddElement(w);
        for (CKTElement* g = w->GetFirstChild(); g; g = g->GetNextSibling())
            if (i++ % 2 == 0) s.pLog->AddElement(g);
    }
}

}  // namespace

TEST(KillChildren, LeavesWhatTheDeathsOneByOneLeave) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        Scene one, all;
        kttest::Bytes before[2], after[2];
        int n = 0;
        for (Scene* s : {&one, &all}) {
            CKTCurrentBookScope current(s->pBook.get());
            row.build(*s);
            Attach(*s);
            before[n++] = kttest::StoreBook(*s->pBook);
        }
        ASSERT_EQ(before[0], before[1]);
        {
            CKTCurrentBookScope current(one.pBook.get());
            CKTElement* p = row.parent(one);
            while (CKTElement* pChild = p->GetFirstChild()) pChild->Die(TRUE, FALSE);
            after[0] = kttest::StoreBook(*one.pBook);
        }
        {
            CKTCurrentBookScope current(all.pBook.get());
            row.parent(all)->KillChildren();
            after[1] = kttest::StoreBook(*all.pBook);
        }
        EXPECT_NE(after[0], before[0]) << "something died";
        EXPECT_TRUE(after[0] == after[1]) << "the stored scenes differ";
        EXPECT_EQ(one.log, all.log);
        EXPECT_FALSE(all.log.empty());
    }
}

TEST(KillChildren, WorkFollowsTheChildren) {
    // 3,000 words die from a passage, and the 3,000 glyphs of a word followed by 1,000 words: each
    // child moves once when it dies (and once to its parent's origin), each following word once.
    struct Case {
        const char* what;
        int nWords, nGlyphs, nFollowing;
    } cases[] = {{"a passage of 3,000 words", 3000, 1, 0}, {"a word of 3,000 glyphs before 1,000 words", 1, 3000, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        CKTCurrentBookScope current(s.pBook.get());
        for (int w = 0; w < c.nWords; w++) s.Type(w % 2 ? " " : std::string(static_cast<size_t>(c.nGlyphs), 'x'));
        CKTElement* pParent = c.nWords == 1 ? s.Word(0) : static_cast<CKTElement*>(s.pPassage);
        for (int w = 0; w < c.nFollowing; w++) s.pPassage->AppendChild(new CKTWord, TRUE);
        const uint64_t nMoves = CKTElement::GetMoveCount();
        pParent->KillChildren();
        EXPECT_EQ(pParent->GetFirstChild(), nullptr);
        EXPECT_LE(CKTElement::GetMoveCount() - nMoves, 2u * static_cast<uint64_t>(c.nWords * c.nGlyphs) + c.nFollowing);
    }
}
