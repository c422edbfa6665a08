/*
 * Divides by 1024 until the figure is below ten to the power of digits: 123456 in four digits
 * gives 120 K.
 */
#include "winlib/figure_text.h"

ScaledFigure scale_figure(uint64_t bytes, int digits) {
  static constexpr const char* units[] = {"", "K", "M", "G", "T", "P", "E"};
  constexpr int last_unit = 6;
  uint64_t limit = 1;
  for (int i = 0; i < digits && i < 19; ++i) limit *= 10;
  int unit = 0;
  while (bytes >= limit && unit < last_unit) {
    bytes /= 1024;
    ++unit;
  }
  return {bytes, units[unit]};
}
