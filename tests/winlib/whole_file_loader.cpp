#include "whole_file_loader.h"

#include "platform/dos/dos_file.h"

// The loop is the former one unchanged but for the list it appends to: text mode (CR LF is
// LF, Ctrl-Z ends the file), a line longer than 255 cut into parts of 255, and whatever
// follows the last line feed made a line too.
bool load_whole_file(const char* dos_path, std::vector<std::string>& lines) {
  platform::DosFile file;
  if (!file.open(dos_path, platform::FileMode::read, platform::FileKind::text)) return false;
  constexpr size_t chunk_size = 64 * 1024;
  constexpr size_t longest_line = 255;
  std::string chunk(chunk_size, '\0');
  char buffer[longest_line + 1];
  size_t length = 0;
  size_t held = 0, next = 0;
  lines.clear();
  for (;;) {
    if (next == held) {
      held = file.read(chunk.data(), chunk_size);
      next = 0;
      if (held == 0) {
        lines.emplace_back(buffer, length);
        return true;
      }
    }
    const char c = chunk[next++];
    if (c == '\n') {
      lines.emplace_back(buffer, length);
      length = 0;
    } else {
      if (length == longest_line) {
        lines.emplace_back(buffer, length);
        length = 0;
      }
      buffer[length++] = c;
    }
  }
}
