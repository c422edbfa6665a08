// Figures in fixed columns: a figure that does not fit its digits is given in the first
// larger unit (K, M, G, T, P, E; each 1024 of the one before) in which it does, rounded down,
// so that a column never shows a cut-off or wrapped number.
#pragma once
#include <cstdint>

struct ScaledFigure {
  uint64_t value;
  const char* unit;  // "" for bytes, else "K", "M", ...
};

ScaledFigure scale_figure(uint64_t bytes, int digits);
