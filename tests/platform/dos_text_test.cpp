/*
 * Checks how PATH and host paths are split, and how descriptors are owned. The first two tests run
 * tables of inputs and name the input on failure. The last one asks fcntl about raw descriptor
 * numbers, so it can see whether a file is still open after its owner has moved, let go or ended.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_text.h"
#include "platform/dos/file_descriptor.h"

namespace {

// An empty entry of PATH is the current directory, wherever it stands.
TEST(DosText, PathDirectoriesKeepOrderAndEmptyEntries) {
  const char* saved = std::getenv("PATH");
  // Copied before the first setenv, since changing the environment may invalidate the pointer that
  // getenv returned.
  std::string old = saved ? saved : "";
  const struct {
    const char* path;
    std::vector<std::string> dirs;
  } cases[] = {
      {"/a:/b", {"/a", "/b"}},
      {"/a::/b", {"/a", ".", "/b"}},
      {":/a", {".", "/a"}},
      {"/a:", {"/a", "."}},
      {"", {"."}},
  };
  for (const auto& c : cases) {
    ::setenv("PATH", c.path, 1);
    EXPECT_EQ(platform::path_directories(), c.dirs) << c.path;
  }
  ::unsetenv("PATH");
  // An unset PATH gives no directories at all, while the empty PATH above gives the current one.
  EXPECT_TRUE(platform::path_directories().empty());
  if (saved) ::setenv("PATH", old.c_str(), 1);
}

TEST(DosText, ParentAndBaseOfHostPaths) {
  const struct {
    const char* path;
    const char* parent;
    const char* base;
  } cases[] = {
      {"/home/ann/x.txt", "/home/ann", "x.txt"},
      {"/x.txt", "/", "x.txt"},
      {"x.txt", ".", "x.txt"},
      {"sub/x.txt", "sub", "x.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::parent_of(c.path), c.parent) << c.path;
    EXPECT_EQ(platform::base_of(c.path), c.base) << c.path;
  }
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Descriptors kept in a growing list move with it and are closed once, when their owner goes.
TEST(FileDescriptor, OneOwnerClosesOnce) {
  std::vector<int> numbers;
  {
    // No reserve here: growing to 20 entries makes the vector reallocate and move its owners.
    std::vector<platform::FileDescriptor> owners;
    for (int i = 0; i < 20; ++i) {
      owners.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      numbers.push_back(owners.back().get());
    }
    for (int fd : numbers) EXPECT_TRUE(is_open(fd));
    platform::FileDescriptor taken = std::move(owners[0]);
    EXPECT_FALSE(owners[0].is_open());
    EXPECT_EQ(taken.get(), numbers[0]);
    // After release the owner no longer closes the number, so the test does it.
    int kept = owners[1].release();
    EXPECT_TRUE(is_open(kept));
    ::close(kept);
  }
  for (int fd : numbers) EXPECT_FALSE(is_open(fd)) << fd;
}

}  // namespace
