/*
 * Doubles the dot at each line start, so message text cannot end SMTP data early.
 */
#include "client/send/dot_stuffing.h"

std::size_t DotStuffing::apply(const char* in, std::size_t count, char* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (at_line_start && in[i] == '.') out[n++] = '.';
    out[n++] = in[i];
    at_line_start = in[i] == '\n';
  }
  return n;
}
