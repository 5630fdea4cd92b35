// The text sprayer: a passage-mode spray step of an 80-character line, a tick with notes 33 (next
// face) and 38 (size + 5) held, a soak of 20,000 ticks spraying words at speed 1.0 with a lifespan of
// 0.5 s (live elements and memory at 2,000 and at 20,000 ticks), the first spray step of a line of
// 10 to 80 KB, and the memory and chunk-mode changes of a 20 MB source.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/benchtext.h"
#include "benchprogram.h"
#include "kinetype/ktbook.h"
#include "kinetype/ktelement.h"
#include "kinetype/kttext.h"
#include "quillstorm/wordnozzledialog.h"

namespace {

// A program whose sprayer runs on a source of the given text (written to a scratch file), with the
// UI services answering the start dialog.
struct Sprayer : BenchProgram {
    class CStartAnswer : public ui::CUIServices {
    public:
        std::string path;
        int nChunk = 1;
        float fSpeed = 0.1f;
        double dLife = 0.1;
        int MessageBox(const std::string&, const std::string&, UINT) override { return IDOK; }
        BOOL FileDialog(const ui::FileDialogRequest&, std::string*) override { return FALSE; }
        BOOL ChooseColor(COLORREF, DWORD, COLORREF*) override { return FALSE; }
        int DoModal(ui::CParamDialog& d) override {
            auto& w = static_cast<CWordnozzleDialog&>(d);
            w.m_strFile = path.c_str();
            w.m_nChunk = nChunk;
            w.m_fSpeed = fSpeed;
            w.m_dBase = dLife;
            return IDOK;
        }
    } answer;
    std::string strPath;

    Sprayer(const std::string& text, int nChunk, float fSpeed, double dLife) : BenchProgram(640, 480) {
        strPath = "/tmp/qs-bench-sprayer-" + std::to_string(getpid()) + ".txt";
        std::ofstream(strPath) << text;
        answer.path = strPath;
        answer.nChunk = nChunk;
        answer.fSpeed = fSpeed;
        answer.dLife = dLife;
        ui::CUIServices* pOld = ui::SetUIServices(&answer);
        Book()->OnMouseMove(CPoint(320, 240));
        View()->ExecuteCommand(116, TRUE);
        ui::SetUIServices(pOld);
    }
    ~Sprayer() { std::remove(strPath.c_str()); }

