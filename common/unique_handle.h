// Owners for Win32 handles: each closes its handle where it goes out of scope, on every path.
#pragma once

#include <windows.h>

#include <utility>

namespace win {

// Traits name the handle type, the value that means "no handle" and the close function.
template <typename Traits>
class unique_handle {
public:
    using pointer = typename Traits::pointer;

    unique_handle() noexcept = default;
    explicit unique_handle(pointer value) noexcept : m_value(value) {}
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    unique_handle(unique_handle&& other) noexcept : m_value(other.release()) {}
    unique_handle& operator=(unique_handle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~unique_handle() { reset(); }

    explicit operator bool() const noexcept { return m_value != Traits::invalid(); }
    pointer get() const noexcept { return m_value; }

    pointer release() noexcept { return std::exchange(m_value, Traits::invalid()); }

    void reset(pointer value = Traits::invalid()) noexcept
    {
        pointer old = std::exchange(m_value, value);
        if (old != Traits::invalid())
            Traits::close(old);
    }

    // For APIs that return a handle through an out parameter.
    pointer* put() noexcept
    {
        reset();
        return &m_value;
    }

private:
    pointer m_value = Traits::invalid();
};

struct null_handle_traits {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer value) noexcept { ::CloseHandle(value); }
};

struct file_handle_traits {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(pointer value) noexcept { ::CloseHandle(value); }
};

struct find_handle_traits {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(pointer value) noexcept { ::FindClose(value); }
};

struct gdi_object_traits {
    using pointer = HGDIOBJ;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer value) noexcept { ::DeleteObject(value); }
};

struct hglobal_traits {
    using pointer = HGLOBAL;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer value) noexcept { ::GlobalFree(value); }
};

struct screen_dc_traits {
    using pointer = HDC;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer value) noexcept { ::ReleaseDC(nullptr, value); }
};

struct memory_dc_traits {
    using pointer = HDC;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer value) noexcept { ::DeleteDC(value); }
};

struct registry_key_traits {
    using pointer = HKEY;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer value) noexcept { ::RegCloseKey(value); }
};

// Handles that CreateEvent, CreateProcess, CreateThread, CreateMutex and the like return.
using unique_handle_t = unique_handle<null_handle_traits>;
// Handles that CreateFile and CreateNamedPipe return.
using unique_file = unique_handle<file_handle_traits>;
// Searches that FindFirstFile starts.
using unique_find = unique_handle<find_handle_traits>;
using unique_gdi_object = unique_handle<gdi_object_traits>;
using unique_hglobal = unique_handle<hglobal_traits>;
using unique_registry_key = unique_handle<registry_key_traits>;
// The screen's DC from GetDC(nullptr).
using unique_screen_dc = unique_handle<screen_dc_traits>;
// DCs from CreateCompatibleDC.
using unique_memory_dc = unique_handle<memory_dc_traits>;

// A lock on a global memory block, undone on every path.
class global_lock {
public:
    explicit global_lock(HGLOBAL block) noexcept
        : m_block(block), m_data(block ? ::GlobalLock(block) : nullptr) {}
    global_lock(const global_lock&) = delete;
    global_lock& operator=(const global_lock&) = delete;
    ~global_lock()
    {
        if (m_data)
            ::GlobalUnlock(m_block);
    }
    void* data() const noexcept { return m_data; }
    SIZE_T size() const noexcept { return m_data ? ::GlobalSize(m_block) : 0; }

private:
    HGLOBAL m_block;
    void* m_data;
};

} // namespace win
