/*
 * Keeps pages of an open file in one block of memory and replaces the page that has gone unused
 * longest. reserve() has to come before open(), because it starts with release(), which closes the
 * file. byte_at() calls find_page() only when the offset leaves the page used last; a failed read
 * sets lost_, and later searches then fail at once.
 */
#include "winlib/file_pages.h"

#include <cstdlib>

bool FilePages::reserve() {
  release();
  memory_ = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(page_size) * page_count));
  if (!memory_) return false;
  for (int i = 0; i < page_count; ++i) pages_[i] = Page{-1, 0, memory_ + page_size * i};
  return true;
}

bool FilePages::open(const char* dos_path) {
  // Binary: the lines are cut out of the raw bytes by their reader, and seeks are exact.
  if (!file_.open(dos_path, platform::FileMode::read, platform::FileKind::binary)) return false;
  size_ = file_.seek(0, platform::SeekFrom::end) ? file_.tell() : 0;
  lost_ = false;
  return true;
}

void FilePages::release() {
  file_.close();
  std::free(memory_);
  memory_ = nullptr;
  for (Page& page : pages_) page = Page{};
  size_ = 0;
  clock_ = 0;
  last_number_ = -1;
  last_data_ = nullptr;
  lost_ = false;
}

bool FilePages::find_page(std::int64_t number) {
  if (lost_ || !memory_) return false;
  Page* chosen = &pages_[0];
  for (Page& page : pages_) {
    if (page.number == number) {
      chosen = &page;
      break;
    }
    if (page.used < chosen->used) chosen = &page;
  }
  if (chosen->number != number) {
    const std::int64_t start = number * page_size;
    // The last page may be short: with a size of 40000, page 1 starts at 32768 and wants 7232
    // bytes.
    const std::int64_t wanted = size_ - start < page_size ? size_ - start : page_size;
    // Cleared before the read, so that a failed or short read can't leave the buffer listed under
    // its old number.
    chosen->number = -1;
    if (wanted <= 0 || !file_.seek(start) ||
        static_cast<std::int64_t>(file_.read(chosen->data, static_cast<size_t>(wanted))) != wanted) {
      lost_ = true;
      return false;
    }
    chosen->number = number;
  }
  chosen->used = ++clock_;
  last_number_ = number;
  last_data_ = chosen->data;
  return true;
}

void FilePages::reread() {
  for (Page& page : pages_) page.number = -1;
  // Without this byte_at() would go on serving the old bytes of its last page.
  last_number_ = -1;
  last_data_ = nullptr;
  if (file_.is_open() && file_.seek(0, platform::SeekFrom::end) && file_.tell() < size_) lost_ = true;
}
