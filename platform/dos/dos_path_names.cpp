// DOS names of host entries: the 8.3 rule and the aliases of names that break it.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/dos_path_detail.h"
#include "platform/dos/dos_path_names.h"

namespace platform {

using namespace path_detail;

namespace {

// Characters DOS accepts inside a name (the dot is the separator, not a character).
bool valid_name_char(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

}  // namespace

bool is_valid_dos_name(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  auto dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base)
    if (!valid_name_char(c)) return false;
  for (char c : ext)
    if (!valid_name_char(c)) return false;
  return true;
}

std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names) {
  std::vector<std::string> result(host_names.size());
  std::unordered_set<std::string> taken;
  std::vector<std::size_t> need_alias, valid;
  std::unordered_map<std::string, unsigned> next_number;
  for (std::size_t i = 0; i < host_names.size(); ++i)
    (is_valid_dos_name(host_names[i]) ? valid : need_alias).push_back(i);
  // Valid names that differ only in case are one name to DOS: the first in byte order keeps
  // it (the one a case-insensitive lookup finds), the others are known by aliases, so that
  // each of them can still be named.
  std::sort(valid.begin(), valid.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  for (std::size_t i : valid) {
    if (taken.insert(upper(host_names[i])).second) result[i] = host_names[i];
    else need_alias.push_back(i);
  }
  // Aliases are handed out in name order, so the same directory always gives the same.
  std::sort(need_alias.begin(), need_alias.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  auto clean = [](std::string_view part) {
    std::string out;
    for (char c : part) {
      if (c == ' ' || c == '.') continue;
      out.push_back(valid_name_char(c) ? upper_char(c) : '_');
    }
    return out;
  };
  for (std::size_t i : need_alias) {
    std::string_view name = host_names[i];
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    auto dot = name.find_last_of('.');
    std::string base = clean(name.substr(0, dot));
    std::string ext = dot == std::string_view::npos ? std::string() : clean(name.substr(dot + 1));
    if (ext.size() > 3) ext.resize(3);
    if (base.empty()) base = "_";
    // Names sharing a stem go on from the last number given to it, so a directory of
    // thousands of such names takes no quadratic time.
    unsigned& next = next_number[base + "." + ext];
    for (unsigned n = next ? next : 1;; ++n) {
      std::string tail = "~" + std::to_string(n);
      std::string candidate = base.substr(0, std::min<std::size_t>(base.size(), 8 - tail.size())) + tail;
      if (!ext.empty()) candidate += "." + ext;
      if (taken.insert(candidate).second) {
        result[i] = candidate;
        next = n + 1;
        break;
      }
    }
  }
  return result;
}

std::string dos_name_in(const std::string& host_directory, const std::string& host_name) {
  // A valid name without lower-case letters comes first among the names that differ from
  // it only in case, so it always keeps itself.
  if (is_valid_dos_name(host_name) &&
      std::none_of(host_name.begin(), host_name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return host_name;
  std::vector<std::string> names;
  if (list_names(host_directory, names)) {
    auto at = std::find(names.begin(), names.end(), host_name);
    if (at != names.end()) {
      // A valid name keeps itself unless another case of it comes first.
      if (is_valid_dos_name(host_name) && std::none_of(names.begin(), names.end(), [&](const std::string& n) {
            return n < host_name && same_ignoring_case(n, host_name);
          }))
        return host_name;
      return dos_names_of(names)[at - names.begin()];
    }
  }
  return dos_names_of({host_name})[0];
}

}  // namespace platform
