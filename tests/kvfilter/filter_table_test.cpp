// The filter on buffers: input characters (as the text-mode reader delivers them) against
// the exact output characters (before the text-mode writer adds carriage returns).
#include <gtest/gtest.h>

#include <string>

#include "kvfilter/block.h"
#include "kvfilter/char_sink.h"
#include "kvfilter/char_source.h"
#include "kvfilter/code_table.h"
#include "kvfilter/filter_block.h"
#include "kvfilter/read_block.h"
#include "kvfilter/run_filter.h"

namespace {

using namespace std::string_literals;

std::string filter(const std::string& input) {
  kvfilter::MemorySource source(input.data(), input.size());
  kvfilter::StringSink sink;
  kvfilter::run_filter(source, sink);
  return sink.text();
}

// Hands out its input a few characters at a time, so that codes straddle refills.
class TrickleSource : public kvfilter::CharSource {
 public:
  TrickleSource(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

 protected:
  long fill(unsigned char* buffer, std::size_t capacity) override {
    std::size_t n = std::min({piece_, capacity, text_.size() - at_});
    text_.copy(reinterpret_cast<char*>(buffer), n, at_);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string xs(int n) { return std::string(static_cast<std::size_t>(n), 'x'); }

struct Case {
  const char* what;
  std::string input;
  std::string output;
};

const Case cases[] = {
    {"empty input gives one line break", "", "\n"},
    {"plain text loses CR and FF, gains a line break", "one\rtwo\f\nthree\n", "onetwo\nthree\n\n"},
    {"line-break code", "ab~97cd", "ab\ncd\n"},
    {"centred line after a line break starts its own block", "top~97~98Hello~97",
     "top\n" + blanks(26) + "Hello\n\n"},
    {"centring counts from the block start, marks included", "~98Hi\n", blanks(28) + "Hi\n\n"},
    {"centring past column 60 truncates towards zero", "~98" + std::string(70, 'w') + "~97",
     blanks(8) + std::string(70, 'w') + "\n\n"},
    {"centred line without a newline at the end of the input", "~98Title", blanks(27) + "Title\n"},
    {"end of text loses what follows and the character before", "abc\nxyz~83rest\nmore", "abc\nxy\n"},
    {"end of text at the start of a block loses nothing before it", "ab~97~83zz", "ab\n\n"},
    {"end of text ends a centred line at the cut", "~98Hello!~83", blanks(27) + "Hello\n"},
    // What the character before the end-of-text code wrote is taken back, whatever it was.
    {"end of text takes back a line break", "ab\n~83", "ab\n"},
    {"end of text takes back a tilde that stayed", "ab~~83", "ab\n"},
    {"end of text takes back a line-break code's line break", "~~97~83", "~\n"},
    {"end of text takes a centring mark with it", "ab\x1c~83", "ab\n"},
    {"two centring marks on one line both count to its newline",
     "~98ab\x1c"
     "cd~97",
     blanks(26) + "ab" + blanks(26) + "cd\n\n"},
    {"three centring marks on one line",
     "\x1c"
     "a\x1c"
     "b\x1c"
     "c\n",
     blanks(28) + "a" + blanks(28) + "b" + blanks(28) + "c\n\n"},
    {"~a401 and ~a402 vanish", "<~a401><~a402>", "<><>\n"},
    {"~a4 followed by anything else loses only ~a", "<~a400><~a45>", "<400><45>\n"},
    {"~a and a character other than 4 lose all three", "<~aXy>", "<y>\n"},
    {"~9 and ~8 with other characters lose three", "<~9x><~8y><~99>", "<><><>\n"},
    {"~0 ~b ~c ~d ~e lose three", "<~0ab><~bcd><~cde><~def><~efg>", "<b><d><e><f><g>\n"},
    {"a tilde before Q, 1, f, a high character or a tilde stays", "~Q ~1 ~f ~\xe9 ~~", "~Q ~1 ~f ~\xe9 ~~\n"},
    {"two tildes then 97: the first stays, the block goes on", "~~97~98Hi~97", "~\n" + blanks(25) + "Hi\n\n"},
    // The reader ends the block at the "~97" that the code "~0~" holds as its third character:
    // the centred line goes on into the next block and is not indented.
    {"a block ends inside a code, and a centred line with it", "~98ab~0~97cd\n", "ab97cd\n\n"},
    {"trailing tilde is written", "abc~", "abc~\n"},
    {"code cut short by the end of the input", "ab~9", "ab\n"},
    {"tilde newline dollar joins the lines", "ab~\n$cd", "abcd\n"},
    {"tilde newline without dollar stays", "ab~\nx", "ab~\nx\n"},
    {"tilde CR any dollar vanishes", "ab~\rx$cd", "abcd\n"},
    {"tilde CR without dollar keeps the tilde", "ab~\rxy", "ab~xy\n"},
    // A character 0 is dropped where it stands: it neither ends its block nor moves the rest.
    {"a NUL is dropped, the rest of its block written", "ab\0cd~97ef"s, "abcd\nef\n"},
    {"a NUL keeps its place for the centring", "~98\0\0Hi\n"s, blanks(27) + "Hi\n\n"},
    {"a NUL is one of the look-ahead characters of a code", "<~9\0x><~a\0y><~\0z>"s, "<x><y><~z>\n"},
    {"a NUL counts as one of a block's 511 reads", "\0"s + xs(509) + "~a401", xs(509) + "401\n"},
    {"input character 27 disappears",
     "a\x1b"
     "b",
     "ab\n"},
    {"input character 28 centres like the code", "\x1cHi\n", blanks(29) + "Hi\n\n"},
    // Blocks end after 511 primary reads; look-ahead characters do not count.
    {"code cut at the block boundary: the rest is text", xs(510) + "~a401", xs(510) + "401\n"},
    {"three-character code cut after its tilde and letter", xs(510) + "~0xy", xs(510) + "xy\n"},
    {"look-ahead past the 511th read completes the code", xs(510) + "~97z", xs(510) + "\nz\n"},
    {"look-ahead characters do not count towards the 511 reads", "~Q" + xs(509) + "~a401",
     "~Q" + xs(509) + "401\n"},
    {"tilde CR code cut by the block boundary keeps the tilde", xs(509) + "~\r?$", xs(509) + "~?$\n"},
    {"centred line longer than its block is not indented", "~98" + std::string(600, 'y') + "\n",
     std::string(600, 'y') + "\n\n"},
};

TEST(KvfilterTable, InputBytesGiveExpectedOutputBytes) {
  for (const Case& c : cases) { EXPECT_EQ(filter(c.input), c.output) << c.what; }
}

TEST(KvfilterTable, OutputDoesNotDependOnHowTheInputArrives) {
  for (const Case& c : cases) {
    for (std::size_t piece : {1u, 2u, 3u, 7u}) {
      TrickleSource source(c.input, piece);
      kvfilter::StringSink sink;
      kvfilter::run_filter(source, sink);
      EXPECT_EQ(sink.text(), c.output) << c.what << " (pieces of " << piece << ")";
    }
  }
}

TEST(KvfilterTable, CentringBlanks) {
  struct {
    int newline_at, blanks;
  } rows[] = {{10, 26}, {60, 1}, {61, 1}, {62, 2}, {75, 8}, {0, 31}};
  for (auto r : rows) EXPECT_EQ(kvfilter::centring_blanks(r.newline_at), r.blanks) << r.newline_at;
}

// The block found at the start of text[from, from + size), the reader's buffer being read
// behind the input as it may be (CharSource::readable_past_end).
kvfilter::BlockSpan find_in(const std::string& text, std::size_t from = 0,
                            std::size_t size = std::string::npos) {
  const std::string buffer = text + std::string(kvfilter::CharSource::readable_past_end, '\0');
  auto chars = reinterpret_cast<const unsigned char*>(buffer.data()) + from;
  return kvfilter::find_block(chars, std::min(size, text.size() - from));
}

std::string block_of(const std::string& text) {
  return text.substr(0, static_cast<std::size_t>(find_in(text).length));
}

TEST(KvfilterBlocks, ReaderEndsBlocksAfterLineBreakAndEndOfText) {
  const std::string text = "ab~97cd~83ef";
  kvfilter::BlockSpan span = find_in(text);
  EXPECT_EQ(text.substr(0, static_cast<std::size_t>(span.length)), "ab~97");
  EXPECT_FALSE(span.end_of_file);
  span = find_in(text, 5);
  EXPECT_EQ(text.substr(5, static_cast<std::size_t>(span.length)), "cd~83");
  EXPECT_FALSE(span.end_of_file);
  span = find_in(text, 10);
  EXPECT_EQ(span.length, 2);
  EXPECT_TRUE(span.end_of_file);
}

TEST(KvfilterBlocks, BlockBoundaries) {
  std::string tildes;  // 511 tildes, each with two look-ahead characters that end no block
  for (int i = 0; i < 600; ++i) tildes += "~9x";
  struct {
    const char* what;
    std::string text, block;
  } rows[] = {
      {"the longest block", tildes, tildes.substr(0, kvfilter::block_capacity)},
      {"a look-ahead tilde starts no code", "~~97" + xs(600), "~~97" + xs(508)},
      {"nor does a second look-ahead tilde", "~9~97" + xs(600), "~9~97" + xs(508)},
      {"a tilde after a code's first look-ahead is read", "~0~97zz", "~0~97"},
      {"511 primary reads at the end of the input", xs(511), xs(511)},
      {"a tilde as the 511th read takes its look-ahead", xs(510) + "~97zz", xs(510) + "~97"},
      {"a tilde's look-ahead at the end stores nothing", "ab~", "ab~"},
  };
  for (const auto& r : rows) EXPECT_EQ(block_of(r.text), r.block) << r.what;
  // A block of 511 primary reads is whole: the input's end is met only by the next read.
  EXPECT_FALSE(find_in(xs(511)).end_of_file);
  EXPECT_TRUE(find_in(xs(510)).end_of_file);
}

TEST(KvfilterCodes, CodeCutByTheBlockEndLooksNoFurther) {
  // Each code is cut by the block's end; the characters behind the block would complete it
  // into another code.
  using kvfilter::CodeKind;
  struct {
    std::string in_block, behind;
    CodeKind kind;
    int width;
  } rows[] = {
      {"~a", "401", CodeKind::dropped, 3},     {"~a4", "01", CodeKind::dropped, 2},
      {"~a40", "1", CodeKind::dropped, 2},     {"~9", "7", CodeKind::dropped, 3},
      {"~8", "3", CodeKind::dropped, 3},       {"~\n", "$", CodeKind::plain_tilde, 1},
      {"~\rx", "$", CodeKind::plain_tilde, 1}, {"~", "97", CodeKind::plain_tilde, 1},
  };
  for (const auto& r : rows) {
    const std::string text = r.in_block + r.behind + "    ";  // four characters readable behind any code
    auto chars = reinterpret_cast<const unsigned char*>(text.data());
    kvfilter::Code code = kvfilter::classify_code(chars, 0, static_cast<int>(r.in_block.size()));
    EXPECT_EQ(code.kind, r.kind) << r.in_block;
    EXPECT_EQ(code.width, r.width) << r.in_block;
  }
}

}  // namespace
