// Loading documents whose stored lists repeat one object: a trigger whose start list names one
// behaviour range(0) times (each entry a 2-byte reference there and in the behaviour's referrer list:
// 30,000 entries make a 120 KB document, 100,000 a 400 KB one); one glyph with range(0) behaviours;
// range(0) collision detectors.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kinetype/kt1dcollisiondetbhvr.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktdocument.h"
#include "kinetype/ktglyph.h"
#include "kinetype/ktmousemovetrigger.h"
#include "kinetype/ktpassage.h"
#include "kinetype/ktregister.h"
#include "kinetype/kttext.h"
#include "kinetype/ktviscousdragbhvr.h"
#include "kinetype/ktword.h"
#include "ktfakewindow.h"

namespace {

// A new book on a fake window, filled by fill, saved as a document and deleted.
template <class F>
std::vector<BYTE> Document(F fill) {
    KTRegisterClasses();
    g_bLoading = 0;
    CKTFakeWindow wnd(640, 480);
    auto pBook = std::make_unique<CKTBook>();
    pBook->SetWindow(&wnd);
    fill(*pBook);
    std::vector<BYTE> bytes = KTSaveDocument(*pBook, 640, 480);
    KTDeleteBook(pBook.release());
    return bytes;
}

// A new glyph in a new word of a new passage.
CKTGlyph* NewGlyph(CKTBook& book) {
    auto* pPassage = new CKTPassage;
    book.GetRoot()->AppendChild(pPassage, FALSE);
    auto* pWord = new CKTWord;
    pPassage->AppendChild(pWord, FALSE);
    auto* pGlyph = new CKTGlyph;
    pGlyph->SetChar('a');
    pWord->AppendChild(pGlyph, FALSE);
    return pGlyph;
}

void Load(benchmark::State& state, const std::vector<BYTE>& bytes) {
    for (auto _ : state) {
        KTLoadResult r = KTLoadDocument(bytes, "scene.qsd");
        if (r.status != KTLoadStatus::loaded) {
            state.SkipWithError("the document did not load");
            break;
        }
        state.PauseTiming();
        KTDeleteBook(r.pBook);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_LoadTriggerDocument(benchmark::State& state) {
    Load(state, Document([n = state.range(0)](CKTBook& book) {
        auto* pDrag = new CKTViscousDragBhvr;
        auto* pTrigger = new CKTMouseMoveTrigger;
        book.AddBehavior(pDrag);
        book.AddBehavior(pTrigger);
        pTrigger->StartListening();
        for (int64_t i = 0; i < n; i++) pTrigger->AddStartBehavior(pDrag);
    }));
}
BENCHMARK(BM_LoadTriggerDocument)->Arg(30000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadBehavioursOnOneGlyph(benchmark::State& state) {
    Load(state, Document([n = state.range(0)](CKTBook& book) {
        CKTGlyph* pGlyph = NewGlyph(book);
        for (int64_t i = 0; i < n; i++) {
            auto* p = new CKTBehavior;
            book.AddBehavior(p);
            p->AddElement(pGlyph);
        }
    }));
}
BENCHMARK(BM_LoadBehavioursOnOneGlyph)->Arg(10000)->Arg(30000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadCollisionDetectors(benchmark::State& state) {
    Load(state, Document([n = state.range(0)](CKTBook& book) {
        for (int64_t i = 0; i < n; i++) {
            auto* p = new CKT1DCollisionDetBhvr;
            book.AddBehavior(p);
            p->AddElement(NewGlyph(book));
        }
    }));
}
BENCHMARK(BM_LoadCollisionDetectors)->Arg(1000)->Arg(3000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
