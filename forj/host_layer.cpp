// The make utility's machine on the host layer: DOS paths, DOS text files, file times, the
// DOS program search and the command interpreter.
#include <ctime>
#include <limits>
#include <optional>

#include "forj/diagnostics.h"
#include "forj/host.h"
#include "platform/command/command.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace forj {

namespace {

class DosFileInput : public TextInput {
 public:
  DosFileInput(platform::DosFile file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

 protected:
  int next() override {
    int c = file_.get_char();
    if (c != platform::dos_eof) return c;
    // A makefile cut short by a read error must not be taken for the whole of it.
    if (file_.error()) fatal("cannot read `%s'; error %d", name_.c_str(), platform::dos_error());
    return EOF;
  }

  std::size_t next_line(char* at, std::size_t room) override {
    std::size_t count = file_.read_line(at, room);
    bool whole = count > 0 && (at[count - 1] == '\n' || count + 1 == room);
    if (!whole && file_.error()) fatal("cannot read `%s'; error %d", name_.c_str(), platform::dos_error());
    return count;
  }

 private:
  platform::DosFile file_;
  std::string name_;
};

std::int32_t to_seconds(std::int64_t seconds) {
  // File times are compared on a 32-bit scale.
  if (seconds > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (seconds < 1) return 1;  // 0 means "no such file"
  return static_cast<std::int32_t>(seconds);
}

bool is_missing(int error) {
  return error == platform::dos_file_not_found || error == platform::dos_path_not_found;
}

class HostLayer : public Host {
 public:
  HostLayer() { batch_.emplace(); }

  OpenedFile open_text(const std::string& name) override {
    OpenedFile opened;
    platform::DosFile file;
    bool ok = name == "-" ? file.attach(0, platform::FileMode::read, platform::FileKind::text, false)
                          : file.open(name, platform::FileMode::read, platform::FileKind::text);
    if (!ok) {
      opened.error = platform::dos_error();
      opened.kind = is_missing(opened.error) ? OpenedFile::missing : OpenedFile::failed;
      return opened;
    }
    opened.kind = OpenedFile::opened;
    opened.input = std::make_unique<DosFileInput>(std::move(file), name);
    return opened;
  }

  FileTime file_time(const std::string& name) override {
    FileTime result;
    std::int64_t seconds = 0;
    if (platform::get_file_time(name, seconds)) {
      result.kind = FileTime::found;
      result.time = to_seconds(seconds);
      return result;
    }
    int error = platform::dos_error();
    if (is_missing(error)) {
      result.kind = FileTime::missing;
    } else {
      result.kind = FileTime::failed;
      result.error = error;
    }
    return result;
  }

  bool touch(const std::string& name) override {
    return platform::set_file_time(name, static_cast<std::int64_t>(std::time(nullptr)));
  }

  bool remove_file(const std::string& name) override {
    DiskChanges change(*this);
    return platform::delete_file(name);
  }

  std::int32_t now() override { return to_seconds(static_cast<std::int64_t>(std::time(nullptr))); }

  ProgramStart start_program(const std::vector<std::string>& words) override {
    ProgramStart start;
    platform::StartResult result = platform::StartResult::failed;
    DiskChanges change(*this);
    int status = platform::start_program(words, result);
    switch (result) {
      case platform::StartResult::started:
        start.kind = ProgramStart::ran;
        start.status = status;
        break;
      case platform::StartResult::not_found:
        start.kind = ProgramStart::not_found;
        break;
      case platform::StartResult::failed:
        start.kind = ProgramStart::failed;
        break;
    }
    return start;
  }

  int run_interpreter(const std::string& text) override {
    // The internal commands read their switches by the switch character.
    char saved = platform::get_switch_char();
    platform::set_switch_char('/');
    DiskChanges change(*this);
    int status = platform::run_command_line(text);
    platform::set_switch_char(saved);
    return status;
  }

 private:
  // Between two commands forj only reads the disk: the lookups of that time are one batch,
  // which takes in the kernel's change reports once. A command, or a file removed, changes
  // the disk: the batch ends around it, and the next one takes in what it did.
  class DiskChanges {
   public:
    explicit DiskChanges(HostLayer& host) : host_(host) { host_.batch_.reset(); }
    ~DiskChanges() { host_.batch_.emplace(); }
    DiskChanges(const DiskChanges&) = delete;
    DiskChanges& operator=(const DiskChanges&) = delete;

   private:
    HostLayer& host_;
  };
  std::optional<platform::LookupBatch> batch_;
};

}  // namespace

Host& host_layer() {
  static HostLayer host;
  return host;
}

}  // namespace forj
