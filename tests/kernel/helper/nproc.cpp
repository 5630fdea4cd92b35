// Runs a program under a process limit that lets it start at most N threads beside its own:
//
//     qs_nproc N PROGRAM [ARGS...]
//
// The limit is the real one, RLIMIT_NPROC, which counts every process and thread of the real user and
// which root is not held to. As root the program therefore runs as a user of its own that has no other
// process (user and group 2000000000 + this pid, unique while this process lives), under a limit of
// N + 1: exactly N more threads. As any other user the limit is 1, which leaves no thread whatever else
// that user runs; N must then be 0.
//
// Before the program runs, a thread started here must fail when N is 0. The exit status is 77 (a
// skipped test for CTest) when the limit cannot be made to hold: a user other than root asking for
// N > 0, or a process the kernel does not hold to the limit (one with CAP_SYS_RESOURCE).
//
// The address sanitizer's leak check at exit runs in a thread of its own, which the limit refuses: it
// is turned off for the program (ASAN_OPTIONS gets detect_leaks=0); the runs without the limit check
// for leaks.
#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSkip = 77;

void* Nothing(void*) { return nullptr; }

// True when a thread could be started (it is joined at once).
bool CanStartThread() {
    pthread_t t;
    if (pthread_create(&t, nullptr, Nothing, nullptr) != 0) return false;
    pthread_join(t, nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qs_nproc N PROGRAM [ARGS...]\n");
        return 2;
    }
    char* end = nullptr;
    const long n = std::strtol(argv[1], &end, 10);
    if (*end || n < 0 || n > 100000) {
        std::fprintf(stderr, "qs_nproc: N must be a count of threads, not \"%s\"\n", argv[1]);
        return 2;
    }
    rlim_t limit = 1;
    if (geteuid() == 0) {
        const unsigned id = 2000000000u + static_cast<unsigned>(getpid());
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) {
            std::fprintf(stderr, "qs_nproc: cannot become user %u: %s\n", id, std::strerror(errno));
            return kSkip;
        }
        limit = static_cast<rlim_t>(n) + 1;
    } else if (n > 0) {
        std::fprintf(stderr, "qs_nproc: only root can give a program exactly %ld more threads\n", n);
        return kSkip;
    }
    rlimit rl{};
    if (getrlimit(RLIMIT_NPROC, &rl) == 0 && rl.rlim_max != RLIM_INFINITY && limit > rl.rlim_max) limit = rl.rlim_max;
    rl = rlimit{limit, limit};
    if (setrlimit(RLIMIT_NPROC, &rl) != 0) {
        std::fprintf(stderr, "qs_nproc: setrlimit: %s\n", std::strerror(errno));
        return kSkip;
    }
    if (n == 0 && CanStartThread()) {
        std::fprintf(stderr, "qs_nproc: this process is not held to RLIMIT_NPROC\n");
        return kSkip;
    }
    std::string asan = "detect_leaks=0";
    if (const char* pOld = std::getenv("ASAN_OPTIONS"); pOld && *pOld) asan = std::string(pOld) + ":" + asan;
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    execv(argv[2], argv + 2);
    std::fprintf(stderr, "qs_nproc: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
