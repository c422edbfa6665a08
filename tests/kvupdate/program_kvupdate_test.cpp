// The real kvupdate: it mounts a share of the test's own as F:, runs the real forj from the
// share's etc directory on its update makefile, and unmounts the drive.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string rule(79, '-');
const std::string banner =
    "\n\n                         KVUPDATE IS BEING EXECUTED...\n"
    "\nKVUPDATE v1.2 - Maintaining the most up-to-date copies of the KORVEL package.\n" +
    rule;
const std::string failed_end = rule + "\nKVUPDATE encountered an error, the update was not completed.\n\n";
const std::string done_end = rule +
                             "\nKVUPDATE is done, the most current version of 'KORVEL.EXE' will be "
                             "executed\nthe next time that KORVEL is started.\n\n";
const std::string last_unmount = "\nUnmounting drive F:\n\nF: was deleted successfully.\n";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Share {
  TempDir root;
  std::string work;

  Share() {
    std::filesystem::path etc = root.path() / "unc" / "fileserv" / "pkg" / "etc";
    std::filesystem::create_directories(etc);
    std::filesystem::copy_file(FORJ_PROGRAM, etc / "forj");
    root.write("unc/fileserv/pkg/etc/news.txt", "the newest news\n");
    root.write("unc/fileserv/pkg/etc/kvupdate.mak",
               "all: news.txt\n"
               "news.txt: F:\\etc\\news.txt\n"
               "\tcopy F:\\etc\\news.txt news.txt\n");
    work = (root.path() / "work").string();
    std::filesystem::create_directories(work);
  }
  Output run(rlim_t file_size_limit = RLIM_INFINITY) {
    RunOptions options;
    options.file_size_limit = file_size_limit;
    options.env = {{"KVHOST_UNC_ROOT", (root.path() / "unc").string()}, {"KVHOST_DRIVE_F", ""}};
    return run_program(work, KVUPDATE_PROGRAM, {}, options);
  }
  void config(const std::string& text) { root.write("work/kvupdate.cfg", text); }
};

// Each part must follow the one before it in the text.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const auto& part : parts) {
    std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << part << "\nin:\n" << text;
    at = found + part.size();
  }
}

TEST(KvupdateProgram, MountsRunsTheUpdateAndUnmounts) {
  Share share;
  share.config("\nfileserv  the server\n\nF:\n\\pkg\nanything else\n");
  Output o = share.run();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(share.root.read("work/news.txt"), "the newest news\n");
  expect_in_order(o.out, {banner, "\n\nUnmounting drive F:\n\n", "\nMounting drive F:\n",
                          "The command completed successfully.\n",
                          "\nVerifying that the KORVEL files are the most current copies...\n",
                          "copy F:\\etc\\news.txt news.txt\n", last_unmount});
  EXPECT_TRUE(ends_with(o.out, last_unmount + done_end)) << o.out;
  // The first unmount finds nothing mounted yet.
  EXPECT_NE(o.err.find("The network connection could not be found."), std::string::npos) << o.err;

  // A second run finds the copy up to date.
  Output again = share.run();
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("Verifying"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("copy "), std::string::npos) << again.out;
  EXPECT_TRUE(ends_with(again.out, last_unmount + done_end)) << again.out;
}

// Under a limit on the size of files the update's copy from the share fails as on a full
// disk: forj says so, neither a cut copy nor a work file is left, and the drive is unmounted.
TEST(KvupdateProgram, FileSizeLimitIsAWriteError) {
  Share share;
  share.root.write("unc/fileserv/pkg/etc/news.txt", std::string(20000, 'n'));
  share.config("fileserv\nF:\n\\pkg\n");
  Output o = share.run(4096);
  expect_in_order(o.out, {"copy F:\\etc\\news.txt news.txt\n", "make: error code 1\n"});
  EXPECT_TRUE(ends_with(o.out, last_unmount + failed_end)) << o.out;
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(share.root.names("work"), std::vector<std::string>{"kvupdate.cfg"});
}

// When the make utility fails the copy may not be current: the run says so in place of the
// closing message, still unmounts the drive, and ends with a failing status.
TEST(KvupdateProgram, AFailedUpdateIsReportedAsAnError) {
  struct {
    const char* what;
    std::string config;
    std::string makefile;  // empty: none on the share
    std::string unmount;   // what the last unmount prints, ahead of the closing lines
  } cases[] = {
      {"a copy refused", "fileserv\nF:\n\\pkg\n",
       "all:\n\tcopy F:\\etc\\gone.txt news.txt\n", last_unmount},
      {"no makefile on the share", "fileserv\nF:\n\\pkg\n", "", last_unmount},
      {"the share not mounted", "elsewhere\nF:\n\\pkg\n", "all:\n", "\nUnmounting drive F:\n\n"},
  };
  for (const auto& c : cases) {
    Share share;
    share.config(c.config);
    if (c.makefile.empty())
      std::filesystem::remove(share.root.path() / "unc/fileserv/pkg/etc/kvupdate.mak");
    else
      share.root.write("unc/fileserv/pkg/etc/kvupdate.mak", c.makefile);
    Output o = share.run();
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_TRUE(ends_with(o.out, c.unmount + failed_end)) << c.what << "\n" << o.out << o.err;
    EXPECT_EQ(o.out.find("KVUPDATE is done"), std::string::npos) << c.what;
    EXPECT_FALSE(share.root.exists("work/news.txt")) << c.what;
  }
}

TEST(KvupdateProgram, SettingsErrorsRunNothing) {
  struct {
    const char* what;
    std::string config;  // empty: no file
    std::string message;
  } cases[] = {
      {"no file", "",
       "\n\n  The 'KVUPDATE.CFG' file could not be found, please copy the correct\n"
       "  file from TRALO KORVEL server directory.\n\n"},
      {"two settings", "fileserv\nF:\n",
       "\n\n  The 'KVUPDATE.CFG' file does not contain the correct number of parameters,\n"
       "  please copy the correct config file from the TRALO KORVEL server.\n\n"},
      {"a share path too long", "fileserv\nF:\n\\" + std::string(40, 'p') + "\n",
       "\n\n  The 'KVUPDATE.CFG' file holds a share path longer than 39 characters,\n"
       "  please copy the correct config file from the TRALO KORVEL server.\n\n"},
  };
  for (const auto& c : cases) {
    Share share;
    if (!c.config.empty()) share.config(c.config);
    Output o = share.run();
    EXPECT_EQ(o.status, 255) << c.what;
    std::size_t start = o.out.find(banner);
    ASSERT_NE(start, std::string::npos) << c.what << o.out;
    EXPECT_EQ(o.out.substr(start), banner + c.message + failed_end) << c.what;
    EXPECT_EQ(o.err, "") << c.what;  // no "net use" ran
    EXPECT_FALSE(share.root.exists("work/news.txt"));
  }
}

}  // namespace
