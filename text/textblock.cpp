#include "text/textblock.h"

#include <cstring>

#include "base/bigbuffer.h"

namespace jumelor {

char* TText::Allocate(std::size_t bytes, bool& large) { return static_cast<char*>(AllocateBytes(bytes, large)); }

void TText::Free(char* p, std::size_t bytes, bool large) noexcept { FreeBytes(p, bytes, large); }

TText::TText() : TText(std::string_view()) {}

TText::TText(std::string_view bytes) {
  room_ = Allocate(bytes.size() + kPadding, large_);
  capacity_ = bytes.size();
  if (!bytes.empty()) std::memcpy(room_, bytes.data(), bytes.size());
  Seal(0, bytes.size());
}

TText::~TText() { Free(room_, capacity_ + kPadding, large_); }

std::shared_ptr<TText> TText::WithRoom(std::size_t capacity) {
  auto text = std::shared_ptr<TText>(new TText(std::string_view()));
  text->Grow(capacity, 0);
  return text;
}

void TText::Grow(std::size_t capacity, std::size_t keep) {
  if (capacity <= capacity_) return;
  bool large = false;
  // Allocated before the old room is freed, so a throw leaves the text intact.
  char* room = Allocate(capacity + kPadding, large);
  if (keep > 0) std::memcpy(room, room_, keep);
  Free(room_, capacity_ + kPadding, large_);
  room_ = room;
  capacity_ = capacity;
  large_ = large;
  // The new room has no padding yet, so Seal must follow.
  begin_ = 0;
  size_ = 0;
}

void TText::Seal(std::size_t begin, std::size_t size) noexcept {
  begin_ = begin;
  size_ = size;
  // Needs begin + size <= capacity_: with capacity 100, Seal(0, 100) fills bytes 100 to 163, the
  // room's last.
  std::memset(room_ + begin + size, '\n', kPadding);
}

}  // namespace jumelor
