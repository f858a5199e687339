// A page of memory followed by one that cannot be touched: data placed at the end of the first
// page makes any read past that data fault, so a test sees the read instead of missing it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace testing_support {

class GuardedPage {
public:
    GuardedPage()
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        m_pageSize = system.dwPageSize;
        m_base = static_cast<char*>(VirtualAlloc(nullptr, 2 * m_pageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        if (m_base && !VirtualProtect(m_base + m_pageSize, m_pageSize, PAGE_NOACCESS, &previous)) {
            VirtualFree(m_base, 0, MEM_RELEASE);
            m_base = nullptr;
        }
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;
    ~GuardedPage()
    {
        if (m_base)
            VirtualFree(m_base, 0, MEM_RELEASE);
    }

    bool ready() const { return m_base != nullptr; }

    // Copies the units, and nothing after them, so that the last one ends the readable page;
    // returns where they start.
    template <typename Char>
    const Char* PlaceAtEnd(const std::basic_string<Char>& units)
    {
        const size_t size = units.size() * sizeof(Char);
        char* start = m_base + m_pageSize - size;
        std::memcpy(start, units.data(), size);
        return reinterpret_cast<const Char*>(start);
    }

    // The first byte that cannot be read.
    const char* Unreadable() const { return m_base + m_pageSize; }

private:
    size_t m_pageSize = 0;
    char* m_base = nullptr;
};

} // namespace testing_support
