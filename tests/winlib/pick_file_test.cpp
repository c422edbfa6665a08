// The directory picker and the system information window on a tree made for each test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console/display.h"
#include "platform/dos/disk_space.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/temp_dir.h"
#include "winlib/figure_text.h"
#include "winlib/pick_file.h"

namespace {

using namespace screen_test;
namespace keys = platform::keys;
namespace fs = std::filesystem;

// The client's window: rows 5 to 19, columns 20 to 60, list rows 7 to 18.
constexpr int top = 5, left = 20, rows = 12;
constexpr int first_list_row = 7;
constexpr int name_column = 21, size_column = 34, date_column = 44, time_column = 53;

std::time_t local_time(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void make_file(const fs::path& path, const std::string& text, std::time_t when = 0) {
  std::ofstream(path, std::ios::binary) << text;
  if (when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

std::string name_at(int list_row) { return text_at(first_list_row + list_row, name_column, 12); }

// The list row whose name is highlighted, or -1.
int highlighted_row() {
  int found = -1;
  for (int row = 0; row < rows; ++row)
    if (attr_run(first_list_row + row, name_column, 12, 0x71)) {
      if (found >= 0) return -2;  // two highlights
      found = row;
    }
  return found;
}

class PickFile : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    scratch_.enter();
    start_ = platform::current_directory();
  }
  void TearDown() override {
    for (int i = 0; i < 10; ++i) pop_status_row();
    clear_screen(0x07);
    WidgetTest::TearDown();
  }

  // The tree of most cases: four files, two sub-directories and a hidden file.
  void make_tree() {
    const fs::path& root = scratch_.path();
    make_file(root / "123.dat", std::string(12345, 'n'), local_time(2001, 11, 30, 9, 30));
    make_file(root / "alpha.txt", "a", local_time(1991, 3, 7, 12, 5));
    make_file(root / "README.TXT", "hello\r\n");
    make_file(root / "Zeta.Txt", "zz", local_time(2026, 12, 22, 0, 30));
    make_file(root / ".hidden", "h");
    fs::create_directory(root / "sub");
    make_file(root / "sub" / "inner.txt", "i");
    fs::create_directory(root / "Docs");
  }

  // n files named f000, f001, ... in a sub-directory that becomes current.
  void make_many(const char* directory, int count, const char* prefix = "f") {
    const fs::path where = scratch_.path() / directory;
    fs::create_directory(where);
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%03d", prefix, i);
      make_file(where / name, "");
    }
    fs::current_path(where);
    start_ = platform::current_directory();
  }

  // Runs the picker until its keys run out: the screen is what the user saw at that wait.
  void pick_until_wait(const std::vector<uint16_t>& words) {
    platform::script_keys(words);
    try {
      pick_file(top, left, rows, directory_, name_);
      ADD_FAILURE() << "the picker returned before its keys ran out";
    } catch (const platform::KeyScriptRanDry&) {}
  }

  int pick(const std::vector<uint16_t>& words) {
    platform::script_keys(words);
    return pick_file(top, left, rows, directory_, name_);
  }

  TempDir scratch_;
  std::string start_;
  char directory_[41] = {};
  char name_[13] = {};
};

TEST_F(PickFile, DrawsTheFrameWithItsJoints) {
  make_tree();
  pick_until_wait({});
  EXPECT_EQ(char_at(5, 20), 0xDA);
  EXPECT_EQ(char_at(5, 60), 0xBF);
  EXPECT_EQ(char_at(19, 20), 0xC0);
  EXPECT_EQ(char_at(19, 60), 0xD9);
  const std::string& title = start_;
  ASSERT_LE(title.size(), 38u);
  const int title_column = 20 + std::max(1, (41 - int(title.size())) / 2 + 1);
  const int title_end = title_column + int(title.size());
  for (int column : {33, 43, 52}) {
    if (column < title_column || column >= title_end) { EXPECT_EQ(char_at(5, column), 0xC2) << column; }
    EXPECT_EQ(char_at(19, column), 0xC1) << column;
    EXPECT_EQ(char_at(6, column), 0xB3) << column;
    for (int row = 7; row <= 18; ++row) {
      EXPECT_EQ(char_at(row, column), 0xB3);
      EXPECT_EQ(attr_at(row, column), 0x1F);
    }
  }
  EXPECT_EQ(text_at(6, 21, 39), " FILE NAME  \xB3  SIZE   \xB3  DATE  \xB3 TIME  ");
  EXPECT_TRUE(attr_run(6, 21, 39, 0x1E));
  // The title: the directory, centred on the top border.
  EXPECT_EQ(text_at(5, title_column, int(title.size())), title);
  EXPECT_TRUE(attr_run(5, title_column, int(title.size()), 0x1E));
  EXPECT_EQ(attr_at(5, title_column - 1), 0x1F);
  // The status row.
  EXPECT_EQ(text_at(24, 0, 80),
            "DIRECTORIES:  F1=HELP  F2=SYSTEM INFO  ESC=EXIT                                 ");
  for (auto [c, width] : {std::pair{0, 12}, {14, 2}, {23, 2}, {39, 3}})
    EXPECT_TRUE(attr_run(24, c, width, 0x1E)) << c;
  EXPECT_TRUE(attr_run(24, 16, 7, 0x1B));
  EXPECT_EQ(platform::cursor_row(), 25);
}

TEST_F(PickFile, ListsSortedEntriesWithTheirFigures) {
  make_tree();
  pick_until_wait({});
  struct Row {
    std::string name, size, date, time;
  };
  // "." and the hidden file are left out; directories in upper case, files in lower case,
  // sorted byte-wise.
  const std::vector<Row> expected = {
      {"..          ", "\x10UP--DIR\x11", "", ""},
      {"123      dat", "    12345", "11-30-01", " 9:30am"},
      {"DOCS        ", "\x10SUB-DIR\x11", "", ""},
      {"SUB         ", "\x10SUB-DIR\x11", "", ""},
      {"alpha    txt", "        1", " 3-07-91", "12:05pm"},
      {"readme   txt", "        7", "", ""},
      {"zeta     txt", "        2", "12-22-26", "12:30am"},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const int row = first_list_row + int(i);
    EXPECT_EQ(text_at(row, name_column, 12), expected[i].name);
    EXPECT_EQ(text_at(row, size_column, 9), expected[i].size);
    if (!expected[i].date.empty()) { EXPECT_EQ(text_at(row, date_column, 8), expected[i].date); }
    if (!expected[i].time.empty()) { EXPECT_EQ(text_at(row, time_column, 7), expected[i].time); }
  }
  EXPECT_EQ(text_at(first_list_row + 7, name_column, 39),
            std::string(12, ' ') + "\xB3" + std::string(9, ' ') + "\xB3" + std::string(8, ' ') + "\xB3" +
                std::string(7, ' '));
  // Only the name of the first row is highlighted.
  EXPECT_EQ(highlighted_row(), 0);
  EXPECT_TRUE(attr_run(first_list_row, size_column, 9, 0x1F));
}

TEST_F(PickFile, FileOfFourGigabytesShowsItsSizeInKilobytes) {
  const fs::path big = scratch_.path() / "huge.img";
  make_file(big, "");
  fs::resize_file(big, 5368709120ull);  // sparse: takes no room on the disk
  pick_until_wait({});
  EXPECT_EQ(name_at(1), "huge     img");
  EXPECT_EQ(text_at(first_list_row + 1, size_column, 9), " 5242880K");
}

TEST_F(PickFile, MovesThroughThirtyEntries) {
  make_many("many", 29);  // with ".." 30 entries: entry k is f(k-1)
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    std::string first;  // name on the first list row
    int highlight;      // list row of the highlight
    std::string highlighted;
  };
  auto entry = [](int k) {
    if (k == 0) return std::string("..          ");
    char text[32];
    std::snprintf(text, sizeof text, "f%03d        ", k - 1);
    return std::string(text);
  };
  const std::vector<Case> cases = {
      {"PgDn shows entries 12 to 23", {keys::page_down}, entry(12), 0, entry(12)},
      {"PgDn again shows 24 to 29", {keys::page_down, keys::page_down}, entry(24), 0, entry(24)},
      {"a third PgDn does nothing",
       {keys::page_down, keys::page_down, keys::page_down},
       entry(24),
       0,
       entry(24)},
      {"PgUp from the last page", {keys::page_down, keys::page_down, keys::page_up}, entry(12), 0, entry(12)},
      {"End shows 18 to 29", {keys::end}, entry(18), 11, entry(29)},
      {"Home after End", {keys::end, keys::home}, entry(0), 0, entry(0)},
      {"Down moves the highlight", {keys::down, keys::down}, entry(0), 2, entry(2)},
      {"Down on the last row scrolls", std::vector<uint16_t>(12, keys::down), entry(1), 11, entry(12)},
      {"Up on the first row scrolls back", {keys::page_down, keys::up}, entry(11), 0, entry(11)},
      {"Up and PgUp at the top stay", {keys::up, keys::page_up}, entry(0), 0, entry(0)},
      {"Down on the last entry stays", {keys::end, keys::down}, entry(18), 11, entry(29)},
      {"other keys do nothing", {keys::tab, keys::left, keys::f5, 'x'}, entry(0), 0, entry(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fs::current_path(scratch_.path() / "many");
    pick_until_wait(c.words);
    EXPECT_EQ(name_at(0), c.first);
    EXPECT_EQ(highlighted_row(), c.highlight);
    if (c.highlight >= 0) { EXPECT_EQ(name_at(c.highlight), c.highlighted); }
    EXPECT_EQ(beeps(), 0);
    TearDown();
  }
  // The last page leaves the rows after entry 29 blank.
  SetUp();
  fs::current_path(scratch_.path() / "many");
  pick_until_wait({keys::page_down, keys::page_down});
  EXPECT_EQ(name_at(5), entry(29));
  EXPECT_EQ(name_at(6), std::string(12, ' '));
  EXPECT_EQ(text_at(first_list_row + 6, size_column, 9), std::string(9, ' '));
}

TEST_F(PickFile, ListsAtMost500Entries) {
  make_many("big", 599, "n");  // 600 entries with ".."
  pick_until_wait({keys::end, keys::f2});
  EXPECT_EQ(name_at(11), "n498        ");
  EXPECT_EQ(text_at(top + 3, left + 2, 28), "Number of files  :       499");
}

TEST_F(PickFile, EnterPicksAFileAndTheNameOpensIt) {
  make_tree();
  // Down to readme.txt, whose host name is README.TXT.
  EXPECT_EQ(
      pick(std::vector<uint16_t>{keys::down, keys::down, keys::down, keys::down, keys::down, keys::enter}),
      -1);
  EXPECT_STREQ(name_, "readme.txt");
  EXPECT_EQ(std::string(directory_), start_);
  EXPECT_EQ(platform::current_directory(), start_);
  platform::DosFile file;
  ASSERT_TRUE(
      file.open(std::string(directory_) + "\\" + name_, platform::FileMode::read, platform::FileKind::text));
  char line[16];
  ASSERT_NE(file.get_line(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "hello\n");
}

// A file whose name differs from a directory's only in case is listed, shown and picked as
// the file, under a name that opens it.
TEST_F(PickFile, FileNamedLikeADirectoryIsPickedAsTheFile) {
  fs::create_directory(scratch_.path() / "NOTES");
  make_file(scratch_.path() / "Notes", "the file\r\n");
  pick_until_wait({});
  EXPECT_EQ(text_at(first_list_row + 1, name_column, 12), "NOTES       ");
  EXPECT_EQ(text_at(first_list_row + 1, size_column, 9), "\x10SUB-DIR\x11");
  EXPECT_EQ(text_at(first_list_row + 2, name_column, 12), "notes~1     ");
  EXPECT_EQ(text_at(first_list_row + 2, size_column, 9), "       10");
  clear_screen(0x07);
  EXPECT_EQ(pick(std::vector<uint16_t>{keys::down, keys::down, keys::enter}), -1);
  EXPECT_STREQ(name_, "notes~1");
  EXPECT_EQ(platform::current_directory(), start_);
  platform::DosFile file;
  ASSERT_TRUE(
      file.open(std::string(directory_) + "\\" + name_, platform::FileMode::read, platform::FileKind::text));
  char line[16];
  ASSERT_NE(file.get_line(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "the file\n");
}

TEST_F(PickFile, WalksIntoAndOutOfDirectories) {
  make_tree();
  // SUB is entry 3; in it ".." is entry 0.
  pick_until_wait({keys::down, keys::down, keys::down, keys::enter});
  fs::current_path(scratch_.path() / "sub");
  const std::string inside = platform::current_directory();
  fs::current_path(scratch_.path());
  EXPECT_NE(text_at(5, 21, 39).find(inside), std::string::npos);
  EXPECT_EQ(name_at(0), "..          ");
  EXPECT_EQ(name_at(1), "inner    txt");
  EXPECT_EQ(highlighted_row(), 0);
  TearDown();

  // Into SUB, back up with "..", then Esc: -2, the starting directory current again.
  SetUp();
  EXPECT_EQ(pick({keys::down, keys::down, keys::down, keys::enter, keys::enter, keys::esc}), -2);
  EXPECT_EQ(platform::current_directory(), start_);

  // A file picked inside SUB comes with SUB's directory.
  EXPECT_EQ(pick({keys::down, keys::down, keys::down, keys::enter, keys::down, keys::enter}), -1);
  EXPECT_STREQ(name_, "inner.txt");
  EXPECT_EQ(std::string(directory_), inside);
  EXPECT_EQ(platform::current_directory(), start_);

  // Esc inside SUB.
  EXPECT_EQ(pick({keys::down, keys::down, keys::down, keys::enter, keys::esc}), -2);
  EXPECT_EQ(platform::current_directory(), start_);
}

TEST_F(PickFile, ComesBackToTheStartingDirectoryWhenItsAliasChanges) {
  // Started in longname_b, known as LONGNA~2 beside longname_a. While the picker runs,
  // longname_a becomes longname_c: the names LONGNA~1 and LONGNA~2 now mean other directories.
  const fs::path root = scratch_.path();
  fs::create_directory(root / "longname_a");
  fs::create_directory(root / "longname_b");
  fs::current_path(root / "longname_b");
  bool renamed = false;
  platform::on_key_wait([&] {
    if (!renamed) fs::rename(root / "longname_a", root / "longname_c");
    renamed = true;
  });
  EXPECT_EQ(pick({keys::enter, keys::esc}), -2);  // up to the parent, then Esc
  platform::on_key_wait(nullptr);
  EXPECT_EQ(fs::current_path(), root / "longname_b");
}

TEST_F(PickFile, WindowThatCouldNotBeSavedLeavesTheCallersRegionsAlone) {
  make_tree();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(save_region(0, 0, 24, 79), 0);
  // Help and system information cannot open either: the pool's message is all they show.
  EXPECT_EQ(pick({keys::f1, keys::f2, keys::down, keys::esc}), -2);
  EXPECT_EQ(text_at(22, 3, 35), "Space not available for this window");
  EXPECT_STREQ(name_, "123.dat");
  EXPECT_EQ(saved_region_count(), 3);
  EXPECT_EQ(platform::current_directory(), start_);
}

TEST_F(PickFile, EnterOnAnEmptyListingDoesNothing) {
  // A drive whose root is an empty directory lists nothing, not even "..".
  const fs::path empty = scratch_.path() / "empty";
  fs::create_directory(empty);
  setenv(platform::drive_variable('Q').c_str(), empty.c_str(), 1);
  ASSERT_TRUE(platform::change_directory("Q:\\"));
  start_ = platform::current_directory();
  EXPECT_EQ(pick({keys::enter, keys::down, keys::end, keys::enter, keys::esc}), -2);
  EXPECT_STREQ(name_, "");
  EXPECT_EQ(platform::current_directory(), start_);
  unsetenv(platform::drive_variable('Q').c_str());
}

TEST_F(PickFile, DirectoryTooLongForTheCallersBufferIsNotPicked) {
  // Over 40 characters: the file cannot be handed back whole, so the pick is refused with a
  // message, and the title shows the directory's last part within the border.
  const fs::path deep = scratch_.path() / "aaaaaaaa" / "bbbbbbbb" / "cccccccc" / "dddddddd";
  fs::create_directories(deep);
  make_file(deep / "x.txt", "x");
  fs::current_path(deep);
  const std::string shown = platform::current_directory();
  ASSERT_GT(shown.size(), 40u);
  pick_until_wait({keys::down, keys::enter});
  EXPECT_EQ(text_at(24, 3, 43), "error: directory name too long to pick from");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(text_at(5, 22, 38), ".." + shown.substr(shown.size() - 36));
  EXPECT_EQ(char_at(5, 60), 0xBF);
  TearDown();
  SetUp();
  fs::current_path(deep);
  EXPECT_EQ(pick({keys::down, keys::enter, keys::esc}), -2);
  EXPECT_EQ(fs::current_path(), deep);
}

TEST_F(PickFile, EscapeRestoresTheScreenAndRow24) {
  make_tree();
  fill_pattern();
  const Page before = visible_page();
  EXPECT_EQ(pick({keys::end, keys::f1, 'k', keys::f2, 'k', keys::home, keys::esc}), -2);
  EXPECT_TRUE(visible_page() == before);
  EXPECT_EQ(saved_region_count(), 0);
}

TEST_F(PickFile, HelpWindow) {
  make_tree();
  pick_until_wait({keys::f1});
  EXPECT_EQ(char_at(3, 15), 0xC9);
  EXPECT_EQ(char_at(15, 60), 0xBC);
  EXPECT_EQ(text_at(4, 16, 44), "------------------ HELP --------------------");
  EXPECT_EQ(text_at(8, 16, 44), "F2 to get system information (memory, etc.).");
  EXPECT_EQ(text_at(15, 16, 44), "------- Press any key to EXIT HELP ---------");
  EXPECT_TRUE(attr_run(10, 15, 46, 0x71));
}

TEST_F(PickFile, SystemInformationShowsTrueFigures) {
  make_tree();
  pick_until_wait({keys::f2});
  platform::DiskSpace disk;
  ASSERT_TRUE(platform::get_disk_space(disk));
  auto figure = [](uint64_t bytes) {
    const ScaledFigure f = scale_figure(bytes, 9);
    char text[32];
    std::snprintf(text, sizeof text, "%9llu %5s", static_cast<unsigned long long>(f.value),
                  *f.unit ? (std::string(f.unit) + "B").c_str() : "bytes");
    return std::string(text);
  };
  EXPECT_EQ(char_at(6, 20), 0xDA);
  EXPECT_EQ(char_at(15, 56), 0xD9);
  EXPECT_EQ(text_at(7, 30, 18), "SYSTEM INFORMATION");
  EXPECT_EQ(text_at(8, 22, 28), "Number of files  :         4");
  EXPECT_EQ(text_at(9, 22, 28), "Sub Directories  :         2");
  EXPECT_EQ(text_at(10, 22, 34), "Directory uses   : " + figure(12345 + 1 + 7 + 2));
  EXPECT_EQ(text_at(13, 22, 34), "Total disk space : " + figure(disk.total_bytes));
  EXPECT_EQ(text_at(11, 22, 19), "Total memory     : ");
  EXPECT_EQ(text_at(12, 22, 19), "Available memory : ");
  // Space in use changes while the test runs; the unit and the digits' place do not.
  EXPECT_EQ(text_at(14, 22, 19), "Available space  : ");
  EXPECT_TRUE(attr_run(10, 20, 37, 0x71));
}

TEST(ScaleFigure, KeepsFiguresInTheirDigits) {
  struct Case {
    uint64_t bytes;
    int digits;
    uint64_t value;
    const char* unit;
  };
  const std::vector<Case> cases = {
      {0, 9, 0, ""},
      {83886080, 9, 83886080, ""},  // an 80 MB drive in full
      {999999999, 9, 999999999, ""},
      {1000000000, 9, 976562, "K"},
      {270553174016ull, 9, 264212084, "K"},  // hundreds of gigabytes
      {1000000000000000ull, 9, 953674316, "M"},
      {~0ull, 9, 16777215, "T"},
      {999999999, 8, 976562, "K"},
  };
  for (const Case& c : cases) {
    const ScaledFigure f = scale_figure(c.bytes, c.digits);
    EXPECT_EQ(f.value, c.value) << c.bytes;
    EXPECT_STREQ(f.unit, c.unit) << c.bytes;
  }
}

}  // namespace
