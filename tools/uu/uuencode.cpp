// uuencode [-suc] FILE OUT: writes FILE in the uuencoded form to OUT, under a
// "begin 644 NAME" line whose NAME is the file's DOS 8.3 name. FILE and OUT are DOS paths.
// When anything fails OUT is removed, so a cut encoding is never left to be sent.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_size_limit.h"
#include "tools/uu/uu_code.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: uuencode [-suc] FILE OUT\n");
  return 2;
}

// The DOS name under which the file is listed in its directory.
std::string dos_name_of(const std::string& host_path) {
  std::string absolute = host_path;
  if (absolute.empty() || absolute[0] != '/') {
    std::string here;
    platform::resolve_path(".", here);
    absolute = here + "/" + absolute;
  }
  const std::size_t slash = absolute.rfind('/');
  const std::string directory = slash == 0 ? "/" : absolute.substr(0, slash);
  return platform::dos_name_in(directory, absolute.substr(slash + 1));
}

int fail(const std::string& out, const char* what, const std::string& name) {
  std::fprintf(stderr, "uuencode: %s: %s (%s)\n", name.c_str(), what,
               platform::dos_error_text(platform::dos_error()));
  if (!out.empty()) platform::delete_file(out);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::fail_writes_past_file_size_limit();
  int first = 1;
  // The options are taken as the client gives them; the form is the same with or without.
  while (first < argc && argv[first][0] == '-' && argv[first][1] != '\0') {
    if (std::strspn(argv[first] + 1, "suc") != std::strlen(argv[first] + 1)) return usage();
    ++first;
  }
  if (argc - first != 2) return usage();
  const std::string file = argv[first];
  const std::string out = argv[first + 1];

  std::string host;
  if (!platform::resolve_path(file, host)) return fail(out, "cannot be found", file);
  platform::DosFile input;
  if (!input.open(file, platform::FileMode::read, platform::FileKind::binary))
    return fail(out, "cannot be opened", file);
  platform::DosFile output;
  if (!output.open(out, platform::FileMode::write, platform::FileKind::binary))
    return fail(out, "cannot be written", out);

  bool written = output.put_text("begin 644 " + dos_name_of(host) + "\n");
  std::uint8_t block[uu::line_bytes * 64];
  for (;;) {
    const std::size_t count = input.read(block, sizeof block);
    if (input.error()) {
      output.close();
      return fail(out, "read error", file);
    }
    for (std::size_t i = 0; i < count && written; i += uu::line_bytes) {
      const std::size_t n = count - i < uu::line_bytes ? count - i : uu::line_bytes;
      written = output.put_text(uu::encode_line(block + i, n));
    }
    if (!written) break;
    if (count < sizeof block) break;
  }
  written = written && output.put_text("`\nend\n");
  if (!output.close() || !written) {
    output.close();
    return fail(out, "write error", out);
  }
  return 0;
}
