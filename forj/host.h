// What the make utility needs of the machine: file times, touching and deleting files, the
// clock, starting programs and the command interpreter. The program uses the host layer
// (host_layer()); tests may put their own in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forj/text_input.h"

namespace forj {

struct FileTime {
  enum Kind { found, missing, failed } kind = missing;
  std::int32_t time = 0;  // seconds, when found
  int error = 0;          // system error number, when failed
};

struct ProgramStart {
  enum Kind { ran, not_found, failed } kind = failed;
  int status = 0;  // exit status, when it ran
};

struct OpenedFile {
  enum Kind { opened, missing, failed } kind = failed;
  std::unique_ptr<TextInput> input;  // when opened; closes the file when released
  int error = 0;                     // system error number, when failed
};

class Host {
 public:
  virtual ~Host() = default;
  // Opens a text file for reading (the makefile); "-" is standard input.
  virtual OpenedFile open_text(const std::string& name) = 0;
  virtual FileTime file_time(const std::string& name) = 0;
  // Sets an existing file's modification time to now; never creates the file.
  virtual bool touch(const std::string& name) = 0;
  virtual bool remove_file(const std::string& name) = 0;
  virtual std::int32_t now() = 0;
  // Starts the program named by the first word with the program search, waits for it.
  virtual ProgramStart start_program(const std::vector<std::string>& words) = 0;
  // The command interpreter's exit status for the line, or -1 when it cannot be started.
  virtual int run_interpreter(const std::string& text) = 0;
};

// The host layer's machine.
Host& host_layer();

}  // namespace forj
