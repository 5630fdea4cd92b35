// The process's resident memory, for benchmarks that report what a scene or a source costs to hold.
#pragma once

#include <unistd.h>

#include <cstdio>

// The process's resident memory in KiB (from /proc/self/statm; 0 when it cannot be read).
inline long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
