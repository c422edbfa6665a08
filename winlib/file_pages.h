// A file kept open and read in fixed pages, a few of them cached: the browser reads only the
// parts of a file it shows, so a large file costs what a screen of it costs. The file's size
// is taken once, at open; a file that holds fewer bytes afterwards is reported as lost.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_file.h"

class FilePages {
 public:
  static constexpr int page_shift = 15;  // 32 KiB a page
  static constexpr std::int64_t page_size = std::int64_t{1} << page_shift;
  static constexpr int page_count = 32;  // 1 MiB in all

  FilePages() = default;
  ~FilePages() { release(); }
  FilePages(const FilePages&) = delete;
  FilePages& operator=(const FilePages&) = delete;

  // The memory for the pages. False when it cannot be had.
  bool reserve();
  // Opens the file (a DOS path) and takes its size. False when it cannot be opened.
  bool open(const char* dos_path);
  // Closes the file and gives the pages back.
  void release();

  std::int64_t size() const { return size_; }

  // The byte at an offset below size(), or -1 when the file no longer holds it (it became
  // shorter or cannot be read); from then on lost() is true.
  int byte_at(std::int64_t offset) {
    const std::int64_t number = offset >> page_shift;
    if (number != last_number_ && !find_page(number)) return -1;
    return last_data_[offset & (page_size - 1)];
  }
  bool lost() const { return lost_; }

  // Drops every cached page, for a file that may have been changed; lost() when the file is
  // now shorter than its size at open.
  void reread();

 private:
  struct Page {
    std::int64_t number = -1;
    std::uint64_t used = 0;  // when it was last used, for choosing the page to replace
    unsigned char* data = nullptr;
  };
  bool find_page(std::int64_t number);

  platform::DosFile file_;
  std::int64_t size_ = 0;
  unsigned char* memory_ = nullptr;
  Page pages_[page_count];
  std::uint64_t clock_ = 0;
  std::int64_t last_number_ = -1;  // the page byte_at used last, found without a search
  const unsigned char* last_data_ = nullptr;
  bool lost_ = false;
};
