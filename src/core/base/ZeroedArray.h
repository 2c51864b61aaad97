// A fixed number of values that start as zeros, for stores that can be very
// large (the distance matrices of many specimens). A large array comes
// straight from the operating system, zero already and in huge pages where
// the system offers them: creating it costs no pass over its memory, and its
// pages are first touched by whoever fills them (the threads of a pair loop)
// with few page faults.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace ovalis {

// The physical memory of the machine in bytes; 0 when it cannot be told.
std::size_t PhysicalMemory() noexcept;

// count * size zero bytes (nullptr for none); std::bad_alloc when there is
// no memory. Release with the same count and size.
void* AllocateZeroed(std::size_t count, std::size_t size);
void ReleaseZeroed(void* p, std::size_t count, std::size_t size) noexcept;

template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "zero bytes must make a value");

public:
    ZeroedArray() noexcept = default;
    explicit ZeroedArray(std::size_t n) : data_(static_cast<T*>(AllocateZeroed(n, sizeof(T)))), size_(n) { }
    ~ZeroedArray() { ReleaseZeroed(data_, size_, sizeof(T)); }

    ZeroedArray(ZeroedArray&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) { }
    ZeroedArray& operator=(ZeroedArray&& o) noexcept
    {
        ZeroedArray gone(std::move(*this));
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        return *this;
    }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace ovalis
