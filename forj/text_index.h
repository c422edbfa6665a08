// An index from texts to the records that hold them, for the tables of names and macros.
// Open addressing in one array: a lookup costs one hash and mostly one probe, and entering a
// record allocates nothing but the array's growth (a makefile of many thousands of targets
// is looked up tens of thousands of times while it is read and made). The index only views
// the texts: each must stay where it is, unchanged, as long as the index lives. Growth may
// throw std::bad_alloc; the index is then as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace forj {

template <typename Record>
class TextIndex {
 public:
  Record* find(std::string_view text) const {
    if (slots_.empty()) return nullptr;
    std::size_t hash = hash_of(text);
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      const Slot& slot = slots_[at];
      if (!slot.record) return nullptr;
      if (slot.hash == hash && slot.text == text) return slot.record;
    }
  }

  // The text must not be entered yet.
  void add(std::string_view text, Record* record) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place({hash_of(text), text, record});
    ++count_;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::string_view text;
    Record* record = nullptr;  // none: the slot is free
  };

  static std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }
  std::size_t mask() const { return slots_.size() - 1; }

  void place(const Slot& entry) {
    std::size_t at = entry.hash & mask();
    while (slots_[at].record) at = (at + 1) & mask();
    slots_[at] = entry;
  }

  // Twice the room (a power of two), so that at most half the slots are taken.
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& entry : old)
      if (entry.record) place(entry);
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace forj
