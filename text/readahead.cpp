#include "text/readahead.h"

namespace jumelor {

TPiecesAhead::TPiecesAhead(TTextReader& reader, bool ahead) : reader_(reader), buffers_(ahead ? 3 : 1) {
  for (TPodArray<char>& b : buffers_) free_.push_back(&b);
  if (ahead) thread_ = std::thread([this] { Read(); });
}

TPiecesAhead::~TPiecesAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

TPiecesAhead::TPiece TPiecesAhead::Next() {
  TPiece piece;
  if (!thread_.joinable()) {
    piece = ReadOne(buffers_.front());
  } else {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty(); });
    piece = ready_.front();
    ready_.pop_front();
  }
  if (piece.Error) std::rethrow_exception(piece.Error);
  return piece;
}

void TPiecesAhead::Done(TPodArray<char>* buffer) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    free_.push_back(buffer);
  }
  changed_.notify_all();
}

TPiecesAhead::TPiece TPiecesAhead::ReadOne(TPodArray<char>& buffer) {
  TPiece piece{&buffer, TTextReader::TStep::End, nullptr};
  try {
    piece.Step = reader_.Next(buffer, kHeadroom);
  } catch (...) {
    piece.Error = std::current_exception();
  }
  return piece;
}

void TPiecesAhead::Read() {
  for (;;) {
    TPodArray<char>* buffer;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
      if (stop_) return;
      buffer = free_.front();
      free_.pop_front();
    }
    const TPiece piece = ReadOne(*buffer);
    {
      std::lock_guard lock(mutex_);
      ready_.push_back(piece);
    }
    changed_.notify_all();
    if (piece.Error || piece.Step == TTextReader::TStep::End) return;
  }
}

}  // namespace jumelor
