// Big buffers: for whole files, for the tables of their lines, for the merge's working arrays.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace jumelor {

// A string of `n` zero bytes, backed by large pages when big (see os::AdviseLargePages): a 100 MB text
// then faults in fifty times instead of twenty-five thousand.
std::string BigString(std::size_t n);

// `bytes` of memory, content undefined: from 1 MiB on one of the system's large blocks (fresh pages,
// large ones where the system has them, never zeroed by us, given back as soon as freed, so that a
// table freed leaves no hole in the heap), otherwise the heap. `large` tells FreeBytes which. Throws
// std::bad_alloc.
void* AllocateBytes(std::size_t bytes, bool& large);
void FreeBytes(void* p, std::size_t bytes, bool large) noexcept;

// A growable array of plain values whose new elements are not initialised: a table of millions of
// offsets is written once, by whoever fills it, without being zeroed first.
template <class T>
class TPodArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  TPodArray() = default;
  ~TPodArray() { FreeBytes(data_, capacity_ * sizeof(T), large_); }
  TPodArray(const TPodArray& other) { CopyFrom(other); }
  TPodArray& operator=(const TPodArray& other) {
    if (this != &other) {
      TPodArray copy(other);
      swap(copy);
    }
    return *this;
  }
  TPodArray(TPodArray&& other) noexcept { swap(other); }
  TPodArray& operator=(TPodArray&& other) noexcept {
    if (this != &other) {
      TPodArray gone(std::move(other));
      swap(gone);
    }
    return *this;
  }
  void swap(TPodArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(large_, other.large_);
  }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }

  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    bool large = false;
    T* p = static_cast<T*>(AllocateBytes(n * sizeof(T), large));
    if (size_ > 0) std::memcpy(static_cast<void*>(p), data_, size_ * sizeof(T));
    FreeBytes(data_, capacity_ * sizeof(T), large_);
    data_ = p;
    capacity_ = n;
    large_ = large;
  }
  // n elements; those past the former size are left for the caller to write.
  void resize_uninitialized(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  void assign(std::size_t n, const T& value) {
    resize_uninitialized(n);
    for (std::size_t i = 0; i < n; ++i) data_[i] = value;
  }
  void push_back(const T& value) {
    if (size_ == capacity_) reserve(capacity_ < 16 ? 16 : capacity_ * 2);
    data_[size_++] = value;
  }
  void erase(std::size_t i) noexcept {
    std::memmove(static_cast<void*>(data_ + i), data_ + i + 1, (size_ - i - 1) * sizeof(T));
    --size_;
  }
  // Empties the array and gives its memory back.
  void clear() noexcept {
    TPodArray gone;
    swap(gone);
  }

private:
  void CopyFrom(const TPodArray& other) {
    if (other.size_ == 0) return;
    resize_uninitialized(other.size_);
    std::memcpy(static_cast<void*>(data_), other.data_, size_ * sizeof(T));
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool large_ = false;
};

// A merge of a few hundred thousand students works in some hundred megabytes of fresh memory. Taken
// 4 KiB page by 4 KiB page, its first touch costs more than the merge itself on a virtual machine;
// taken in large pages, it comes almost free. So every sizeable working array is a large block of the
// system's.
//
// `bytes` rounded up to whole large pages, or 0 below one large page: smaller arrays take the usual
// road, since rounded up to a whole large page they would cost more in zeroed pages than they save in
// faults.
std::size_t HugeRounded(std::size_t bytes) noexcept;
// A block of HugeRounded bytes (never 0) in large pages; nullptr when memory is short.
void* AllocateHuge(std::size_t rounded) noexcept;
void FreeHuge(void* p, std::size_t rounded) noexcept;

template <class T>
struct THugeAllocator {
  using value_type = T;
  THugeAllocator() = default;
  template <class U>
  THugeAllocator(const THugeAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t rounded = HugeRounded(n * sizeof(T));
    if (rounded == 0) return std::allocator<T>().allocate(n);
    void* p = AllocateHuge(rounded);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t rounded = HugeRounded(n * sizeof(T));
    if (rounded == 0) std::allocator<T>().deallocate(p, n);
    else FreeHuge(p, rounded);
  }
  template <class U>
  bool operator==(const THugeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using THugeArray = std::vector<T, THugeAllocator<T>>;

}  // namespace jumelor
