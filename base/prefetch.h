// Asking for memory ahead of reading it, for the loops over tables far bigger than the caches.
#pragma once

namespace jumelor {

// An asm statement the compiler keeps: a step or function that does nothing but prefetch is otherwise
// taken for one without effect, and its calls are dropped whole. A prefetch never faults, whatever the
// address (null for an empty entry).
[[gnu::always_inline]] inline void Prefetch(const void* p) noexcept {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 (%0)" : : "r"(p));
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace jumelor
