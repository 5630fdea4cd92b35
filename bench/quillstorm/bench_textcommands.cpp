// Commands that type a whole text at once: the scroll command with one long line (a paragraph saved
// without line breaks), typed at the caret as a horizontal ticker or as a vertical column of words.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/benchtext.h"
#include "benchprogram.h"
#include "kinetype/ktbook.h"
#include "kinetype/kttext.h"
#include "pumenu/commandids.h"

namespace {

// The scroll command (with the view's defaults, no dialog) on a line of range(0) bytes; before each
// run (outside the timing) the scene is emptied and the caret put back.
void ScrollCommand(benchmark::State& state, int nOrientation) {
    BenchProgram program(1280, 720);
    CQuillView* v = program.View();
    v->m_strScrollText = BenchParagraph(static_cast<size_t>(state.range(0))).c_str();
    v->m_nScrollOrientation = nOrientation;
    v->m_nScrollChunk = 1;  // vertical: one scrolling element a word
    for (auto _ : state) {
        state.PauseTiming();
        v->m_bModified = 0;
        v->OnFileNew();
        v->m_ptCaret = CPoint(20, 40);
        state.ResumeTiming();
        v->ExecuteCommand(ID_BHVR_SCROLL, FALSE);
    }
    state.counters["bytes"] = static_cast<double>(state.range(0));
    state.counters["elements"] = CountElements(program.Book()->GetRoot());
}

void BM_ScrollCommand_Horizontal(benchmark::State& state) { ScrollCommand(state, 0); }
BENCHMARK(BM_ScrollCommand_Horizontal)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_ScrollCommand_Vertical(benchmark::State& state) { ScrollCommand(state, 1); }
BENCHMARK(BM_ScrollCommand_Vertical)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
