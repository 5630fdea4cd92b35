// Runs a program under a process limit that lets it start at most N threads beside its own:
//
//     qs_nproc N PROGRAM [ARGS...]
//
// The limit is the real one, RLIMIT_NPROC, which counts every process and thread of the real user and
// which root is not held to. As root the program therefore runs, in a child, as a user of its own that
// has no other process (user and group 2000000000 + this pid, unique while this process lives), under
// a limit of N + 1 (at most the hard limit in force): exactly N more threads. A large N gives a program
// that is no longer root and may lower its own limit. As any other user the limit is 1, which leaves no
// thread whatever else that user runs; N must then be 0.
//
// Before the program runs, a thread started here must fail when N is 0. The exit status is 77 (a
// skipped test for CTest) when the limit cannot be made to hold: a user other than root asking for
// N > 0, or a process the kernel does not hold to the limit (one with CAP_SYS_RESOURCE).
//
// What the user of its own left at the top of /tmp and /dev/shm (lock files, runtime folders) is removed
// once the child has ended; the exit status is the program's.
//
// The address sanitizer's leak check at exit runs in a thread of its own, which the limit refuses: it
// is turned off for the program (ASAN_OPTIONS gets detect_leaks=0); the runs without the limit check
// for leaks.
#include <dirent.h>
#include <ftw.h>
#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

int RemoveOne(const char* path, const struct stat*, int, FTW*) {
    std::remove(path);
    return 0;
}

// Removes every entry of folder that user uid owns, with what it holds.
void RemoveFilesOf(const char* folder, uid_t uid) {
    DIR* d = opendir(folder);
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const std::string path = std::string(folder) + "/" + e->d_name;
        struct stat st;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (lstat(path.c_str(), &st) != 0 || st.st_uid != uid) continue;
        nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    closedir(d);
}

// Sets the limit, checks that it holds when it is to leave no thread (n 0), and runs argv in this
// process. Returns only when that cannot be done: kSkip, or 127 when argv cannot be run.
int LimitAndRun(rlim_t limit, long n, char** argv) {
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
    execv(argv[0], argv);
    std::fprintf(stderr, "qs_nproc: cannot run %s: %s\n", argv[0], std::strerror(errno));
    return 127;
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
    if (geteuid() != 0) {
        if (n > 0) {
            std::fprintf(stderr, "qs_nproc: only root can give a program exactly %ld more threads\n", n);
            return kSkip;
        }
        return LimitAndRun(1, n, argv + 2);
    }
    const unsigned id = 2000000000u + static_cast<unsigned>(getpid());
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "qs_nproc: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) {
            std::fprintf(stderr, "qs_nproc: cannot become user %u: %s\n", id, std::strerror(errno));
            _exit(kSkip);
        }
        _exit(LimitAndRun(static_cast<rlim_t>(n) + 1, n, argv + 2));
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RemoveFilesOf("/tmp", id);
    RemoveFilesOf("/dev/shm", id);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) std::fprintf(stderr, "qs_nproc: %s ended by signal %d\n", argv[2], WTERMSIG(status));
    return 1;
}
