// The kvfilter program on real files: its messages and statuses, the text-mode files on
// the disk, and that the message text is never lost, whatever fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string banner = "\nKVFILTER v1.3 - Mirvano filter program (part of the KORVEL package)\n";
const std::string usage = banner +
                          "\n           kvfilter file   (where file is the filename"
                          "\n                            to be filtered)\n\n";

constexpr uid_t nobody = 65534;

// Starts kvfilter in dir; as_nobody drops root's rights, so that permissions bind;
// file_size_limit, when given, makes writes past that size fail.
Child start(const fs::path& dir, const std::vector<std::string>& args, bool as_nobody = false,
            rlim_t file_size_limit = RLIM_INFINITY) {
  RunOptions options;
  options.as_nobody = as_nobody;
  options.file_size_limit = file_size_limit;
  return start_program(dir, KVFILTER_BINARY, args, options);
}

Output finish(Child child) { return finish_program(child); }

Output run_filter(const fs::path& dir, const std::vector<std::string>& args, bool as_nobody = false) {
  return finish(start(dir, args, as_nobody));
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void spit(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file the run as nobody may write (a file of root's is read-only to nobody).
void give_to_nobody(const fs::path& path) {
  if (geteuid() == 0) { ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0); }
}

class KvfilterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // nobody must reach the files of the test.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const fs::path& p : cleanup) {
      fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ignored);
      fs::remove_all(p, ignored);
    }
  }
  TempDir scratch;
  fs::path dir = scratch.path();
  std::vector<fs::path> cleanup;
};

// A received message on the disk, CR LF lines and a Ctrl-Z after the text, and what the
// filter makes of it.
const std::string message_on_disk = "Dear Ann,\r\n~98Title~97body\f\r\nend\x1agarbage~83";
const std::string filtered_on_disk = "Dear Ann,\r\n" + std::string(21, ' ') + "Title\r\nbody\r\nend\r\n";

