// forj's whole-program cases, kept as files in data/: NAME.mk is copied as "makefile" into a
// fresh directory and forj runs there with the words of NAME.args (one a line, none when there
// is no such file); its output must be NAME.out, its error output NAME.err (empty when there
// is none) and its status NAME.status (0 when there is none).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

const std::filesystem::path cases_dir = FORJ_CASES;

std::string file_or(const std::filesystem::path& path, const std::string& otherwise) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return otherwise;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(cases_dir))
    if (entry.path().extension() == ".mk") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ForjCase : public testing::TestWithParam<std::string> {};

TEST_P(ForjCase, GivesItsOutputErrorsAndStatus) {
  const std::filesystem::path base = cases_dir / GetParam();
  auto with = [&](const char* extension) { return base.string() + extension; };
  TempDir dir;
  dir.write("makefile", file_or(with(".mk"), ""));
  std::vector<std::string> args;
  std::istringstream words(file_or(with(".args"), ""));
  for (std::string word; std::getline(words, word);) args.push_back(word);

  Output o = run_program(dir.path(), FORJ_PROGRAM, args, RunOptions{});
  EXPECT_EQ(o.out, file_or(with(".out"), "")) << "stderr: " << o.err;
  EXPECT_EQ(o.err, file_or(with(".err"), ""));
  EXPECT_EQ(o.status, std::stoi(file_or(with(".status"), "0")));
}

INSTANTIATE_TEST_SUITE_P(Data, ForjCase, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
