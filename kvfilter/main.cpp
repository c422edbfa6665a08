// kvfilter file: removes the mail host's formatting codes from a received message file and
// puts the result in its place. The result is built in "filter_.tmp"; the file is replaced
// only once the result is complete, and in no way that could leave neither of the two.
// A link is filtered where it leads and stays a link; a read-only file is left alone.
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kvfilter/file_stream.h"
#include "kvfilter/input_file.h"
#include "kvfilter/run_filter.h"
#include "kvfilter/work_file.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_size_limit.h"
#include "platform/dos/interrupt.h"

namespace {

constexpr const char* work_file = "filter_.tmp";

// Every failure is told the same way: the banner, then what went wrong; status 255.
[[gnu::format(printf, 1, 2)]] int refuse(const char* format, ...) {
  std::printf("\nKVFILTER v1.3 - Mirvano filter program (part of the KORVEL ");
  std::printf("package)\n");
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  return 255;
}

// What an interrupt must still write out: the result so far stays behind in the work file.
kvfilter::CharSink* pending_sink = nullptr;

void abort_filter() {
  if (pending_sink) pending_sink->flush();
  std::printf("\n                          KVFILTER v1.3 ABORT...\n\n");
  std::exit(255);  // flushes and closes the standard streams; the input is untouched
}

const char* last_error() { return platform::dos_error_text(platform::dos_error()); }

// True when the path names the work file itself: creating the work file would empty it.
bool is_work_file(const char* dos_path) {
  std::string input_host, work_host;
  if (!platform::resolve_path(dos_path, input_host) || !platform::resolve_path(work_file, work_host))
    return false;
  std::error_code ignored;
  return std::filesystem::equivalent(input_host, work_host, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  platform::fail_writes_past_file_size_limit();
  platform::install_interrupt(abort_filter);

  if (argc != 2) {
    return refuse(
        "\n           kvfilter file   (where file is the filename"
        "\n                            to be filtered)\n\n");
  }
  const char* path = argv[1];

  kvfilter::InputFile target;
  kvfilter::WorkFile work;
  int input = -1;
  {
    // The input's name and the work file's are looked up in one batch, before anything is
    // changed, so no kernel watch is set on their directory: letting go of one, at the end
    // of the run, waits out a grace period of the kernel's (up to tens of milliseconds on a
    // busy machine, as long as a whole run on a short message). The work file is made as the
    // batch's last step; nothing is looked up after it.
    platform::LookupBatch lookups;
    input = kvfilter::open_input(path);
    if (input < 0) return refuse("\n<%s> is not a valid path/filename... \n\n", path);
    if (!kvfilter::locate_input(path, target)) {
      return refuse("\n<%s> is not a valid path/filename... \n\n", path);
    }
    if (is_work_file(path)) {
      return refuse("\n<%s> is the filter's own work file and cannot be filtered... \n\n", path);
    }

    if (target.read_only) return refuse("\n<%s> is read-only and is left as it was... \n\n", path);
    switch (work.create(work_file)) {
      case kvfilter::WorkFile::Outcome::created:
        break;
      case kvfilter::WorkFile::Outcome::held_by_another_run:
        return refuse(
            "\n%s is in use by another kvfilter run in this directory; <%s> is left as it was... \n\n",
            work_file, path);
      case kvfilter::WorkFile::Outcome::failed:
        return refuse("\n%s cannot be created here (%s); <%s> is left as it was... \n\n", work_file,
                      last_error(), path);
    }
  }
  kvfilter::FileSource source(input);
  kvfilter::FileSink sink(work.descriptor());
  pending_sink = &sink;
  kvfilter::run_filter(source, sink, platform::poll_interrupt);
  pending_sink = nullptr;

  // A result cut short by a read or write error must never take the place of the input.
  if (source.failed()) {
    platform::set_dos_error_from_errno(source.error_number());
    const std::string why = last_error();
    work.remove();
    return refuse("\n<%s> could not be read to its end (%s); it is left as it was... \n\n", path,
                  why.c_str());
  }
  if (sink.failed() || !work.close_for_writing()) {
    if (sink.failed()) platform::set_dos_error_from_errno(sink.error_number());
    const std::string why = last_error();
    work.remove();
    return refuse("\n%s could not be written (%s); <%s> is left as it was... \n\n", work_file, why.c_str(),
                  path);
  }
  ::close(input);

  // The last moment an interrupt may end the run: from here on the input is being replaced.
  // The replacement renames the work file over the input in one step, or, on another file
  // system, copies it beside the input and renames the copy over it; the work file goes
  // only once the input holds the result, so neither text is ever lost.
  platform::poll_interrupt();
  // The work file stays held until the input holds the result.
  if (!platform::replace_host_file(work.host_path(), target.host_target)) {
    return refuse(
        "\n<%s> could not be replaced (%s); it is left as it was, and the filtered text is in %s... \n\n",
        path, last_error(), work_file);
  }
  return 0;
}
