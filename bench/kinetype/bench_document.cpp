// Loading documents whose stored lists repeat one object: a trigger whose start list names one
// behaviour range(0) times (each entry a 2-byte reference there and in the behaviour's referrer list:
// 30,000 entries make a 120 KB document, 100,000 a 400 KB one).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kinetype/ktbook.h"
#include "kinetype/ktdocument.h"
#include "kinetype/ktmousemovetrigger.h"
#include "kinetype/ktregister.h"
#include "kinetype/ktviscousdragbhvr.h"
#include "ktfakewindow.h"

namespace {

std::vector<BYTE> TriggerDocument(int nEntries) {
    KTRegisterClasses();
    g_bLoading = 0;
    CKTFakeWindow wnd(640, 480);
    auto pBook = std::make_unique<CKTBook>();
    pBook->SetWindow(&wnd);
    auto* pDrag = new CKTViscousDragBhvr;
    auto* pTrigger = new CKTMouseMoveTrigger;
    pBook->AddBehavior(pDrag);
    pBook->AddBehavior(pTrigger);
    pTrigger->StartListening();
    for (int i = 0; i < nEntries; i++) pTrigger->AddStartBehavior(pDrag);
    std::vector<BYTE> bytes = KTSaveDocument(*pBook, 640, 480);
    KTDeleteBook(pBook.release());
    return bytes;
}

void BM_LoadTriggerDocument(benchmark::State& state) {
    const std::vector<BYTE> bytes = TriggerDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        KTLoadResult r = KTLoadDocument(bytes, "trigger.qsd");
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
BENCHMARK(BM_LoadTriggerDocument)->Arg(30000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
