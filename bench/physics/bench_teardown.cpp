// Taking a scene apart: the everyday page scene (typed text under gravity, drag, stay in window,
// bounce and the collision detector), built, drawn and run for 10 frames outside the timing.
//
// BM_DeleteBook/N:        the book deleted with its N glyphs (the program's end, New, Open over the
//                         scene: the elements die in tree order and leave every behaviour).
// BM_KillAndStep/N:       half of the glyphs die in a scattered order (as kill on collision or a
//                         deleted selection makes them die), then one step (the deletion queue and
//                         the detector's next pass).
// BM_DeleteWordsAndStep/N: every other word deleted at once, from the last to the first (the delete
//                         key on words), then one step.
//
// Counters: glyphs; rss_kB, the resident memory with the scene built (the indexes the teardown uses
// cost memory too).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

#include "bench/resident.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktelement.h"
#include "kinetype/ktregister.h"
#include "kinetype/kttext.h"
#include "physics/typedscene.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmFrames = 10;

void Register() {
    static bool bDone = false;
    if (!bDone) KTRegisterClasses();
    bDone = true;
}

std::unique_ptr<tscene::Scene> NewScene(int nGlyphs) {
    auto pScene = std::make_unique<tscene::Scene>(tscene::Kind::page, nGlyphs, kWidth, kHeight);
    pScene->Draw();
    for (int i = 0; i < kWarmFrames; i++) pScene->Step();
    return pScene;
}

// The elements of the tree below the root, depth first.
void Collect(CKTElement* p, int nKind, std::vector<CKTElement*>& out) {
    for (; p; p = p->GetNextSibling()) {
        if (p->GetKind() == nKind) out.push_back(p);
        Collect(p->GetFirstChild(), nKind, out);
    }
}

void BM_DeleteBook(benchmark::State& state) {
    Register();
    int nGlyphs = 0;
    long nResident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<tscene::Scene> pScene = NewScene(static_cast<int>(state.range(0)));
        nGlyphs = pScene->GlyphCount();
        nResident = ResidentKiB();
        state.ResumeTiming();
        pScene.reset();
    }
    state.counters["glyphs"] = nGlyphs;
    state.counters["rss_kB"] = static_cast<double>(nResident);
}

void BM_KillAndStep(benchmark::State& state) {
    Register();
    int nKilled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<tscene::Scene> pScene = NewScene(static_cast<int>(state.range(0)));
        std::vector<CKTElement*> glyphs;
        Collect(pScene->Book().GetRoot()->GetFirstChild(), KIND_GLYPH, glyphs);
        std::minstd_rand order(12345);
        std::shuffle(glyphs.begin(), glyphs.end(), order);
        glyphs.resize(glyphs.size() / 2);
        nKilled = static_cast<int>(glyphs.size());
        state.ResumeTiming();
        for (CKTElement* p : glyphs) p->Die(FALSE, TRUE);
        pScene->Step();
        state.PauseTiming();
        pScene.reset();
        state.ResumeTiming();
    }
    state.counters["killed"] = nKilled;
}

void BM_DeleteWordsAndStep(benchmark::State& state) {
    Register();
    int nDeleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<tscene::Scene> pScene = NewScene(static_cast<int>(state.range(0)));
        std::vector<CKTElement*> words;
        Collect(pScene->Book().GetRoot()->GetFirstChild(), KIND_WORD, words);
        std::vector<CKTElement*> doomed;
        for (size_t i = words.size(); i-- > 0;)
            if (i % 2 == 1) doomed.push_back(words[i]);
        nDeleted = static_cast<int>(doomed.size());
        state.ResumeTiming();
        for (CKTElement* p : doomed) delete p;
        pScene->Step();
        state.PauseTiming();
        pScene.reset();
        state.ResumeTiming();
    }
    state.counters["words"] = nDeleted;
}

}  // namespace

BENCHMARK(BM_DeleteBook)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteBook)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KillAndStep)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KillAndStep)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteWordsAndStep)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteWordsAndStep)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
