// Reading ahead, for the loops of the matching and of the merged lines. Internal to merge/.
#pragma once

#include <algorithm>
#include <cstddef>

#include "base/parallel.h"
#include "base/prefetch.h"

namespace jumelor {

// Big tables live far beyond the caches, and a loop that waits for each row in turn spends most of
// its time waiting (on this kind of machine a read from far memory takes as long as a hundred simple
// steps of a loop). So the work goes in batches: first what each item of the batch needs is worked out
// and asked for, then the items are served in order; within a pass, an item's memory is asked for
// kAhead items before it is read, and the bytes an entry points to kNear items before.
inline constexpr std::size_t kBatch = 2048;
inline constexpr std::size_t kAhead = 96;
inline constexpr std::size_t kNear = 32;

// Always inlined, as Prefetch itself: the helpers that only prefetch for one item.
#define JUMELOR_PREFETCHES [[gnu::always_inline]] inline

// Where an item's memory is reached through other far memory (an account, then where its names are kept,
// then their bytes), asking a fixed distance ahead waits at each level. So items go by chunks, each
// step over the whole chunk before the next: a step asks for what the next one reads, every item's at
// once, and the memory serves them all together; the last step does the work. A chunk's memory stays
// in the processor's own cache from one step to the next.
inline constexpr std::size_t kChunk = 256;
template <class... Steps>
void InSteps(std::size_t from, std::size_t to, Steps... steps) {
  for (std::size_t begin = from; begin < to; begin += kChunk) {
    const std::size_t end = std::min(to, begin + kChunk);
    (
        [&] {
          for (std::size_t i = begin; i < end; ++i) steps(i);
        }(),
        ...);
  }
}

// Rows [0, rows) in pieces at once, one per core for a big table: work(from, to) for each piece.
template <class Work>
void InRowPieces(std::size_t rows, Work work) {
  const std::size_t parts = TPieces{0, 0}.For(rows / 16384);
  InParallel(parts, [&](std::size_t j) { work(rows / parts * j, j + 1 == parts ? rows : rows / parts * (j + 1)); });
}

}  // namespace jumelor
