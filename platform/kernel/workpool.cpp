#include "platform/kernel/workpool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qs {

namespace {

// The floor RequireWorkThreads sets (1: none).
std::atomic<int> g_nRequired{1};

// The value as it can be printed: printable ASCII as it is, other bytes as \xHH, at most 40 bytes.
std::string Printable(const char* psz) {
    std::string s;
    size_t n = 0;
    for (; psz[n] && n < 40; ++n) {
        const unsigned char c = static_cast<unsigned char>(psz[n]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    if (psz[n]) s += "...";
    return s;
}

struct ThreadCount {
    int n;
    bool bFromValue;  // the value set the count (as it stands, or capped)
    std::string strWarning;
};

ThreadCount CountFor(const char* pszValue, int nMachine) {
    if (nMachine < 1) nMachine = 1;
    if (!pszValue || !*pszValue) return {nMachine, false, {}};
    if (pszValue[std::strspn(pszValue, "0123456789")] == '\0') {
        // Decimal digits only: leading zeros are fine, and the size is known without overflow.
        size_t i = 0;
        while (pszValue[i] == '0') ++i;
        long long v = 0;
        for (; pszValue[i] && v <= kMaxWorkThreads; ++i) v = v * 10 + (pszValue[i] - '0');
        if (v >= 1 && v <= kMaxWorkThreads) return {static_cast<int>(v), true, {}};
        if (v > kMaxWorkThreads)
            return {kMaxWorkThreads, true,
                    "QS_THREADS=\"" + Printable(pszValue) + "\" is more than " + std::to_string(kMaxWorkThreads) +
                        ": the worker pool uses " + std::to_string(kMaxWorkThreads) + " threads."};
    }
    return {nMachine, false,
            "QS_THREADS=\"" + Printable(pszValue) + "\" is not a whole number from 1 to " +
                std::to_string(kMaxWorkThreads) + ": the worker pool uses all " + std::to_string(nMachine) +
                " processor threads."};
}

int ReadWorkThreads() {
    const ThreadCount count = CountFor(std::getenv("QS_THREADS"), MachineThreads());
    if (!count.strWarning.empty()) std::fprintf(stderr, "%s\n", count.strWarning.c_str());
    const int nRequired = g_nRequired.load();
    return !count.bFromValue && count.n < nRequired ? nRequired : count.n;
}

// Work for the pool's threads: each item runs once, on the first thread to take it. The pool is made on
// first use and kept for the life of the process (never destroyed, so no call can outlive it); its
// threads are all started then, and none later. It starts WorkPoolHeadroom() threads more than it needs
// and ends them again at once: when the system refuses one of all these (the user's process limit is
// near), the pool keeps only as many as leave that headroom free, down to none.
class Pool {
public:
    explicit Pool(int nThreads) {
        const size_t nWorkers = static_cast<size_t>(nThreads - 1);
        const size_t nHeadroom = static_cast<size_t>(WorkPoolHeadroom());
        std::string strRefused;
        try {
            m_workers.reserve(nWorkers + nHeadroom);
            while (m_workers.size() < nWorkers + nHeadroom) {
                const size_t i = m_workers.size();
                m_workers.emplace_back([this, i] { Work(i); });
            }
        } catch (const std::system_error& e) {
            strRefused = e.code().message();
        } catch (const std::bad_alloc&) {
            strRefused = std::strerror(ENOMEM);
        }
        if (strRefused.empty()) {
            KeepOnly(nWorkers);
            return;
        }
        const size_t nStarted = m_workers.size();
        KeepOnly(nStarted > nHeadroom ? std::min(nWorkers, nStarted - nHeadroom) : 0);
        std::fprintf(stderr, "The worker pool could not start more threads (%s): it uses %d of %d threads.\n",
                     strRefused.c_str(), Threads(), nThreads);
    }

    // The threads that run the pool's work, the caller's included: WorkThreads() unless the system
    // refused some.
    int Threads() const { return static_cast<int>(m_workers.size()) + 1; }

    // Hands item to a pool thread. False when there was no memory for it (it will not run).
    bool Post(std::function<void()> item) noexcept {
        try {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(std::move(item));
        } catch (...) {
            return false;
        }
        m_wake.notify_one();
        return true;
    }

private:
    // Ends every thread but the first nKeep, before any work is handed over.
    void KeepOnly(size_t nKeep) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nKeep = nKeep;
        }
        m_wake.notify_all();
        for (size_t i = nKeep; i < m_workers.size(); ++i) m_workers[i].join();
        m_workers.erase(m_workers.begin() + static_cast<std::ptrdiff_t>(nKeep), m_workers.end());
    }

    // The loop of thread number index, until KeepOnly ends it.
    void Work(size_t index) {
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return !m_items.empty() || index >= m_nKeep; });
                if (index >= m_nKeep) return;
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            try {
                item();
            } catch (...) {
                // The pool's items keep their own exceptions; nothing else reaches here.
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
    size_t m_nKeep = SIZE_MAX;  // threads numbered from here on end
    std::vector<std::thread> m_workers;
};

// The pool, or NULL when there was no memory for it (the work then stays on the calling thread).
Pool* ThePool() {
    static Pool* const s_pPool = new (std::nothrow) Pool(WorkThreads());
    return s_pPool;
}

// How many ranges ParallelFor cuts its work into for each thread, so that threads that finish early
// take over the rest.
constexpr size_t kRangesPerThread = 8;

// One ParallelFor: its ranges, which the caller and the pool's threads take one at a time. Shared with
// the items handed to the pool, which may run after the call has returned; they then find no range
// left and do not touch body.
struct RangeJob {
    RangeJob(size_t n, size_t nRanges, const std::function<void(size_t, size_t)>& body)
        : n(n), nRanges(nRanges), body(body) {}

