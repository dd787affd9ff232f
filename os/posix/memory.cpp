// Large blocks on Linux: transparent huge pages, asked for before the first touch, and the pages of
// freed blocks moved into the next blocks asked for.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "os/os.h"

#if defined(__SANITIZE_ADDRESS__)
#define JUMELOR_HEAP_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JUMELOR_HEAP_BLOCKS 1
#endif
#endif

namespace jumelor::os {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Fresh memory is the dearest thing a large block costs: every page is zeroed by the system first (on a
// virtual machine, often also fetched from the host), as long as reading the file that fills it. So
// blocks freed are kept, up to this much, and their pages moved (not copied) into the next large block
// asked for, and the next: the tables a merge frees become the merged file's pieces and the review list's
// tables at no cost. What no block takes goes back with GiveBackKeptMemory, or when more would be kept.
constexpr std::size_t kKept = std::size_t{256} << 20;

struct TKept {
  char* At;
  std::size_t Bytes;
};

std::mutex keptGuard;
std::vector<TKept> kept;  // each on huge-page boundaries, a whole number of huge pages
std::size_t keptBytes = 0;

void Unmap(void* p, std::size_t bytes) noexcept {
  if (p != nullptr && bytes > 0) ::munmap(p, bytes);
}

// Address space of `bytes` on a huge-page boundary, not yet touched.
char* Reserve(std::size_t bytes) noexcept {
  void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  // The slack before and after the aligned part goes back at once.
  Unmap(raw, aligned - start);
  Unmap(reinterpret_cast<void*>(aligned + bytes), start + kHugePage - aligned);
  auto* p = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

}  // namespace

void AdviseLargePages(const void* p, std::size_t n) noexcept {
#ifdef MADV_HUGEPAGE
  // Below this, rounding to whole huge pages costs more in zeroed memory than the faults it saves.
  constexpr std::size_t kMin = 4u << 20;
  constexpr std::uintptr_t kPage = 4096;
  if (n < kMin) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPage - 1);
  // Only advice: refused, the memory simply comes in small pages.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

std::size_t LargePageSize() noexcept { return kHugePage; }

void GiveBackKeptMemory() noexcept {
  std::lock_guard<std::mutex> lock(keptGuard);
  for (const TKept& k : kept) Unmap(k.At, k.Bytes);
  kept.clear();
  keptBytes = 0;
}

#if defined(JUMELOR_HEAP_BLOCKS)

// Under AddressSanitizer the blocks come from the heap it watches, and are freed at once.
void* AllocateLarge(std::size_t bytes) noexcept {
  void* p = std::aligned_alloc(kHugePage, bytes);
  if (p != nullptr) AdviseLargePages(p, bytes);
  return p;
}

void FreeLarge(void* p, std::size_t) noexcept { std::free(p); }

#else

void* AllocateLarge(std::size_t bytes) noexcept {
  if (bytes == 0 || bytes % kHugePage != 0) return nullptr;
  char* p = Reserve(bytes);
  if (p == nullptr) return nullptr;
  // The pages of kept blocks take the place of the block's first pages, largest blocks first; the
  // rest comes fresh when first touched. What the block does not take stays kept for the next ones: the
  // indexes a merge frees serve the merged file's pieces and the review list's tables after them.
  std::lock_guard<std::mutex> lock(keptGuard);
  std::size_t filled = 0;
  while (filled < bytes && !kept.empty()) {
    TKept& k = kept.back();
    const std::size_t move = std::min(k.Bytes, bytes - filled);
    if (::mremap(k.At, move, move, MREMAP_MAYMOVE | MREMAP_FIXED, p + filled) == MAP_FAILED) {
      // Left where they are: given back, and the block's own pages serve.
      for (const TKept& all : kept) Unmap(all.At, all.Bytes);
      kept.clear();
      keptBytes = 0;
      break;
    }
    filled += move;
    keptBytes -= move;
    k.At += move;
    k.Bytes -= move;
    if (k.Bytes == 0) kept.pop_back();
  }
  return p;
}

void FreeLarge(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  std::lock_guard<std::mutex> lock(keptGuard);
  if (keptBytes + bytes > kKept) {
    Unmap(p, bytes);
    return;
  }
  try {
    kept.push_back({static_cast<char*>(p), bytes});
  } catch (...) {
    Unmap(p, bytes);
    return;
  }
  keptBytes += bytes;
  // The largest at the back, to be moved first.
  std::sort(kept.begin(), kept.end(), [](const TKept& a, const TKept& b) { return a.Bytes < b.Bytes; });
}

#endif

}  // namespace jumelor::os
