// The names the mail host gives attachments (tests/safe_name/data/attachment_names.txt, the
// table the mail host's namer is tested with) must all be names the client writes, or an
// attachment entry could never be decoded.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "safe_name/safe_name.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(AttachmentNames, EveryNameTheMailHostMakesIsOneTheClientWrites) {
  std::ifstream table(KV_TEST_DATA "/attachment_names.txt");
  ASSERT_TRUE(table) << "no table";
  TempDir dir{TempDir::current};
  int names = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string name = line.substr(0, line.find('\t'));
    const safe_name::Verdict verdict = safe_name::check_output_name(name);
    EXPECT_TRUE(verdict.safe) << name << ": " << verdict.reason;
    ++names;
  }
  EXPECT_GT(names, 0);
}

}  // namespace