    // The start of range i of nRanges nearly equal ones (none shorter than n / nRanges).
    size_t Begin(size_t i) const { return i * (n / nRanges) + std::min(i, n % nRanges); }

    // Runs ranges until none is left to take. A range that throws ends only itself.
    void RunRanges() {
        for (;;) {
            const size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= nRanges) return;
            std::exception_ptr pThrown;
            try {
                body(Begin(i), Begin(i + 1));
            } catch (...) {
                pThrown = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (pThrown && !pError) pError = pThrown;
            if (++nDone == nRanges) allDone.notify_all();
        }
    }

    // Returns once every range has run; what the ranges wrote is seen after it.
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        allDone.wait(lock, [this] { return nDone == nRanges; });
    }

    const size_t n, nRanges;
    const std::function<void(size_t, size_t)>& body;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    size_t nDone = 0;
    std::exception_ptr pError;  // the first exception a range threw
};

}  // namespace

int MachineThreads() {
    // The affinity mask, in a set large enough for the machine's CPUs.
    for (size_t nCpus = CPU_SETSIZE; nCpus <= (size_t(1) << 20); nCpus *= 2) {
        cpu_set_t* pSet = CPU_ALLOC(nCpus);
        if (!pSet) break;
        const size_t nBytes = CPU_ALLOC_SIZE(nCpus);
        const int r = sched_getaffinity(0, nBytes, pSet);
        const int n = r == 0 ? CPU_COUNT_S(nBytes, pSet) : 0;
        CPU_FREE(pSet);
        if (r == 0) return n < 1 ? 1 : n;
        if (errno != EINVAL) break;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : static_cast<int>(std::min<unsigned>(n, INT_MAX));
}

int WorkThreadsFor(const char* pszValue, int nMachine, std::string* pstrWarning) {
    ThreadCount count = CountFor(pszValue, nMachine);
    *pstrWarning = std::move(count.strWarning);
    return count.n;
}

int WorkThreads() {
    static const int threads = ReadWorkThreads();
    return threads;
}

int RequireWorkThreads(int nAtLeast) {
    int nOld = g_nRequired.load();
    while (nAtLeast > nOld && !g_nRequired.compare_exchange_weak(nOld, nAtLeast)) {
    }
    return WorkThreads();
}

int WorkPoolHeadroom() { return MachineThreads() + 8; }

int PoolThreads() {
    if (WorkThreads() <= 1) return 1;
    const Pool* pPool = ThePool();
    return pPool ? pPool->Threads() : 1;
}

void ParallelFor(size_t n, size_t minParallel, size_t grain,
                 const std::function<void(size_t begin, size_t end)>& body) {
    if (n == 0) return;
    const size_t nThreads = static_cast<size_t>(WorkThreads());
    if (nThreads <= 1 || n < minParallel || n < 2) {
        body(0, n);
        return;
    }
    if (grain == 0) grain = 1;
    // The ranges follow the count asked for, not the threads the pool could start.
    const size_t nRanges = std::min(n / grain, nThreads * kRangesPerThread);
    if (nRanges <= 1) {
        body(0, n);
        return;
    }
    Pool* pPool = ThePool();
    std::shared_ptr<RangeJob> pJob;
    try {
        pJob = std::make_shared<RangeJob>(n, nRanges, body);
    } catch (const std::bad_alloc&) {
        // No memory to share the work: the caller runs every range.
        RangeJob job(n, nRanges, body);
        job.RunRanges();
        if (job.pError) std::rethrow_exception(job.pError);
        return;
    }
    const size_t nHelpers = pPool ? std::min(static_cast<size_t>(pPool->Threads() - 1), nRanges - 1) : 0;
    for (size_t i = 0; i < nHelpers; ++i)
        if (!pPool->Post([pJob] { pJob->RunRanges(); })) break;
    // The caller takes ranges too, so the work ends even when no pool thread is free for it.
    pJob->RunRanges();
    pJob->Wait();
    if (pJob->pError) std::rethrow_exception(pJob->pError);
}

// The tasks not yet taken, and how many are running. The pool's calls each take one task, if any is
// left; a call that finds none (the caller took it in Wait) does nothing.
struct BackgroundTasks::Queue {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> waiting;
    size_t nRunning = 0;

    // Runs the oldest waiting task; false when there was none.
    bool RunOne() {
        std::unique_lock<std::mutex> lock(mutex);
        if (waiting.empty()) return false;
        std::function<void()> task = std::move(waiting.front());
        waiting.pop_front();
        ++nRunning;
        lock.unlock();
        task();
        lock.lock();
        if (--nRunning == 0 && waiting.empty()) idle.notify_all();
        return true;
    }
};

BackgroundTasks::BackgroundTasks() : m_queue(std::make_shared<Queue>()) {}

BackgroundTasks::~BackgroundTasks() { Wait(); }

bool BackgroundTasks::Run(std::function<void()> task) noexcept {
    if (PoolThreads() <= 1) {
        task();
        return true;
    }
    try {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        m_queue->waiting.push_back(std::move(task));
    } catch (...) {
        return false;
    }
    // A task queued but not handed to the pool is run by Wait. (PoolThreads() above 1: the pool is made.)
    (void)ThePool()->Post([queue = m_queue] { queue->RunOne(); });
    return true;
}

void BackgroundTasks::Wait() noexcept {
    while (m_queue->RunOne()) {
    }
    std::unique_lock<std::mutex> lock(m_queue->mutex);
    m_queue->idle.wait(lock, [&] { return m_queue->nRunning == 0 && m_queue->waiting.empty(); });
}

}  // namespace qs
