// A file descriptor owned by one scope: closed when its owner goes, errors ignored (the paths that care
// about close's result close it themselves, after Release).
#pragma once

#include <unistd.h>

#include <utility>

namespace kernel {

class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    CFd(CFd&& o) noexcept : m_fd(o.Release()) {}
    CFd& operator=(CFd&& o) noexcept {
        if (this != &o) {
            Close();
            m_fd = o.Release();
        }
        return *this;
    }

    // The descriptor, or -1 when none is held.
    int Get() const { return m_fd; }
    // The descriptor, now the caller's to close; -1 is held from then on.
    int Release() { return std::exchange(m_fd, -1); }

private:
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
    }

    int m_fd;
};

}  // namespace kernel
