// Reports the worker pool as a program sees it at start: "threads=N" for WorkThreads() and, with
// --require N, after RequireWorkThreads(N); with --meet, "meet=1" when two bodies of one ParallelFor ran
// at the same time (each waits for another to join it, all of them 30 s at most), else "meet=0"; with
// --cover, "covered=1" when every index of a ParallelFor and every background task ran exactly once
// (else "covered=0"), then "pool=N" for the threads the pool runs on (PoolThreads()).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/kernel/workpool.h"

namespace {

bool CoversEveryIndexOnce() {
    constexpr size_t kIndices = 10000, kTasks = 200;
    std::vector<std::atomic<int>> hits(kIndices);
    qs::ParallelFor(kIndices, 2, 1, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) hits[i].fetch_add(1);
    });
    std::vector<int> ran(kTasks, 0);
    {
        qs::BackgroundTasks tasks;
        for (size_t i = 0; i < kTasks; ++i)
            if (!tasks.Run([&ran, i] { ran[i]++; })) return false;
        tasks.Wait();
    }
    for (const std::atomic<int>& h : hits)
        if (h.load() != 1) return false;
    for (int r : ran)
        if (r != 1) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool bMeet = false, bCover = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--require") == 0 && i + 1 < argc) qs::RequireWorkThreads(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--meet") == 0) bMeet = true;
        else if (std::strcmp(argv[i], "--cover") == 0) bCover = true;
    }
    std::printf("threads=%d\n", qs::WorkThreads());
    std::fflush(stdout);
    if (bMeet) {
        std::atomic<int> nIn{0};
        std::atomic<bool> bMet{false};
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        qs::ParallelFor(4, 2, 1, [&](size_t, size_t) {
            if (++nIn >= 2) bMet = true;
            while (!bMet && std::chrono::steady_clock::now() < tEnd) std::this_thread::yield();
            --nIn;
        });
        std::printf("meet=%d\n", bMet ? 1 : 0);
    }
    if (bCover) {
        std::printf("covered=%d\n", CoversEveryIndexOnce() ? 1 : 0);
        std::printf("pool=%d\n", qs::PoolThreads());
    }
    return 0;
}
