// forj: a small make utility.
#include "forj/startup.h"
#include "platform/dos/file_size_limit.h"

int main(int argc, char** argv) {
  platform::fail_writes_past_file_size_limit();
  return forj::forj_main(argc, argv, forj::host_layer());
}
