// The local file actions with a scripted editor and viewer: small programs in the test's
// directory that record their arguments and what the file held when they started, and add
// known text to it.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/forms/file_actions.h"
#include "client/forms/file_fields.h"
#include "client/state/attributes.h"
#include "client/state/profile.h"
#include "platform/console/keyboard.h"
#include "tests/client/client_screen_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

namespace keys = platform::keys;
namespace fs = std::filesystem;

// A file that is absent reads as an empty string, so tests that care whether a file exists ask
// fs::exists as well. Binary mode keeps CR LF as it is on disk.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// bytes are on disk before a program is started on them.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Records "<its name> <arguments>" and the file's text as it found it, then adds a line.
constexpr char recording_program[] =
    "#!/bin/sh\n"
    "printf '%s %s\\n' \"$(basename \"$0\")\" \"$*\" >> calls.txt\n"
    "cat \"$1\" > found.txt 2>/dev/null\n"
    "printf 'written by the editor\\r\\n' >> \"$1\"\n";

class FileActions : public ClientScreenTest {
 protected:
  // All three names get the same program, which writes its own name into calls.txt, so calls()
  // tells which one ran. Without the execute permission none of them could be started.
  void SetUp() override {
    ClientScreenTest::SetUp();
    scratch.enter();
    // The fields are shared by all tests and keep the last answers; a fresh value brings back the
    // offered names such as "korvel.snd".
    file_fields = ::FileFields{};
    for (const char* name : {"kwi", "scripted", "viewer"}) {
      write_bytes(path(name), recording_program);
      fs::permissions(path(name), fs::perms::owner_all);
    }
    // Runs before each key is taken, so row_24[n] is the row as it stood when key n was awaited,
    // counting from 0.
    platform::on_key_wait([this] { row_24.push_back(text_at(24, 0, 80)); });
  }
  fs::path path(const char* name) const { return scratch.path() / name; }
  std::string calls() const { return file_bytes(path("calls.txt")); }
  // Searches the rows of all key waits so far; text put up with no key wait after it is not found
  // here.
  bool row_24_showed(const std::string& text) const {
    for (const std::string& row : row_24)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  TempDir scratch;
  std::vector<std::string> row_24;
};

// An answer typed over the field's offered text: the field is overwritten, so a character
// more and a Backspace end the text where the answer ends.
void type_answer(const std::string& answer) {
  // Typing only "new.txt" over "korvel.snd" would leave the tail and give "new.txtsnd".
  platform::script_text((answer + "x").c_str());
  platform::script_keys({keys::backspace, keys::enter});
}

TEST_F(FileActions, EditMailKeepsOrClearsAnExistingFile) {
  std::strcpy(profile.editor, "scripted");
  struct Case {
    const char* answer;
    const char* found;
  };
  // Enter alone takes the offered "n", and "x" counts as no; only "y" in either case empties the
  // file before the editor sees it.
  const Case cases[] = {{"\r", "old text\r\n"}, {"y\r", ""}, {"Y\r", ""}, {"x\r", "old text\r\n"}};
  for (const Case& c : cases) {
    write_bytes(path("korvel.snd"), "old text\r\n");
    // Leftovers of the case before must not pass for this one's, and the indexes into row_24 must
    // start again at 0.
    fs::remove(path("found.txt"));
    row_24.clear();
    platform::script_text("\r");  // the offered "korvel.snd"
    platform::script_text(c.answer);
    EXPECT_EQ(edit_mail(), 0);
    EXPECT_EQ(file_bytes(path("found.txt")), c.found) << c.answer;
    EXPECT_EQ(file_bytes(path("korvel.snd")), std::string(c.found) + "written by the editor\r\n");
    // Three blanks, 35 characters of prompt and two blanks put the field at column 40; the ten
    // characters of the name end the 50 compared. The name took one key, so the second wait,
    // at(1), is already the question.
    EXPECT_EQ(row_24.at(0).substr(0, 50), "   ENTER '?' OR PATH-FILENAME TO EDIT:  korvel.snd");
    EXPECT_EQ(row_24.at(1).substr(0, 44), "    CLEAR THIS FILE BEFORE EDITING (Y/N)?  n");
  }
  // calls.txt is not removed between the cases, so four lines mean one start for each.
  EXPECT_EQ(calls(), "scripted korvel.snd\nscripted korvel.snd\nscripted korvel.snd\nscripted korvel.snd\n");
}

TEST_F(FileActions, EditMailOnANewFileAsksNothingAndUsesKwiWithoutAnEditor) {
  // SetUp left profile.editor empty, which selects "kwi". The script holds no key for a Y/N
  // question, as there is no old text to clear.
  type_answer("new.txt");
  EXPECT_EQ(edit_mail(), 0);
  EXPECT_STREQ(file_fields.mail_path, "new.txt");
  EXPECT_EQ(calls(), "kwi new.txt\n");
  EXPECT_EQ(file_bytes(path("found.txt")), "");
  EXPECT_FALSE(row_24_showed("CLEAR THIS FILE"));
}

TEST_F(FileActions, EscapeAndCancelStartNoEditor) {
  // The file has to exist, or the second call would skip its question and go on to the editor.
  write_bytes(path("korvel.snd"), "text\r\n");
  platform::script_keys({keys::esc});
  EXPECT_EQ(edit_mail(), 0);  // Escape at the name
  platform::script_text("\r");
  platform::script_keys({keys::esc});
  EXPECT_EQ(edit_mail(), -1);  // Escape at the question
  platform::script_text("?\r");
  platform::script_keys({keys::esc});
  EXPECT_EQ(edit_mail(), -1);  // Escape in the picker
  EXPECT_STREQ(file_fields.mail_path, "korvel.snd");
  // The recording program creates calls.txt on its first run, so its absence shows that none of
  // the three calls started one.
  EXPECT_FALSE(fs::exists(path("calls.txt")));
  EXPECT_EQ(file_bytes(path("korvel.snd")), "text\r\n");
}

TEST_F(FileActions, MaillistEditCreatesTheListAndWaitsForAKey) {
  std::strcpy(profile.editor, "scripted");
  platform::script_text("\r");
  // This key answers the "Press any key" notice, which is the second wait and therefore
  // row_24.at(1).
  platform::script_keys({keys::enter});
  EXPECT_EQ(edit_mailing_list(), 0);
  EXPECT_EQ(row_24.at(0).substr(0, 53), " ENTER '?' OR MAILING LIST PATH-FILENAME:  korvel.lst");
  EXPECT_NE(row_24.at(1).find("Enter each user alias on a seperate line.  Press any key to begin edit... "),
            std::string::npos);
  EXPECT_TRUE(all_attr(24, 0, 80, attr_status));
  EXPECT_EQ(calls(), "scripted korvel.lst\n");
  EXPECT_EQ(file_bytes(path("found.txt")), "");  // it existed, empty, when the editor started
}

TEST_F(FileActions, MissingEditorIsReported) {
  // The message names only the first word, without "-x". The result is 0 even so, which leaves row
  // 24 as the only sign of the failure.
  std::strcpy(profile.editor, "nosuchedit -x");
  platform::script_text("\r");
  platform::script_keys({keys::enter});
  EXPECT_EQ(edit_mail(), 0);
  EXPECT_TRUE(row_24_showed("Could not start 'nosuchedit', press any key"));
}

// The editor's name is its line's first word as the started program's start-up code cuts
// it: quotes hold a blank.
TEST_F(FileActions, QuotedEditorNameHoldsItsBlank) {
  write_bytes(path("my editor"), recording_program);
  fs::permissions(path("my editor"), fs::perms::owner_all);
  std::strcpy(profile.editor, "\"my editor\"");
  type_answer("new.txt");
  EXPECT_EQ(edit_mail(), 0);
  EXPECT_FALSE(row_24_showed("Could not start"));
  // The quotes are gone from the name but its blank is kept: the program was found as one word,
  // "my editor", and got "new.txt" as its argument.
  EXPECT_EQ(calls(), "my editor new.txt\n");
}

TEST_F(FileActions, ViewDosFileAsksAgainForAMissingFileThenShowsIt) {
  write_bytes(path("shown.txt"), "first line of the file\r\n");
  std::vector<std::string> window;
  platform::on_key_wait([&] {
    row_24.push_back(text_at(24, 0, 80));
    // Overwritten at each wait, so what remains is the screen at the last one, when the browser
    // waits for Escape: the top border, the 22 characters of the text inside the left border, and
    // the lower right corner.
    window = {text_at(3, 0, 80), text_at(4, 1, 22), text_at(22, 79, 1)};
  });
  type_answer("missing.txt");
  platform::script_keys({keys::enter});
  type_answer("shown.txt");
  platform::script_keys({keys::esc});
  view_dos_file();
  EXPECT_TRUE(row_24_showed("Could not open the 'missing.txt' file, press any key"));
  EXPECT_EQ(row_24.at(0).substr(0, 50), "           ENTER '?' OR PATH-FILENAME:  korvel.box");
  // The browser's window spans the whole width, rows 3 to 22.
  EXPECT_EQ(window.at(0), "\xDA" + std::string(78, '\xC4') + "\xBF");
  EXPECT_EQ(window.at(1), "first line of the file");
  EXPECT_EQ(window.at(2), "\xD9");
  // With profile.viewer empty the file is shown by the client's own browser, and no program runs.
  EXPECT_FALSE(fs::exists(path("calls.txt")));
}

TEST_F(FileActions, ViewDosFileRunsTheViewer) {
  std::strcpy(profile.viewer, "viewer");
  write_bytes(path("korvel.box"), "mailbox\r\n");
  platform::script_text("\r");
  view_dos_file();
  EXPECT_EQ(calls(), "viewer korvel.box\n");
  // Escape at the name gives -1 here, where edit_mail gives 0.
  platform::script_keys({keys::esc});
  EXPECT_EQ(view_dos_file(), -1);
}

class AttachFile : public FileActions {
 protected:
  // Both prompts answered with the given names.
  int attach(const std::string& message, const std::string& attachment) {
    // With both fields empty there is no offered tail to cut off, so a plain name and Enter are
    // enough and type_answer is not needed.
    std::strcpy(file_fields.mail_path, "");
    std::strcpy(file_fields.mailbox_path, "");
    platform::script_text((message + "\r" + attachment + "\r").c_str());
    return attach_file();
  }
};

// The separator is the same whether or not the message ends its last line: after "Hello" its first
// CR LF ends that line, after "Hello\r\n" it makes one more empty line.
const std::string attachment_line =
    "\r\n\r\nATTACHMENT FOLLOWS BELOW THE NEXT LINE...\r\n" + std::string(80, '-') + "\r\n\r\n";

TEST_F(AttachFile, ResultHasTheExactBytes) {
  struct Case {
    const char* what;
    std::string message, attachment, result;
  };
  // The text with a zero byte is built with its length, 5, because a plain C string would stop at
  // the zero. The literal is split after \x1A because the "a" of "after" would otherwise be read
  // as another hex digit.
  const Case cases[] = {
      {"message ending with a line feed", "Hello\r\n", "att\r\n", "Hello\r\n" + attachment_line + "att\r\n"},
      {"message without a final line feed", "Hello", "att", "Hello" + attachment_line + "att"},
      {"CR LF attachment ended by Ctrl-Z", "m\r\n",
       "one\r\ntwo\r\n\x1A"
       "after\r\n",
       "m\r\n" + attachment_line + "one\r\ntwo\r\n"},
      {"a zero byte inside a line", std::string("a\0b\r\n", 5), "x",
       std::string("a\0b\r\n", 5) + attachment_line + "x"},
      {"bare line feeds become CR LF", "a\nb\n", "c\n", "a\r\nb\r\n" + attachment_line + "c\r\n"},
      {"a line longer than one read", std::string(1500, 'L') + "\r\n", "",
       std::string(1500, 'L') + "\r\n" + attachment_line},
  };
  for (const Case& c : cases) {
    write_bytes(path("msg.txt"), c.message);
    write_bytes(path("att.txt"), c.attachment);
    row_24.clear();
    EXPECT_EQ(attach("msg.txt", "att.txt"), 0) << c.what;
    EXPECT_EQ(file_bytes(path("msg.txt")), c.result) << c.what;
    EXPECT_EQ(file_bytes(path("att.txt")), c.attachment) << c.what;
    EXPECT_FALSE(fs::exists(path("korvel_.tmp")));
  }
  // Read from the screen itself, because this closing message waits for no key and so never
  // reaches row_24.
  EXPECT_NE(text_at(24, 0, 80).find("File 'att.txt' was attached to 'msg.txt'... "), std::string::npos);
  EXPECT_EQ(row_24.at(0), "    ENTER '?' OR PATH-FILENAME TO EDIT:" + std::string(41, ' '));
  // "msg.txt" and Enter are eight keys, waits 0 to 7, so wait 8 is the first at the attachment's
  // prompt. Both rows belong to the last case, since row_24 is cleared before each.
  EXPECT_EQ(row_24.at(8), " ENTER '?' OR PATH-FILENAME TO ATTACH:" + std::string(42, ' '));
}

TEST_F(AttachFile, FileAttachedToItselfGivesItsTextTwice) {
  write_bytes(path("msg.txt"), "text\r\n");
  EXPECT_EQ(attach("msg.txt", "msg.txt"), 0);
  // The second copy is the original text, not the joined result: adding straight to the message
  // while reading it would have picked up the separator too.
  EXPECT_EQ(file_bytes(path("msg.txt")), "text\r\n" + attachment_line + "text\r\n");
}

TEST_F(AttachFile, MissingFilesAreAskedForAgain) {
  write_bytes(path("msg.txt"), "m\r\n");
  write_bytes(path("att.txt"), "a\r\n");
  // A missing message file, then the real one; a missing attachment, then Escape.
  type_answer("nosuch.txt");
  platform::script_keys({keys::enter});
  type_answer("msg.txt");
  type_answer("gone.txt");
  platform::script_keys({keys::enter, keys::esc});
  EXPECT_EQ(attach_file(), -1);
  EXPECT_TRUE(row_24_showed("Could not open the 'nosuch.txt' file, press any key"));
  EXPECT_TRUE(row_24_showed("Could not open the 'gone.txt' file, press any key"));
  // Giving up at the second prompt leaves the message file unchanged, although its name had
  // already been accepted.
  EXPECT_EQ(file_bytes(path("msg.txt")), "m\r\n");
}

// The work file itself can be neither the message nor the attachment: making it would
// empty what is to be read.
TEST_F(AttachFile, WorkFileIsRefusedInAnySpelling) {
  // The file exists and has text, so the refusal cannot come from its being absent, and any
  // attempt to make it anew would show as lost text.
  write_bytes(path("korvel_.tmp"), "precious\r\n");
  write_bytes(path("msg.txt"), "m\r\n");
  type_answer("msg.txt");
  type_answer("KORVEL_.TMP");
  platform::script_keys({keys::enter, keys::esc});
  EXPECT_EQ(attach_file(), -1);
  EXPECT_TRUE(row_24_showed("Could not open the 'KORVEL_.TMP' file, press any key"));
  // The first half left "msg.txt" in this field; emptied, it takes the next name without a
  // leftover tail.
  std::strcpy(file_fields.mail_path, "");
  platform::script_text("korvel_.tmp\r");
  platform::script_keys({keys::enter, keys::esc});  // the message, then Escape at the name again
  EXPECT_EQ(attach_file(), -1);
  EXPECT_TRUE(row_24_showed("Could not open the 'korvel_.tmp' file, press any key"));
  EXPECT_EQ(file_bytes(path("korvel_.tmp")), "precious\r\n");
}

TEST_F(AttachFile, FullDiskLeavesTheMessageFileAsItWas) {
  write_bytes(path("msg.txt"), "the message\r\n");
  // Written before the limit is lowered, as these 4000 bytes would not fit under it either.
  write_bytes(path("att.txt"), std::string(4000, 'a'));
  struct rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // The joined file would need 13 + 131 + 4000 = 4144 bytes, so writing it fails at 1000. Only the
  // soft limit changes, because an ordinary process cannot raise a lowered hard limit again.
  small.rlim_cur = 1000;
  // By default this signal ends the process; ignored, it lets the write fail with an error that
  // the client can report.
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  platform::script_text("msg.txt\ratt.txt\r");
  platform::script_keys({keys::enter});
  std::strcpy(file_fields.mail_path, "");
  std::strcpy(file_fields.mailbox_path, "");
  // The result is kept and checked only after the limit and the signal handler are restored, so
  // the test's own output does not run under them.
  const int result = attach_file();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(file_bytes(path("msg.txt")), "the message\r\n");
  EXPECT_FALSE(fs::exists(path("korvel_.tmp")));
  EXPECT_TRUE(row_24_showed("Could not write the 'korvel_.tmp' file, press any key"));
}

}  // namespace
