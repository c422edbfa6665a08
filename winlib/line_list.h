// The browser's list of lines: a circular doubly linked list with a header node that holds no
// text. Nodes come from blocks of 256 allocated at once; free nodes are chained through their
// next links, and a new block is taken only when none is free. Each text is its own allocation.
#pragma once
#include <cstddef>

struct LineNode {
  LineNode* next;
  LineNode* previous;
  char* text;  // terminated; null only in the header
};

class LineList {
 public:
  static constexpr int block_nodes = 256;

  LineList() = default;
  ~LineList() { release(); }
  LineList(const LineList&) = delete;
  LineList& operator=(const LineList&) = delete;

  // The header node and a first block. False when the memory cannot be had.
  bool create();
  // Every text, node block and the header go back to the heap.
  void release();

  // A copy of length characters of text as a new last line. False, with the list unchanged,
  // when a node or the copy cannot be had.
  bool append(const char* text, size_t length);

  LineNode* first() const { return header_ ? header_->next : nullptr; }
  LineNode* last() const { return header_ ? header_->previous : nullptr; }
  bool is_first(const LineNode* node) const { return node == first(); }
  bool is_last(const LineNode* node) const { return node == last(); }
  bool empty() const { return !header_ || header_->next == header_; }
  long count() const { return count_; }
  long blocks() const { return blocks_; }

  // Tests cap the heap available to the list here, to show how loading ends when it runs out;
  // 0 means no cap. Counts node blocks and text copies.
  void set_allocation_limit(long allocations) { allocation_limit_ = allocations; }

 private:
  bool take_block();
  bool may_allocate();

  struct Block {
    Block* next;
    LineNode nodes[block_nodes];
  };

  LineNode* header_ = nullptr;
  LineNode* free_ = nullptr;
  Block* blocks_list_ = nullptr;
  long count_ = 0;
  long blocks_ = 0;
  long allocations_ = 0;
  long allocation_limit_ = 0;
};
