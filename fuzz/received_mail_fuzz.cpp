// What the client takes out of a received message ("korvel.rec"): the sender, the subject
// and a uuencoded block's name from its "begin 644" line, on any file contents. Every field
// stays terminated inside its size.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "client/receive/message_fetch.h"
#include "client/receive/receive_state.h"
#include "client/state/reply_fields.h"
#include "platform/console/keyboard.h"

namespace {

template <std::size_t N>
void check_terminated(const char (&field)[N]) {
  if (!std::memchr(field, '\0', N)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/kvfzXXXXXX";
  if (!::mkdtemp(pattern) || ::chdir(pattern) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream("korvel.rec", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // The first byte says whether a forward is under way (the begin line is passed over then).
  reply_fields = {};
  receive_state.binary_name[0] = '\0';
  reply_fields.last_key = size > 0 && data[0] & 1 ? platform::keys::f8 : platform::keys::f2;
  extract_headers();
  check_terminated(reply_fields.reply_address);
  check_terminated(reply_fields.reply_subject);
  check_terminated(receive_state.binary_name);
  return 0;
}
