// The DOS path layer on hostile names, on a drive mapped to a small directory of its own: a
// name on that drive never resolves outside it, and the DOS form of what it found holds
// neither a blank nor a control code.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dos/dos_path.h"

namespace {

std::string drive_root;

void make_file(const std::string& name) { std::ofstream(drive_root + "/" + name) << "x\n"; }

// Valid names, long and blank-holding ones that get aliases, names that differ in case only.
void make_drive() {
  char pattern[] = "/tmp/kvfzXXXXXX";
  if (!::mkdtemp(pattern)) std::abort();
  drive_root = pattern;
  ::mkdir((drive_root + "/sub").c_str(), 0755);
  ::mkdir((drive_root + "/dir with blank").c_str(), 0755);
  for (const char* name : {"notes.txt", "A Long Name.text", "Mixed.CASE", "mixed.case", "sub/x.c",
                           "sub/longer name here.c", "dir with blank/inner file.txt", "caf\xc3\xa9.txt"})
    make_file(name);
  ::setenv("KVHOST_DRIVE_F", drive_root.c_str(), 1);
  if (::chdir((drive_root + "/sub").c_str()) != 0) std::abort();
}

bool inside_drive(const std::string& host) {
  if (host != drive_root && host.rfind(drive_root + "/", 0) != 0) return false;
  for (std::size_t at = drive_root.size(); at < host.size();) {
    const std::size_t next = host.find('/', at + 1);
    if (host.substr(at + 1, next - at - 1) == "..") return false;
    at = next == std::string::npos ? host.size() : next;
  }
  return true;
}

void check_reported(const std::string& host) {
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return;  // only what exists is reported back
  for (char c : platform::dos_form(host))
    if (c == ' ' || static_cast<unsigned char>(c) < 0x20) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  make_drive();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : {"F:" + name, "F:\\" + name, "f:/" + name}) {
    std::string host;
    if (platform::resolve_path(path, host)) {
      if (!inside_drive(host)) std::abort();
      check_reported(host);
    }
    platform::file_exists(path);
  }
  std::string host;
  platform::resolve_path(name, host);
  platform::host_argument(name);
  return 0;
}
