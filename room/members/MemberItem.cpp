#include "room/members/MemberItem.h"

#include <new>

#include "platform/base/block_pool.h"

namespace {

// A room of a few hundred keeps its items on the heap; a big room takes chunks of ~650 KB.
constexpr size_t kHeapItems = 1024;
constexpr size_t kItemsPerChunk = 2048;

platform::BlockPool& ItemPool() {
  // Never destroyed: items may outlive every other static object.
  static auto* pool = new platform::BlockPool(sizeof(MemberItem), kHeapItems, kItemsPerChunk);
  return *pool;
}

}  // namespace

void* MemberItem::operator new(size_t bytes) {
  if (bytes != sizeof(MemberItem)) return ::operator new(bytes);
  return ItemPool().Allocate();
}

void MemberItem::operator delete(void* item, size_t bytes) {
  if (bytes != sizeof(MemberItem)) return ::operator delete(item);
  ItemPool().Free(item);
}
