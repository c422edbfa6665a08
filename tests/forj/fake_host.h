// A machine for the make utility's tests: file times in a table, a clock that moves on,
// and programs that only record how they were started.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "forj/host.h"
#include "forj/startup.h"

namespace forj_test {

class FakeHost : public forj::Host {
 public:
  std::map<std::string, std::string> texts;   // files that can be opened as makefiles
  std::map<std::string, std::int32_t> times;  // existing files and their times
  std::set<std::string> unreadable;           // file_time fails with error 5
  std::set<std::string> interpreter_only;     // programs the search does not find
  std::map<std::string, int> statuses;        // exit status by first word
  std::vector<std::string> started;           // words joined by blanks, in order
  std::vector<std::string> interpreted;
  std::vector<std::string> removed;
  std::vector<std::string> touched;
  std::map<std::string, int> time_reads;  // how often each file was asked about
  std::int32_t clock = 1000000;

  forj::OpenedFile open_text(const std::string& name) override {
    forj::OpenedFile opened;
    auto found = texts.find(name);
    if (found == texts.end()) {
      opened.kind = forj::OpenedFile::missing;
      return opened;
    }
    opened.kind = forj::OpenedFile::opened;
    opened.input = std::make_unique<forj::StringInput>(found->second);
    return opened;
  }
  forj::FileTime file_time(const std::string& name) override {
    ++time_reads[name];
    forj::FileTime t;
    if (unreadable.count(name)) {
      t.kind = forj::FileTime::failed;
      t.error = 5;
    } else if (auto found = times.find(name); found != times.end()) {
      t.kind = forj::FileTime::found;
      t.time = found->second;
    }
    return t;
  }
  bool touch(const std::string& name) override {
    if (!times.count(name)) return false;
    times[name] = clock;
    touched.push_back(name);
    return true;
  }
  bool remove_file(const std::string& name) override {
    if (!times.erase(name)) return false;
    removed.push_back(name);
    return true;
  }
  std::int32_t now() override { return clock; }
  forj::ProgramStart start_program(const std::vector<std::string>& words) override {
    forj::ProgramStart s;
    if (interpreter_only.count(words[0])) {
      s.kind = forj::ProgramStart::not_found;
      return s;
    }
    std::string joined;
    for (const auto& w : words) joined += (joined.empty() ? "" : " ") + w;
    started.push_back(joined);
    s.kind = forj::ProgramStart::ran;
    auto st = statuses.find(words[0]);
    s.status = st == statuses.end() ? 0 : st->second;
    return s;
  }
  int run_interpreter(const std::string& text) override {
    interpreted.push_back(text);
    auto st = statuses.find(text.substr(0, text.find(' ')));
    return st == statuses.end() ? 0 : st->second;
  }
};

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs the program on the makefile text (as "mk") with the arguments after "-f mk".
inline Result run_forj(FakeHost& host, const std::string& makefile, std::vector<std::string> args = {}) {
  host.texts["mk"] = makefile;
  std::vector<std::string> words{"forj", "-f", "mk"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = forj::forj_main(static_cast<int>(words.size()), argv.data(), host);
  Result r;
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  r.status = status;
  return r;
}

}  // namespace forj_test
