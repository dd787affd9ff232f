// A named pipe is read whole from its one opening, whatever the pieces asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "reference/loadtext.h"
#include "support/testsupport.h"
#include "text/decode.h"

namespace jumelor::test {
namespace {

TEST(TextReaderPipe, WhatItsWriterWroteIsTheWholeText) {
  TempDir dir;
  const std::string text = "Nom;Prénom\r\nÉlodie;Zoë\r\n" + std::string(5000, 'a') + "\n";
  const std::string path = dir.File("pipe.csv");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // A read end held open lets the writer write everything and go before the reader comes.
  const int keeper = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keeper, 0);
  const int writer = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(writer);
  EXPECT_EQ(ReadTextInPieces(path, Utf8Cp(), 7), std::string(*DecodeTextBlock(text, Utf8Cp())));
  ::close(keeper);
}

}  // namespace
}  // namespace jumelor::test