    void Note(int nNote) { View()->OnMidiData(0, 0x00640090 | nNote << 8); }
};

// One spray step of a line of 80 characters in passage mode: a passage of 80 glyphs in 28 words,
// laid out, each glyph entered into the collision detector, renderer clones given, centred; the piece
// before it released. Before each step (outside the timing) the scene is cut back to the current
// piece and the range(0) - 1 passages sprayed before it: the collision detector's sorted insert grows
// with the glyphs on the canvas.
void BM_SprayStep_Passage80(benchmark::State& state) {
    const std::string line = "It was the best of times, it was the worst of times; it was the age of wisdom...";
    Sprayer s(line + "\n", 2, 0.0f, 100.0);
    CQuillView* v = s.View();
    const int nKeep = static_cast<int>(state.range(0));
    for (int i = 0; i < 40; ++i) v->SprayText();  // faces cached
    for (auto _ : state) {
        state.PauseTiming();
        while (v->m_pTextRoot->GetChildCount() > nKeep) {
            CKTElement* p = v->m_pTextRoot->GetFirstChild();
            PurgeElementReferences(p);
            delete p;
        }
        state.ResumeTiming();
        v->SprayText();
    }
    state.counters["chars"] = static_cast<double>(line.size());
    state.counters["glyphs_before"] = nKeep * 80.0;
}
BENCHMARK(BM_SprayStep_Passage80)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// A tick (scene step and the sprayer's part; no paint) with notes 33 and 38 held on a word: the next
// face and 5 points more, every tick. The size goes back to 24 every 20 ticks outside the timing;
// every face at every size met is cached by a warm-up round.
void BM_Tick_HeldFontAndSize(benchmark::State& state) {
    Sprayer s("quills\n", 1, 0.0f, 100.0);
    CQuillView* v = s.View();
    s.Book()->SetRunState(1);
    s.Note(33);
    s.Note(38);
    const int nFaces = std::max(1, v->m_fonts.GetTotalCount());
    auto tick = [v] { v->OnTimer(CQuillView::kFrameTimerId); };
    for (int i = 0; i < nFaces * 20; ++i) {
        if (i % 20 == 0) v->m_nSpraySize = 24;
        tick();
    }
    int n = 0;
    for (auto _ : state) {
        if (++n % 20 == 0) {
            state.PauseTiming();
            v->m_nSpraySize = 24;
            state.ResumeTiming();
        }
        tick();
    }
    state.counters["faces"] = nFaces;
}
BENCHMARK(BM_Tick_HeldFontAndSize)->Unit(benchmark::kMicrosecond);

// 20,000 ticks with the left button held, spraying words at speed 1.0 (a word every tick) that live
// 0.5 s (50 steps), each tick painted. Live elements and resident memory at 2,000 and 20,000 ticks.
void BM_Soak_Words20000(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "word" + std::to_string(i) + " ";
    for (auto _ : state) {
        Sprayer s(text + "\n", 1, 1.0f, 0.5);
        CQuillView* v = s.View();
        s.Book()->SetRunState(1);
        QCoreApplication::processEvents();  // the window shown: a tick's repaint paints at once
        v->repaint();
        s.Book()->OnLButtonDown(CPoint(320, 240));
        const int nFrames = v->m_nFramesDrawn;
        CPoint pt(320, 240);
        for (int t = 1; t <= 20000; ++t) {
            pt.x = 100 + t % 400;  // the mouse wanders
            s.Book()->OnMouseMove(pt);
            v->OnTimer(CQuillView::kFrameTimerId);
            if (t == 2000 || t == 20000) {
                const char* at = t == 2000 ? "_2000" : "_20000";
                state.counters[std::string("elements") + at] = CountElements(s.Book()->GetRoot());
                state.counters[std::string("rss_KiB") + at] = static_cast<double>(ResidentKiB());
                state.counters[std::string("behaviors") + at] = static_cast<double>(s.Book()->GetBehaviorCount());
            }
        }
        state.counters["frames"] = v->m_nFramesDrawn - nFrames;
    }
}
BENCHMARK(BM_Soak_Words20000)->Unit(benchmark::kSecond)->Iterations(1);

// The first spray step of a passage-mode source whose one line holds range(0) bytes: a passage of
// that many glyphs in words, laid out, each glyph entered into the collision detector, centred. Before
// each step (outside the timing) the scene is emptied and the source rewound.
void BM_SprayFirstChunk_LongLine(benchmark::State& state) {
    const std::string line = BenchParagraph(static_cast<size_t>(state.range(0)));
    Sprayer s(line + "\n", 1, 0.0f, 100.0);  // word mode: the start sprays one word
    CQuillView* v = s.View();
    v->m_nChunkMode = 4;
    for (auto _ : state) {
        state.PauseTiming();
        while (CKTElement* p = v->m_pTextRoot->GetFirstChild()) {
            PurgeElementReferences(p);
            delete p;
        }
        v->ReadNextChunk();
        state.ResumeTiming();
        const uint64_t nSteps = s.Book()->GetListenerSearchSteps();
        v->SprayText();
        state.counters["listener_search_steps"] = static_cast<double>(s.Book()->GetListenerSearchSteps() - nSteps);
    }
    state.counters["bytes"] = static_cast<double>(line.size());
    state.counters["elements"] = CountElements(s.Book()->GetRoot());
}
BENCHMARK(BM_SprayFirstChunk_LongLine)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A source of range(0) MB of words (lines of 80 bytes): the resident memory the sprayer's start adds
// (the source read in word mode), per byte of the file; and a change of chunk mode (MIDI note 32,
// then 31, each reading the source from its start).
std::string WordFile(size_t nBytes) {
    std::string text;
    text.reserve(nBytes + 100);
    while (text.size() < nBytes) {
        std::string line = BenchParagraph(79);
        text += line + "\n";
    }
    return text;
}

void BM_SprayerSourceMemory(benchmark::State& state) {
    const size_t nBytes = static_cast<size_t>(state.range(0)) << 20;
    const std::string path = "/tmp/qs-bench-source-" + std::to_string(getpid()) + ".txt";
    const std::string text = WordFile(nBytes);
    std::ofstream(path) << text;
    for (auto _ : state) {
        Sprayer s("small\n", 1, 0.0f, 100.0);  // word mode
        const long nBefore = ResidentKiB();
        s.View()->OpenTextSource(path.c_str());  // read as a start reads it, first piece sprayed
        const long nAfter = ResidentKiB();
        state.counters["rss_added_MiB"] = static_cast<double>(nAfter - nBefore) / 1024.0;
        state.counters["per_source_byte"] = static_cast<double>(nAfter - nBefore) * 1024.0 / static_cast<double>(text.size());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SprayerSourceMemory)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SprayerModeChange(benchmark::State& state) {
    const size_t nBytes = static_cast<size_t>(state.range(0)) << 20;
    Sprayer s(WordFile(nBytes), 1, 0.0f, 100.0);
    for (auto _ : state) {
        s.Note(32);  // lines
        s.Note(31);  // words
    }
    state.counters["source_MiB"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SprayerModeChange)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
