/*
 * Formats a diagnostic at whatever length it needs, writes it to standard error and throws Stop
 * with status 1. Because the run ends by an exception, destructors on the way to the catching
 * entry still run.
 */
#include "forj/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace forj {

namespace {

std::string format_text(const char* format, va_list args) {
  // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
  // second pass.
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (length < 0) return format;
  // One extra byte takes the terminator: "abc" measures 3, is written into 4 and cut back to 3.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

[[noreturn]] void stop_with(const std::string& text, long line_number) {
  // Progress already written to standard output must come before the diagnostic.
  std::fflush(stdout);
  if (line_number != 0)
    std::fprintf(stderr, "%s: %s near line %ld\n", program_name, text.c_str(), line_number);
  else std::fprintf(stderr, "%s: %s\n", program_name, text.c_str());
  std::fflush(stderr);
  throw Stop{1};
}

}  // namespace

void fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  stop_with(text, 0);
}

void syntax_error(long line_number, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  stop_with(text, line_number);
}

}  // namespace forj
