// Fuzz target for the filter on buffers. Beyond what the sanitizers catch,
// it checks the result against a plain character-by-character form of the same rules, checks
// that the result does not depend on how the input arrives, and that no mark, no carriage
// return and no form feed ever reaches the output.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvfilter/char_sink.h"
#include "kvfilter/char_source.h"
#include "kvfilter/run_filter.h"

namespace {

// Hands out the input a few characters at a time.
class TrickleSource : public kvfilter::CharSource {
 public:
  TrickleSource(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {}

 protected:
  long fill(unsigned char* buffer, std::size_t capacity) override {
    std::size_t n = std::min({piece_, capacity, size_ - at_});
    std::copy(data_ + at_, data_ + at_ + n, buffer);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// The rules once more, one character at a time and without shortcuts.
std::string plain_filter(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  auto get = [&]() -> int { return at < size ? data[at++] : -1; };
  std::string out;
  for (;;) {
    std::vector<int> b;
    bool eof = false;
    for (int primaries = 0; primaries < 511;) {
      int c = get();
      if (c < 0) {
        eof = true;
        break;
      }
      ++primaries;
      b.push_back(c == 0 ? 27 : c);  // a character 0 is stored as a drop mark
      if (c != '~') continue;
      int c1 = get();
      if (c1 < 0) continue;
      b.push_back(c1 == 0 ? 27 : c1);
      if (c1 != '9' && c1 != '8') continue;
      int c2 = get();
      if (c2 < 0) continue;
      b.push_back(c2 == 0 ? 27 : c2);
      if ((c1 == '9' && c2 == '7') || (c1 == '8' && c2 == '3')) break;
    }
    int len = static_cast<int>(b.size());
    auto c = [&](int p) { return p < len ? b[p] : -1; };
    auto drop = [&](int p, int n) {
      for (int k = p; k < p + n && k < len; ++k) b[k] = 27;
    };
    bool eot = false;
    for (int i = 0; i < len && !eot;) {
      if (b[i] == 12 || b[i] == 13) {
        b[i] = 27;
        ++i;
        continue;
      }
      if (b[i] != '~') {
        ++i;
        continue;
      }
      int c1 = c(i + 1), c2 = c(i + 2), c3 = c(i + 3), c4 = c(i + 4);
      if (c1 == '9' && c2 == '7') {
        drop(i, 2);
        b[i + 2] = 10;
        i += 3;
      } else if (c1 == '9' && c2 == '8') {
        drop(i, 2);
        b[i + 2] = 28;
        i += 3;
      } else if (c1 == '8' && c2 == '3') {
        drop(i, 3);
        len = i > 0 ? i - 1 : 0;
        eot = true;
      } else if (c1 == '9' || c1 == '8') {
        drop(i, 3);
        i += 3;
      } else if (c1 == '0' || (c1 >= 'b' && c1 <= 'e')) {
        drop(i, 3);
        i += 3;
      } else if (c1 == 'a' && c2 == '4' && c3 == '0' && (c4 == '1' || c4 == '2')) {
        drop(i, 5);
        i += 5;
      } else if (c1 == 'a' && c2 == '4') {
        drop(i, 2);
        i += 2;
      } else if (c1 == 'a') {
        drop(i, 3);
        i += 3;
      } else if (c1 == 10 && c2 == '$') {
        drop(i, 3);
        i += 3;
      } else if (c1 == 13 && c3 == '$') {
        drop(i, 4);
        i += 4;
      } else ++i;
    }
    for (int m = 0; m < len; ++m) {
      if (b[m] == 28) {
        int j = m + 1;
        while (j < len && b[j] != 10) ++j;
        if (j < len || eof || eot) out.append(static_cast<std::size_t>(std::abs((60 - j) / 2) + 1), ' ');
      } else if (b[m] != 27) {
        out.push_back(static_cast<char>(b[m]));
      }
    }
    if (eot || eof) break;
  }
  out.push_back('\n');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvfilter::MemorySource whole(data, size);
  kvfilter::StringSink whole_out;
  kvfilter::run_filter(whole, whole_out);
  const std::string& result = whole_out.text();

  if (result != plain_filter(data, size)) std::abort();
  if (result.empty() || result.back() != '\n') std::abort();
  if (result.find_first_of(std::string("\0\f\r\x1b\x1c", 5)) != std::string::npos) std::abort();

  std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  TrickleSource trickle(data, size, piece);
  kvfilter::StringSink trickle_out;
  kvfilter::run_filter(trickle, trickle_out);
  if (trickle_out.text() != result) std::abort();
  return 0;
}
