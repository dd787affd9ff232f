// A TTextReader's pieces read ahead: the next ones read and decoded on a thread of their own while the
// caller works on the last.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/bigbuffer.h"
#include "text/decode.h"

namespace jumelor {

// The pieces of the text as the reader gives them, each in a buffer of its own from kHeadroom on.
// Without `ahead` each piece is read when asked for, on the caller's thread, into one buffer.
class TPiecesAhead {
public:
  // Room left before each piece's text, for the start of a line the previous piece left uncut.
  static constexpr std::size_t kHeadroom = std::size_t{64} << 10;

  struct TPiece {
    TPodArray<char>* Buffer = nullptr;
    TTextReader::TStep Step = TTextReader::TStep::End;
    std::exception_ptr Error;
  };

  TPiecesAhead(TTextReader& reader, bool ahead);
  ~TPiecesAhead();
  TPiecesAhead(const TPiecesAhead&) = delete;
  TPiecesAhead& operator=(const TPiecesAhead&) = delete;

  // The next piece; throws what reading it threw (EFileError). The reader's Whole(), when it is ever
  // set, is set before the first piece comes.
  TPiece Next();
  // The piece's buffer may be filled again.
  void Done(TPodArray<char>* buffer);

private:
  TPiece ReadOne(TPodArray<char>& buffer);
  void Read();

  TTextReader& reader_;
  std::vector<TPodArray<char>> buffers_;
  std::deque<TPodArray<char>*> free_;
  std::deque<TPiece> ready_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace jumelor
