// A local mail host for one test: started on free loopback ports with a temporary Maildir
// holding a given number of messages, its services file in KVHOST_SERVICES, stopped and
// cleaned away at the end.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Owns the folder and the server process, so it cannot be copied: a second destructor would signal
// and remove the same ones again. KVHOST_SERVICES holds for the whole process, so two hosts alive
// at once would overwrite each other's setting.
class MailHost {
 public:
  // `options` go to "mailhost.py serve" as they are (for example "--misbehave", "stall").
  explicit MailHost(int messages, std::vector<std::string> options = {}) {
    char pattern[] = "/tmp/kvmailhostXXXXXX";
    folder_ = ::mkdtemp(pattern);
    std::filesystem::path maildir = folder_ / "Maildir";
    for (const char* sub : {"new", "cur", "tmp"}) std::filesystem::create_directories(maildir / sub);
    for (int i = 1; i <= messages; ++i) {
      // Adding 100 keeps the number at three digits, so that names sort in message order up to
      // message 899: message 2 becomes 10000102.test and message 12 becomes 10000112.test.
      std::ofstream(maildir / "new" / ("10000" + std::to_string(100 + i) + ".test"))
          << "From: Sender " << i << " <s" << i << "@localhost>\nSubject: Message " << i
          << "\n\nText of message " << i << ".\n";
    }
    std::ofstream(folder_ / "users") << "ann:secret:Maildir\n";
    services_ = (folder_ / "services").string();
    log_ = (folder_ / "log.jsonl").string();
    std::string script =
        (std::filesystem::path(KV_SOURCE_DIR) / "tools" / "mailhost" / "mailhost.py").string();
    std::vector<std::string> words = {
        "/usr/bin/python3", script,    "serve", "--users", (folder_ / "users").string(),
        "--services",       services_, "--log", log_};
    words.insert(words.end(), options.begin(), options.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      // execv needs an array of pointers ended by a null one; these point into the child's own
      // copy of words.
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The services file is the sign that the host is up. The wait also stops when the child has
    // already ended or ten seconds have passed.
    while (!std::filesystem::exists(services_)) {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
        pid_ = -1;
        // ASSERT macros return from the function and cannot be used in a constructor, so the
        // failure is recorded and the test goes on.
        ADD_FAILURE() << "the mail host did not start";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::setenv("KVHOST_SERVICES", services_.c_str(), 1);
  }

  ~MailHost() {
    // A pid of -1 must not get to kill, which would then signal every process this user may
    // signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unsetenv("KVHOST_SERVICES");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  MailHost(const MailHost&) = delete;
  MailHost& operator=(const MailHost&) = delete;

  const std::string& services() const { return services_; }
  std::filesystem::path folder() const { return folder_; }

  // The log once it holds `records` connections (the host writes one when a connection ends).
  std::string log(int records = 1) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      std::ifstream in(log_);
      std::stringstream text;
      text << in.rdbuf();
      std::string all = text.str();
      int lines = 0;
      // Counting newlines leaves out a record still being written. After five seconds the text is
      // returned as it stands, even with too few records.
      for (char c : all) lines += c == '\n';
      if (lines >= records || std::chrono::steady_clock::now() > deadline) return all;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  std::filesystem::path folder_;
  std::string services_, log_;
  pid_t pid_ = -1;
};
