#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "os/os.h"

namespace jumelor {
namespace {

// A freed block's pages, not fresh ones, serve the blocks asked for after it, one after the other, until
// they are given back; a block asked for then comes fresh from the system (zeroed).
TEST(LargeBlocks, FreedPagesServeTheNextBlocksUntilGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer, blocks come from its heap and nothing is kept";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "under AddressSanitizer, blocks come from its heap and nothing is kept";
#endif
#endif
  os::GiveBackKeptMemory();
  const std::size_t page = os::LargePageSize();
  auto* freed = static_cast<unsigned char*>(os::AllocateLarge(4 * page));
  ASSERT_NE(freed, nullptr);
  std::memset(freed, 0xA5, 4 * page);
  os::FreeLarge(freed, 4 * page);

  auto* first = static_cast<unsigned char*>(os::AllocateLarge(page));
  auto* second = static_cast<unsigned char*>(os::AllocateLarge(2 * page));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first[0], 0xA5);
  EXPECT_EQ(first[page - 1], 0xA5);
  EXPECT_EQ(second[0], 0xA5);
  EXPECT_EQ(second[2 * page - 1], 0xA5);

  // The freed block's last page is still kept; given back, it serves nothing more.
  os::GiveBackKeptMemory();
  auto* fresh = static_cast<unsigned char*>(os::AllocateLarge(page));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh[0], 0);
  EXPECT_EQ(fresh[page - 1], 0);

  os::FreeLarge(first, page);
  os::FreeLarge(second, 2 * page);
  os::FreeLarge(fresh, page);
  os::GiveBackKeptMemory();
}

}  // namespace
}  // namespace jumelor