TEST_F(KvfilterProgram, WrongArgumentCountShowsUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"a.rec", "b.rec"}}) {
    Output run = run_filter(dir, args);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, usage);
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(KvfilterProgram, MissingFileIsNamedAndNothingIsCreated) {
  Output run = run_filter(dir, {"korvel.rec"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, banner + "\n<korvel.rec> is not a valid path/filename... \n\n");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(KvfilterProgram, FiltersTextModeFileInPlace) {
  spit(dir / "korvel.rec", message_on_disk);
  fs::permissions(dir / "korvel.rec", fs::perms::owner_read | fs::perms::owner_write);
  Output run = run_filter(dir, {"korvel.rec"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(slurp(dir / "korvel.rec"), filtered_on_disk);
  EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
  // A private message stays private.
  EXPECT_EQ(fs::status(dir / "korvel.rec").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KvfilterProgram, EmptyFileGetsOneLineBreak) {
  spit(dir / "korvel.rec", "");
  EXPECT_EQ(run_filter(dir, {"korvel.rec"}).status, 0);
  EXPECT_EQ(slurp(dir / "korvel.rec"), "\r\n");
}

TEST_F(KvfilterProgram, Utf16MessageKeepsEveryLetter) {
  // Every second byte of a UTF-16 message is a 0: each is dropped where it stands, and the
  // text of the whole message stays, its CR LF lines (CR 0 LF 0) still lines.
  std::string lines;
  for (int i = 0; lines.size() < 700; ++i)
    lines += "Line " + std::to_string(i) + " of a message from a phone\r\n";
  lines.resize(700);
  std::string utf16;
  for (char c : lines) utf16 += std::string{c, '\0'};
  ASSERT_EQ(utf16.size(), 1400u);
  spit(dir / "korvel.rec", utf16);
  EXPECT_EQ(run_filter(dir, {"korvel.rec"}).status, 0);
  EXPECT_EQ(slurp(dir / "korvel.rec"), lines + "\r\n");
}
TEST_F(KvfilterProgram, LongMessageComesOutWhole) {
  // Several of the writer's write-behind steps long: every line comes back, each form feed gone.
  std::string message, filtered;
  for (int i = 0; message.size() < 3 * 8 * 1024 * 1024 + 4321; ++i) {
    const std::string line = "Line " + std::to_string(i) + " of a long message, every line of it kept";
    message += line + "\f\r\n";
    filtered += line + "\r\n";
  }
  spit(dir / "korvel.rec", message);
  Output run = run_filter(dir, {"korvel.rec"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(slurp(dir / "korvel.rec") == filtered + "\r\n");
  EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
}

TEST_F(KvfilterProgram, TakesDosPathToAnotherDirectory) {
  fs::create_directory(dir / "mail");
  spit(dir / "mail" / "msg.rec", message_on_disk);
  Output run = run_filter(dir, {"mail\\MSG.REC"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(slurp(dir / "mail" / "msg.rec"), filtered_on_disk);
  EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
}

TEST_F(KvfilterProgram, UnwritableCurrentDirectoryLosesNothing) {
  fs::create_directory(dir / "ro");
  spit(dir / "ro" / "korvel.rec", message_on_disk);
  give_to_nobody(dir / "ro" / "korvel.rec");
  fs::permissions(dir / "ro", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Output run = run_filter(dir / "ro", {"korvel.rec"}, true);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.out.find("filter_.tmp cannot be created"), std::string::npos) << run.out;
  EXPECT_EQ(slurp(dir / "ro" / "korvel.rec"), message_on_disk);
  EXPECT_FALSE(fs::exists(dir / "ro" / "filter_.tmp"));
}

TEST_F(KvfilterProgram, InputThatCannotBeReplacedStaysAndResultIsKept) {
  // The current directory is writable, the input's directory is not.
  fs::create_directory(dir / "work");
  fs::permissions(dir / "work", fs::perms::all);
  fs::create_directory(dir / "ro");
  spit(dir / "ro" / "korvel.rec", message_on_disk);
  give_to_nobody(dir / "ro" / "korvel.rec");
  fs::permissions(dir / "ro", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Output run = run_filter(dir / "work", {"../ro/korvel.rec"}, true);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.out.find("<../ro/korvel.rec> could not be replaced"), std::string::npos) << run.out;
  EXPECT_EQ(slurp(dir / "ro" / "korvel.rec"), message_on_disk);
  EXPECT_EQ(slurp(dir / "work" / "filter_.tmp"), filtered_on_disk);
}

TEST_F(KvfilterProgram, WriteFailureLeavesInputAsItWas) {
  spit(dir / "korvel.rec", message_on_disk + std::string(200000, 'x'));
  Output run = finish(start(dir, {"korvel.rec"}, false, 16));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.out.find("filter_.tmp could not be written"), std::string::npos) << run.out;
  EXPECT_EQ(slurp(dir / "korvel.rec"), message_on_disk + std::string(200000, 'x'));
  EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
}

TEST_F(KvfilterProgram, RefusesToFilterItsOwnWorkFile) {
  spit(dir / "filter_.tmp", message_on_disk);
  Output run = run_filter(dir, {"FILTER_.TMP"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(slurp(dir / "filter_.tmp"), message_on_disk);
}

// A directory on another file system than the test's, if the host has one.
fs::path other_file_system(const fs::path& here) {
  struct stat mine;
  if (stat(here.c_str(), &mine) != 0) return {};
  for (const char* candidate : {"/dev/shm", "/run/shm", "/var/tmp", "/tmp", "/run"}) {
    struct stat other;
    if (stat(candidate, &other) == 0 && S_ISDIR(other.st_mode) && other.st_dev != mine.st_dev &&
        access(candidate, W_OK) == 0)
      return candidate;
  }
  return {};
}

TEST_F(KvfilterProgram, InputOnAnotherFileSystemGetsTheResult) {
  fs::path base = other_file_system(dir);
  if (base.empty()) GTEST_SKIP() << "no second file system to write to";
  char name[256];
  std::snprintf(name, sizeof name, "%s/kvfilter-other-XXXXXX", base.c_str());
  ASSERT_NE(mkdtemp(name), nullptr);
  fs::path other = name;
  cleanup.push_back(other);
  spit(other / "korvel.rec", message_on_disk);

  Output run = run_filter(dir, {(other / "korvel.rec").string()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(slurp(other / "korvel.rec"), filtered_on_disk);
  EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
  std::vector<fs::path> left;
  for (auto& entry : fs::directory_iterator(other)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"korvel.rec"});
}

TEST_F(KvfilterProgram, InterruptAbortsAndLeavesInputUntouched) {
  // The input is a pipe, so the filter is still reading when the interrupt comes.
  ASSERT_EQ(mkfifo((dir / "korvel.rec").c_str(), 0600), 0);
  Child child = start(dir, {"korvel.rec"});
  int writer = open((dir / "korvel.rec").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  std::string text(4096, 'x');
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  usleep(100000);
  kill(child.pid, SIGINT);
  usleep(100000);
  // Reads of a pipe wait for more text; the interrupt is acted on at the next block.
  signal(SIGPIPE, SIG_IGN);
  for (int i = 0; i < 10 && write(writer, text.data(), text.size()) > 0; ++i) {}
  close(writer);
  Output run = finish(child);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "\n                          KVFILTER v1.3 ABORT...\n\n");
  EXPECT_TRUE(fs::is_fifo(dir / "korvel.rec"));
  // The blocks filtered before the interrupt stay behind in the work file.
  ASSERT_TRUE(fs::exists(dir / "filter_.tmp"));
  EXPECT_EQ(fs::status(dir / "filter_.tmp").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_GT(fs::file_size(dir / "filter_.tmp"), 0u);
  EXPECT_EQ(slurp(dir / "filter_.tmp").find_first_not_of('x'), std::string::npos);
}

// A left-over "filter_.tmp" of any kind is replaced by a fresh work file: nothing is written
// through it, and neither a link's target nor a second name of another file is touched.
TEST_F(KvfilterProgram, LeftOverWorkFileIsReplacedNeverWrittenThrough) {
  struct Row {
    const char* what;
    void (*plant)(const fs::path& dir);
  };
  const Row rows[] = {
      {"link to a file", [](const fs::path& d) { fs::create_symlink("important.txt", d / "filter_.tmp"); }},
      {"link to nowhere", [](const fs::path& d) { fs::create_symlink("planted.txt", d / "filter_.tmp"); }},
      {"second name of a file",
       [](const fs::path& d) { fs::create_hard_link(d / "important.txt", d / "filter_.tmp"); }},
      {"file left by an interrupted run",
       [](const fs::path& d) { spit(d / "filter_.tmp", "half a result"); }},
      {"pipe", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "filter_.tmp").c_str(), 0600), 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(dir);
    fs::create_directory(dir);
    spit(dir / "important.txt", "DATA\n");
    spit(dir / "korvel.rec", message_on_disk);
    row.plant(dir);
    Output run = run_filter(dir, {"korvel.rec"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(slurp(dir / "important.txt"), "DATA\n");
    EXPECT_FALSE(fs::exists(dir / "planted.txt"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "korvel.rec")));
    EXPECT_EQ(slurp(dir / "korvel.rec"), filtered_on_disk);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "filter_.tmp")));
  }
}

// Opens the writing end of a pipe that a run reads, waiting up to five seconds for the run
// to open it; -1 when it never does.
int open_pipe_writer(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);
      return fd;
    }
    usleep(10000);
  }
  return -1;
}

// Waits up to five seconds for a run to make its work file.
bool appears(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(fs::symlink_status(path))) return true;
    usleep(10000);
  }
  return false;
}

// A run that holds the work file keeps it: a second run in the same directory is refused and
// touches neither its own input nor the first run's work. The work file is private from the
// moment it exists, whatever the input's permissions.
TEST_F(KvfilterProgram, SecondRunWhileTheFirstHoldsTheWorkFileIsRefused) {
  // The first run reads a pipe, so it holds the work file until the pipe is closed.
  ASSERT_EQ(mkfifo((dir / "a.rec").c_str(), 0644), 0);
  Child first = start(dir, {"a.rec"});
  int writer = open_pipe_writer(dir / "a.rec");
  ASSERT_GE(writer, 0);
  const std::string first_text = "first ~97text\r\n";
  ASSERT_EQ(write(writer, first_text.data(), first_text.size()), static_cast<ssize_t>(first_text.size()));
  ASSERT_TRUE(appears(dir / "filter_.tmp"));
  EXPECT_EQ(fs::status(dir / "filter_.tmp").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  spit(dir / "b.rec", message_on_disk);
  Output second = run_filter(dir, {"b.rec"});
  EXPECT_EQ(second.status, 255);
  EXPECT_EQ(second.out, banner +
                            "\nfilter_.tmp is in use by another kvfilter run in this directory; <b.rec> is "
                            "left as it was... \n\n");
  EXPECT_EQ(slurp(dir / "b.rec"), message_on_disk);

  close(writer);
  Output done = finish(first);
  EXPECT_EQ(done.status, 0) << done.out;
  EXPECT_EQ(slurp(dir / "a.rec"), "first \r\ntext\r\n\r\n");
  EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
}

// Runs started together in one directory: each one either filters its own file completely
// or is refused and leaves it as it was; no text ever lands in another run's file.
TEST_F(KvfilterProgram, RunsStartedTogetherNeverMixTheirTexts) {
  constexpr int runs = 8;
  auto text_of = [](int k) {
    return std::string(1, static_cast<char>('a' + k)) + "~97" +
           std::string(300000, static_cast<char>('a' + k)) + "\r\n";
  };
  auto filtered_of = [](int k) {
    return std::string(1, static_cast<char>('a' + k)) + "\r\n" +
           std::string(300000, static_cast<char>('a' + k)) + "\r\n\r\n";
  };
  std::vector<Child> children;
  for (int k = 0; k < runs; ++k) spit(dir / ("m" + std::to_string(k) + ".rec"), text_of(k));
  for (int k = 0; k < runs; ++k) children.push_back(start(dir, {"m" + std::to_string(k) + ".rec"}));
  int filtered = 0;
  for (int k = 0; k < runs; ++k) {
    Output run = finish(children[static_cast<std::size_t>(k)]);
    const std::string now = slurp(dir / ("m" + std::to_string(k) + ".rec"));
    if (run.status == 0) {
      EXPECT_EQ(now, filtered_of(k)) << k;
      ++filtered;
    } else {
      EXPECT_EQ(run.status, 255) << k;
      EXPECT_NE(run.out.find("filter_.tmp is in use by another kvfilter run"), std::string::npos) << run.out;
      EXPECT_EQ(now, text_of(k)) << k;
    }
  }
  EXPECT_GE(filtered, 1);
  EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
}

TEST_F(KvfilterProgram, ResultTakesTheInputsPermissions) {
  using fs::perms;
  for (perms mode :
       {perms::owner_read | perms::owner_write, perms::owner_read | perms::owner_write | perms::group_read,
        perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
            perms::others_read}) {
    spit(dir / "korvel.rec", message_on_disk);
    fs::permissions(dir / "korvel.rec", mode);
    Output run = run_filter(dir, {"korvel.rec"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(slurp(dir / "korvel.rec"), filtered_on_disk);
    EXPECT_EQ(fs::status(dir / "korvel.rec").permissions(), mode);
  }
}

// A link is filtered where it leads; the link itself stays as it was.
TEST_F(KvfilterProgram, LinkedInputIsFilteredWhereItLeads) {
  struct Row {
    const char* what;
    std::string link;    // the argument, relative to the run's directory
    std::string target;  // what the link holds
    std::string file;    // the file that gets the result, relative to dir
  };
  const Row rows[] = {
      {"link beside its file", "korvel.rec", "mail/real.rec", "mail/real.rec"},
      {"link in another directory, leading up", "mail/link.rec", "../other/real.rec", "other/real.rec"},
      {"link to a link", "chain.rec", "mail/link.rec", "other/real.rec"},
      {"link by full path", "full.rec", (dir / "other" / "full.rec").string(), "other/full.rec"},
  };
  fs::create_directory(dir / "mail");
  fs::create_directory(dir / "other");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    spit(dir / row.file, message_on_disk);
    fs::permissions(dir / row.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(row.target, dir / row.link);
    Output run = run_filter(dir, {row.link});
    EXPECT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(fs::is_symlink(dir / row.link));
    EXPECT_EQ(fs::read_symlink(dir / row.link), row.target);
    EXPECT_EQ(slurp(dir / row.file), filtered_on_disk);
    EXPECT_EQ(fs::status(dir / row.file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
  }
}

// A file that may not be written is not replaced, as DEL does not delete it: no bits to
// write it, or (for a user other than root) a file of someone else's.
TEST_F(KvfilterProgram, ReadOnlyInputIsRefused) {
  struct Row {
    const char* what;
    fs::perms mode;
    bool as_nobody;
  };
  using fs::perms;
  const Row rows[] = {
      {"no write bit", perms::owner_read | perms::group_read | perms::others_read, false},
      {"another user's file", perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
       true},
  };
  fs::permissions(dir, fs::perms::all);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    spit(dir / "korvel.rec", message_on_disk);
    fs::permissions(dir / "korvel.rec", row.mode);
    Output run = run_filter(dir, {"korvel.rec"}, row.as_nobody);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, banner + "\n<korvel.rec> is read-only and is left as it was... \n\n");
    EXPECT_EQ(slurp(dir / "korvel.rec"), message_on_disk);
    EXPECT_EQ(fs::status(dir / "korvel.rec").permissions(), row.mode);
    EXPECT_FALSE(fs::exists(dir / "filter_.tmp"));
    fs::permissions(dir / "korvel.rec", perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace
