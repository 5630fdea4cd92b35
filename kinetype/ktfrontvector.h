// KTFrontVector<T>: a contiguous array (as std::vector) with room kept at both ends, so that an insert
// or an erase moves the entries on its shorter side only: at either end it moves nothing (but, now and
// then, all of them once into a room twice as large). For trivially copyable entries (it moves them
// with memmove). Iteration is over plain pointers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

template <class T>
class KTFrontVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    T* begin() { return m_buf.data() + m_nFront; }
    T* end() { return begin() + m_nSize; }
    const T* begin() const { return m_buf.data() + m_nFront; }
    const T* end() const { return begin() + m_nSize; }
    T& operator[](size_t i) { return begin()[i]; }
    const T& operator[](size_t i) const { return begin()[i]; }

    void clear() {
        m_buf.clear();
        m_nFront = m_nSize = 0;
    }
    void push_back(const T& v) { insert(m_nSize, v); }
    // Keeps the first n entries (n not above size()).
    void truncate(size_t n) { m_nSize = std::min(n, m_nSize); }

    // v becomes entry i (i from 0 to size()); returns the entries moved to make room.
    size_t insert(size_t i, const T& v) {
        // The shorter side moves; when its end has no room, the entries are put in the middle of a
        // room twice their number first (so that this happens once per half their number of inserts).
        const bool bFront = i < m_nSize - i;
        if (bFront ? m_nFront == 0 : m_buf.size() - m_nFront - m_nSize == 0) Recentre();
        if (bFront) {
            T* p = begin();
            std::memmove(static_cast<void*>(p - 1), p, i * sizeof(T));
            m_nFront--;
        } else {
            T* p = begin() + i;
            std::memmove(static_cast<void*>(p + 1), p, (m_nSize - i) * sizeof(T));
        }
        m_nSize++;
        begin()[i] = v;
        return bFront ? i : m_nSize - 1 - i;
    }

    // Entry i leaves; returns the entries moved to close up.
    size_t erase(size_t i) {
        T* p = begin();
        if (i < m_nSize - 1 - i) {
            std::memmove(static_cast<void*>(p + 1), p, i * sizeof(T));
            m_nFront++;
            m_nSize--;
            return i;
        }
        std::memmove(static_cast<void*>(p + i), p + i + 1, (m_nSize - 1 - i) * sizeof(T));
        m_nSize--;
        return m_nSize - i;
    }

    // The entries become those of v (which gets the old ones).
    void swap(std::vector<T>& v) {
        std::vector<T> mine(begin(), end());
        mine.swap(v);
        m_buf.swap(mine);
        m_nFront = 0;
        m_nSize = m_buf.size();
    }

private:
    // Twice the room, the entries in the middle of it.
    void Recentre() {
        const size_t nRoom = std::max<size_t>(16, 2 * m_nSize);
        std::vector<T> buf(m_nSize + nRoom);
        const size_t nFront = nRoom / 2;
        std::copy(begin(), end(), buf.begin() + static_cast<std::ptrdiff_t>(nFront));
        m_buf.swap(buf);
        m_nFront = nFront;
    }

    std::vector<T> m_buf;  // [m_nFront, m_nFront + m_nSize) in use
    size_t m_nFront = 0;
    size_t m_nSize = 0;
};
