/*
 * Builds a ring of lines whose header stands before the first and after the last node, so linking
 * needs no special case for an empty list. create() has to succeed before append(), which takes
 * its node from the free list and fetches a block when that is empty. release() frees the texts
 * first, since the nodes that point to them lie in the blocks.
 */
#include "winlib/line_list.h"

#include <cstdlib>
#include <cstring>
#include <new>

bool LineList::may_allocate() {
  if (allocation_limit_ > 0 && allocations_ >= allocation_limit_) return false;
  ++allocations_;
  return true;
}

bool LineList::take_block() {
  if (!may_allocate()) return false;
  Block* block = static_cast<Block*>(std::malloc(sizeof(Block)));
  if (!block) return false;
  block->next = blocks_list_;
  blocks_list_ = block;
  ++blocks_;
  // Chain the new nodes onto the free list in order.
  for (int i = 0; i < block_nodes; ++i) {
    block->nodes[i].next = i + 1 < block_nodes ? &block->nodes[i + 1] : free_;
    block->nodes[i].previous = nullptr;
    block->nodes[i].text = nullptr;
  }
  free_ = &block->nodes[0];
  return true;
}

bool LineList::create() {
  release();
  header_ = static_cast<LineNode*>(std::malloc(sizeof(LineNode)));
  if (!header_) return false;
  header_->next = header_->previous = header_;
  header_->text = nullptr;
  if (!take_block()) {
    release();
    return false;
  }
  return true;
}

void LineList::release() {
  if (header_) {
    for (LineNode* n = header_->next; n != header_; n = n->next) std::free(n->text);
    std::free(header_);
    header_ = nullptr;
  }
  while (blocks_list_) {
    Block* next = blocks_list_->next;
    std::free(blocks_list_);
    blocks_list_ = next;
  }
  free_ = nullptr;
  // allocation_limit_ stays as it is, so a cap set before create() survives the release() that
  // create() starts with.
  count_ = blocks_ = allocations_ = 0;
}

bool LineList::append(const char* text, size_t length) {
  if (!header_) return false;
  if (!free_ && !take_block()) return false;
  // The node leaves the free list only once the copy exists; on failure a block just taken simply
  // stays for the next call.
  if (!may_allocate()) return false;
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return false;
  std::memcpy(copy, text, length);
  copy[length] = '\0';

  LineNode* node = free_;
  free_ = node->next;
  node->text = copy;
  node->previous = header_->previous;
  node->next = header_;
  header_->previous->next = node;
  header_->previous = node;
  ++count_;
  return true;
}
