// The program rule of the path layer: which host file a DOS program name stands for.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_path_detail.h"
#include "platform/dos/program_search.h"

namespace platform {

using namespace path_detail;

std::string resolve_program_file(std::string_view dos_path) {
  std::string host;
  if (!resolve_path(dos_path, host)) return std::string();
  if (is_executable(host)) return host;
  if (has_program_extension(dos_path)) {
    std::string bare;
    if (resolve_path(dos_path.substr(0, dos_path.size() - 4), bare) && is_executable(bare)) return bare;
  }
  set_dos_error(dos_file_not_found);
  return std::string();
}

namespace {

// How a directory answered the search: from a kept listing (its mark, which tells later
// whether the same question would get the same answer), or by the program's exact name
// without one, and whether it held an entry of one of the names other than the program
// found (such an entry could become a program by its mode alone, which changes no listing).
struct DirectoryAnswer {
  std::uint64_t mark = 0;  // 0: no kept listing answered
  bool by_exact_name = false;
  bool other_entry = false;

  // An answer that stays while its listing is as it was (the program found, if any, is
  // asked again whether it is one).
  bool lasting(const std::string& program) const {
    return !other_entry && (mark != 0 || (by_exact_name && !program.empty()));
  }
};

// The first of the candidate names that is a program in the directory, by the ".exe"/".com"
// rule; empty when none is. The directory is read once for all of them, and a name it does
// not hold costs no call of the host. "." is the current directory, reported by its full
// host path, as the path layer names it.
std::string search_directory(const std::string& dir, const std::vector<std::string>& names,
                             DirectoryAnswer& answer) {
  if (names.empty()) return std::string();
  // Each candidate, then the name without its program extension where it has one; a name
  // met before ("touch" after "touch.com") found no program then and is not asked again.
  std::vector<std::string> asked;
  auto ask = [&asked](std::string name) {
    if (!name.empty() && std::find(asked.begin(), asked.end(), name) == asked.end()) asked.push_back(std::move(name));
  };
  for (const auto& c : names) {
    ask(c);
    if (has_program_extension(c)) ask(c.substr(0, c.size() - 4));
  }
  std::vector<std::string> found;
  // The first candidate under its exact name comes before every other case and alias of
  // it and before the other candidates: a program found so needs no listing of the
  // directory (the one that holds it is often the largest on PATH). A kept listing answers
  // without that question.
  bool listed = kept_entries_for(dir, asked, found, &answer.mark);
  if (!listed && is_executable(dir == "." ? names[0] : join(dir, names[0]))) {
    std::string host_dir = dir == "." ? host_cwd() : dir;
    if (!host_dir.empty()) {
      answer.by_exact_name = true;
      return join(host_dir, names[0]);
    }
  }
  if (!listed && !entries_for(dir, asked, found)) {
    // A directory that may be searched but not read: each name is asked for by itself.
    std::string program;
    for (const auto& c : names)
      if (!(program = dir == "." ? resolve_program_file(c) : resolve_program_in(dir, c)).empty()) break;
    return program;
  }
  std::string host_dir = dir;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    if (found[k].empty()) continue;
    if (dir == "." && host_dir == ".") {
      host_dir = host_cwd();
      if (host_dir.empty()) return std::string();
    }
    std::string host = join(host_dir, found[k]);
    if (is_executable(host)) return host;
    answer.other_entry = true;
  }
  return std::string();
}

// PATH's directories in the order of the search: the current directory first, and a
// directory named again left out (an empty entry names "."): it cannot hold the program when
// it did not the first time, and reading it again would cost a full listing. Made again only
// when PATH changes; `made` counts the times.
struct SearchOrder {
  bool set = false;
  std::string path;
  std::vector<std::string> dirs;
  std::uint64_t made = 0;
};

const SearchOrder& search_order() {
  static SearchOrder order;
  const char* path = std::getenv("PATH");
  if (order.made > 0 && order.set == (path != nullptr) && (!path || order.path == path)) return order;
  order.set = path != nullptr;
  order.path = path ? path : "";
  order.dirs = {"."};
  for (std::string& d : path_directories())
    if (std::find(order.dirs.begin(), order.dirs.end(), d) == order.dirs.end()) order.dirs.push_back(std::move(d));
  ++order.made;
  return order;
}

// The searches of the last programs asked for. Between the commands of a build the same few
// programs are searched for in the same directories. A search is remembered when every
// directory up to the program's gave a lasting answer; asked again (in a search order made
// from the same PATH), a directory whose kept listing has the mark it had then answers as it
// did, and only one whose listing changed, or that had none, is searched again, to give the
// same answer or end the remembered search; a program found under its exact name is only
// asked whether it still is one. A program of the current directory is not remembered: the
// path of that directory names it.
struct RememberedSearch {
  std::uint64_t order = 0;           // SearchOrder::made then
  std::vector<std::uint64_t> marks;  // of each directory up to the program's
  std::string program;
  bool by_exact_name = false;  // found so: it is the answer while it is a program, listing or not
};

std::unordered_map<std::string, RememberedSearch>& remembered_searches() {
  static std::unordered_map<std::string, RememberedSearch> searches;
  return searches;
}

bool still_holds(RememberedSearch& search, const SearchOrder& order, const std::vector<std::string>& names) {
  if (search.order != order.made) return false;
  std::size_t last = search.marks.size() - 1;
  bool asked = false;  // whether the program was asked again for being one
  for (std::size_t k = 0; k <= last; ++k) {
    if (k == last && search.by_exact_name) break;
    const std::string& dir = order.dirs[k];
    if (search.marks[k] != 0 && kept_listing_mark(dir) == search.marks[k]) continue;
    DirectoryAnswer answer;
    std::string program = search_directory(dir, names, answer);
    if (program != (k == last ? search.program : std::string()) || !answer.lasting(program)) return false;
    search.marks[k] = answer.mark;
    asked = asked || k == last;
  }
  return asked || is_executable(search.program);
}

}  // namespace

std::string program_on_path(const std::vector<std::string>& names) {
  if (names.empty()) return std::string();
  const SearchOrder& order = search_order();
  auto& searches = remembered_searches();
  if (auto at = searches.find(names[0]); at != searches.end()) {
    if (still_holds(at->second, order, names)) return at->second.program;
    searches.erase(at);
  }
  RememberedSearch search;
  search.order = order.made;
  bool lasting = true;
  std::string found;
  for (const std::string& dir : order.dirs) {
    DirectoryAnswer answer;
    found = search_directory(dir, names, answer);
    lasting = lasting && answer.lasting(found);
    search.marks.push_back(answer.mark);
    search.by_exact_name = answer.by_exact_name;
    if (!found.empty()) break;
  }
  if (lasting && !found.empty() && search.marks.size() > 1) {
    if (searches.size() >= 64) searches.clear();
    search.program = found;
    searches.emplace(names[0], std::move(search));
  }
  return found;
}

std::string resolve_program_in(const std::string& host_directory, std::string_view name) {
  std::string host = join(host_directory, lookup_component(host_directory, std::string(name)));
  if (is_executable(host)) return host;
  if (has_program_extension(name)) {
    std::string bare_name(name.substr(0, name.size() - 4));
    std::string bare = join(host_directory, lookup_component(host_directory, bare_name));
    if (is_executable(bare)) return bare;
  }
  set_dos_error(dos_file_not_found);
  return std::string();
}

}  // namespace platform
