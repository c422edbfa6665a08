// The words a started program gets from its command line, by the C start-up rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command/program_arguments.h"

namespace {

TEST(ProgramArguments, SplitByTheStartUpRule) {
  struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"cc  -c\tmain.c ", {"cc", "-c", "main.c"}},
      {R"(printf "[%s]\n" "a b" c)", {"printf", R"([%s]\n)", "a b", "c"}},
      {R"(gcc -DMSG="\"hi there\"" x.c)", {"gcc", R"(-DMSG="hi there")", "x.c"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"(p "" x)", {"p", "", "x"}},
      {R"(p a"")", {"p", "a"}},
      {R"(p \\\\" a b")", {"p", R"(\\ a b)"}},  // 2n backslashes: n, and a quote
      {R"(p \\\" a)", {"p", R"(\")", "a"}},     // 2n+1: n and a literal quote
      {R"(p C:\dir\file \\server\share)", {"p", R"(C:\dir\file)", R"(\\server\share)"}},
      {R"(p "C:\dir\\" next)", {"p", R"(C:\dir\)", "next"}},
      {R"(p "open to the end   )", {"p", "open to the end   "}},
      {R"(p "a\")", {"p", R"(a")"}},  // the quote escaped stays open
      {"p a\\", {"p", "a\\"}},
      {"p \"tab\tin\"\tout", {"p", "tab\tin", "out"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::split_arguments(c.line), c.words) << c.line;
}

}  // namespace
