// The texts that lists point into: a whole file's text, a block of copies, the merged file's bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace jumelor {

// A text, immutable once sealed: its bytes, then kPadding line feeds, so that a scan for the end of a
// line or of a field may read whole groups of bytes and needs no test for the end of the text (the
// padding ends every line). Big texts live in the system's large blocks and are never zeroed first.
class TText {
public:
  static constexpr std::size_t kPadding = 64;

  // The empty text.
  TText();
  // A copy of `bytes`.
  explicit TText(std::string_view bytes);
  ~TText();
  TText(const TText&) = delete;
  TText& operator=(const TText&) = delete;

  const char* data() const noexcept { return room_ + begin_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  operator std::string_view() const noexcept { return {data(), size_}; }

  // --- Making one ----------------------------------------------------------------------------------

  // A text with room for `capacity` bytes, their content undefined. Throws std::bad_alloc.
  static std::shared_ptr<TText> WithRoom(std::size_t capacity);
  // The room, from its first byte: `Capacity()` bytes to write before sealing.
  char* Room() noexcept { return room_; }
  std::size_t Capacity() const noexcept { return capacity_; }
  // More room, at least `capacity` bytes, keeping the first `keep` bytes. Throws std::bad_alloc.
  void Grow(std::size_t capacity, std::size_t keep);
  // The text is from now on the `size` bytes from `begin` of the room; the padding follows them.
  void Seal(std::size_t begin, std::size_t size) noexcept;

private:
  static char* Allocate(std::size_t bytes, bool& large);
  static void Free(char* p, std::size_t bytes, bool large) noexcept;

  char* room_ = nullptr;
  std::size_t capacity_ = 0;  // bytes of room, the padding not counted
  std::size_t begin_ = 0;
  std::size_t size_ = 0;
  bool large_ = false;  // the room is one of the system's large blocks
};

using TextBlock = std::shared_ptr<const TText>;

}  // namespace jumelor
