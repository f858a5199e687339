// Owners for COM interface pointers, BSTRs and storage media, released on every path.
#pragma once

#include "common/unique_handle.h"

#include <windows.h>
#include <objidl.h>
#include <oleauto.h>

#include <utility>

namespace win {

// Holds one reference to a COM interface.
template <typename Interface>
class com_ptr {
public:
    com_ptr() noexcept = default;
    // Takes over a reference the caller already holds.
    explicit com_ptr(Interface* value) noexcept : m_value(value) {}
    com_ptr(const com_ptr&) = delete;
    com_ptr& operator=(const com_ptr&) = delete;
    com_ptr(com_ptr&& other) noexcept : m_value(other.release()) {}
    com_ptr& operator=(com_ptr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~com_ptr() { reset(); }

    explicit operator bool() const noexcept { return m_value != nullptr; }
    Interface* get() const noexcept { return m_value; }
    Interface* operator->() const noexcept { return m_value; }
    Interface* release() noexcept { return std::exchange(m_value, nullptr); }

    void reset(Interface* value = nullptr) noexcept
    {
        Interface* old = std::exchange(m_value, value);
        if (old)
            old->Release();
    }

    // For calls that return a new reference through an out parameter.
    Interface** put() noexcept
    {
        reset();
        return &m_value;
    }

private:
    Interface* m_value = nullptr;
};

struct bstr_traits {
    using pointer = BSTR;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer value) noexcept { ::SysFreeString(value); }
};
using unique_bstr = unique_handle<bstr_traits>;

// A medium that IDataObject::GetData filled; ReleaseStgMedium frees what it holds.
class unique_stgmedium {
public:
    unique_stgmedium() noexcept = default;
    unique_stgmedium(const unique_stgmedium&) = delete;
    unique_stgmedium& operator=(const unique_stgmedium&) = delete;
    ~unique_stgmedium() { reset(); }

    const STGMEDIUM& operator*() const noexcept { return m_medium; }

    void reset() noexcept
    {
        if (m_medium.tymed != TYMED_NULL)
            ::ReleaseStgMedium(&m_medium);
        m_medium = STGMEDIUM{};
    }

    STGMEDIUM* put() noexcept
    {
        reset();
        return &m_medium;
    }

private:
    STGMEDIUM m_medium{};
};

} // namespace win
