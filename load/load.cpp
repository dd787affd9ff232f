#include "load/load.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/phases.h"
#include "load/cutter.h"
#include "text/codepage.h"
#include "text/decode.h"
#include "text/fileio.h"
#include "text/readahead.h"

namespace jumelor {

namespace {

// Cuts the text piece after piece; the text is dropped and cut again from its start if the reader
// finds it to be 8-bit text after all.
template <class Offset>
TLoadResult Cut(TInputState& state, const CodePage& cp, const TLoadLimits& limits,
                std::span<const TInputState* const> others, TTextReader& reader, std::size_t fileSize) {
  std::optional<TCutter<Offset>> cutter(std::in_place, state, cp, limits, fileSize);
  // The start of the text, for the cause of a missing column.
  std::string hint;
  // The start of a line that a piece left uncut, when too long for the room before the next piece.
  TPodArray<char> carry;
  std::size_t carried = 0;
  TPiecesAhead pieces(reader, limits.ReadAhead && limits.PieceBytes >= (std::size_t{1} << 20) && HardwareThreads() > 1);
  for (;;) {
    TPiecesAhead::TPiece piece;
    try {
      piece = pieces.Next();
    } catch (const EFileError&) {
      state.Loaded = false;
      return LoadFailure(TLoadStatus::Unreadable);
    }
    if (piece.Step == TTextReader::TStep::Again) {
      cutter.emplace(state, cp, limits, fileSize);
      hint.clear();
      carried = 0;
      pieces.Done(piece.Buffer);
      continue;
    }
    if (const TextBlock& whole = reader.Whole()) {
      const std::string_view all = *whole;
      hint.assign(all.substr(0, HintTextBytes));
      cutter->Feed(all.data(), all.size(), 0, true);
      break;
    }
    TPodArray<char>& buffer = *piece.Buffer;
    const std::size_t from = TPiecesAhead::kHeadroom;
    const std::size_t length = buffer.size() - from;
    if (hint.size() < HintTextBytes)
      hint.append(buffer.data() + from, std::min(length, HintTextBytes - hint.size()));
    // The uncut start of a line goes before the piece: in its room, or the piece after it.
    char* data;
    std::size_t n;
    if (carried <= from) {
      if (carried > 0) std::memcpy(buffer.data() + from - carried, carry.data(), carried);
      data = buffer.data() + from - carried;
      n = carried + length;
    } else {
      // A line this long may run to the end of the file: room for that at once, taken as it is written,
      // rather than a chain of copies each twice the last.
      if (carried + length + TText::kPadding > carry.capacity())
        carry.reserve(std::max({carried + length + TText::kPadding, 2 * carry.capacity(), fileSize + TText::kPadding}));
      carry.resize_uninitialized(carried + length);
      std::memcpy(carry.data() + carried, buffer.data() + from, length);
      data = carry.data();
      n = carried + length;
    }
    const bool last = piece.Step == TTextReader::TStep::End;
    if (last) {
      // The padding ends the last line; both buffers have room for it.
      std::memset(data + n, '\n', TText::kPadding);
      cutter->Feed(data, n, carried, true);
      break;
    }
    const std::size_t used = cutter->Feed(data, n, carried, false);
    // What is left is the start of a line: kept for the next piece.
    const std::size_t left = n - used;
    if (data != carry.data()) {
      carry.reserve(std::max(left + TText::kPadding, carry.capacity()));
      if (left > 0) std::memcpy(carry.data(), data + used, left);
    } else if (used > 0) {
      std::memmove(carry.data(), carry.data() + used, left);
    }
    carry.resize_uninitialized(left);
    carried = left;
    pieces.Done(piece.Buffer);
  }
  return cutter->Finish(state, hint, reader.Stored(), others);
}

}  // namespace

TLoadResult LoadInput(TInputState& state, const CodePage& cp, const TLoadLimits& limits,
                      std::span<const TInputState* const> others) {
  // Everything is built aside and put in at the end, so a failed load leaves the input as it was (only
  // the loaded flag drops) and the lists never differ in length.
  std::unique_ptr<TTextReader> reader;
  try {
    if (state.FileName.empty())
      throw EFileError(state.FileName, os::Error{os::ErrorKind::NotFound, 0, {}}, "Nom de fichier vide.");
    reader = std::make_unique<TTextReader>(state.FileName, cp, HintFileStartBytes, limits.PieceBytes);
  } catch (const EFileError&) {
    state.Loaded = false;
    return LoadFailure(TLoadStatus::Unreadable);
  }
  // The kept fields are at most the text, which 8-bit text read as UTF-8 may make three times the file.
  const std::size_t size = reader->Whole() ? reader->Whole()->size() : reader->FileSize();
  try {
    const TLoadResult r = size < (kNoOffset - 4096) / 3 ? Cut<std::uint32_t>(state, cp, limits, others, *reader, size)
                                                        : Cut<std::uint64_t>(state, cp, limits, others, *reader, size);
    phases::Mark("chargement");
    return r;
  } catch (const std::bad_alloc&) {
    // Memory for what the file keeps could not be had: the file cannot be loaded, as when its reading
    // lacks memory; nothing of the input changed.
    state.Loaded = false;
    return LoadFailure(TLoadStatus::Unreadable);
  }
}

}  // namespace jumelor
