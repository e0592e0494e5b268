// The pool of the clips map's nodes: freed blocks are handed out again, blocks of another
// size never come from it, and many blocks stay apart from one another.

#include "models/node_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace drune {
namespace {

// Freed nodes are handed out again; a block of another size never comes from the pool.
TEST(NodePool, ReusesFreedBlocksAndServesOneSize) {
  NodePool pool;
  void* a = pool.allocate(40);
  void* b = pool.allocate(40);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(pool.allocate(200), nullptr);
  EXPECT_EQ(pool.allocate(8), nullptr);
  EXPECT_TRUE(pool.serves(40));
  EXPECT_TRUE(pool.serves(33));
  EXPECT_FALSE(pool.serves(49));
  pool.deallocate(a);
  EXPECT_EQ(pool.allocate(40), a);
  // Many blocks: the slabs grow, and every block stays apart from the others.
  std::vector<char*> blocks;
  for (int i = 0; i < 5000; ++i) {
    auto* block = static_cast<char*>(pool.allocate(40));
    std::fill(block, block + 40, static_cast<char>(i));
    blocks.push_back(block);
  }
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(blocks[static_cast<std::size_t>(i)][39], static_cast<char>(i));
}

}  // namespace
}  // namespace drune
