// Compiled with -fsyntax-only by the include-scope tests: the one header a test names, seen
// through the include folders of the target it stands for.
#include KV_PROBE_HEADER
