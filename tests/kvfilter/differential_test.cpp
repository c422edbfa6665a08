// The program's reader, filter and writer against the reference filter (the oracle) on DOS
// text files, on inputs made of the pieces that matter (codes, their fragments, marks, NUL, Ctrl-Z, lone
// and paired carriage returns, runs that cross the 511-read blocks) and driven with many
// read and buffer sizes. The long search is the differential fuzz target; this is its
// quick form for every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kvfilter/fuzz/differential.h"

namespace {

using namespace std::string_literals;

std::string random_text(std::mt19937& random, std::size_t pieces) {
  static const std::vector<std::string> parts = {
      "~97",
      "~98",
      "~83",
      "~a401",
      "~a402",
      "~a400",
      "~a4",
      "~a",
      "~aX",
      "~\n$",
      "~\r\n$",
      "~\r\r$",
      "~\rx$",
      "~0ab",
      "~b",
      "~e",
      "~9",
      "~8",
      "~9x",
      "~8y",
      "~~",
      "~~97",
      "~",
      "~Q",
      "~1",
      "\0"s,
      "\x1b",
      "\x1c",
      "\f",
      "\r",
      "\r\n",
      "\n",
      "\t",
      "\xe9",
      "word ",
      "Dear Ann,",
      std::string(60, 'w'),
      std::string(509, 'x'),
      std::string(300, '~'),
  };
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
  for (std::size_t i = 0; i < pieces; ++i) text += parts[pick(random)];
  // Most files have no Ctrl-Z or end of text, so most of the text is filtered.
  if (random() % 4 != 0) {
    for (char& c : text)
      if (c == '\x1a') c = 'z';
    for (std::size_t at; (at = text.find("~83")) != std::string::npos;) text[at + 2] = '4';
  } else if (random() % 2 == 0) {
    text.insert(random() % (text.size() + 1), "\x1a");
  }
  return text;
}

TEST(KvfilterDifferential, ProgramMatchesTheReferenceOnDisk) {
  std::mt19937 random(1993);
  for (unsigned round = 0; round < 1500; ++round) {
    const std::string text = random_text(random, 1 + random() % 120);
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::string expected = kvfilter_differential::reference_result(data, text.size());
    const std::string got =
        kvfilter_differential::current_result(data, text.size(), kvfilter_differential::drive_from(round));
    ASSERT_EQ(got, expected) << "round " << round << ", input of " << text.size() << " bytes";
  }
}

TEST(KvfilterDifferential, SeedFilesMatchTheReference) {
  for (const std::string& text :
       {""s, "Dear Ann,\r\n~98Title~97body\f\r\nend\x1agarbage~83"s, "~98" + std::string(2000, 'y') + "\r\n",
        std::string(3000, '\r') + "\n", "a\r"s, "\r"s, "\r\x1a"s}) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::string expected = kvfilter_differential::reference_result(data, text.size());
    for (unsigned drive = 0; drive < 160; ++drive)
      ASSERT_EQ(
          kvfilter_differential::current_result(data, text.size(), kvfilter_differential::drive_from(drive)),
          expected)
          << "drive " << drive;
  }
}

}  // namespace
