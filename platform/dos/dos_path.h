// DOS paths on the host.
//
// Programs name files with DOS paths: a drive letter and either '\' or '/' between the
// components. Drive C: is the host root, so C:\home\ann\mail is /home/ann/mail. Other
// drive letters are set by NET USE and kept in the environment as KVHOST_DRIVE_<letter>
// (for example KVHOST_DRIVE_F=/net/fileserv/pkg), so the programs started afterwards see
// them. "\\server\share\dir" is found under KVHOST_UNC_ROOT (default /net). A relative
// path is relative to the process's current directory.
//
// A component that does not exist under its exact name matches case-insensitively, as on
// a DOS disk; a host name that is not a valid 8.3 name is known by a short alias (first
// six characters, '~', a digit, first three of the extension, in upper case) that is
// resolved back on every lookup. Every path this layer reports uses those aliases, so a
// reported path never holds a character a DOS program cannot type back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Name of the environment variable that maps a drive letter ("KVHOST_DRIVE_F").
std::string drive_variable(char letter);

// Where "\\server\share" is found: KVHOST_UNC_ROOT, else "/net" (the automounter's).
std::string unc_root();

// Host directory that a drive letter stands for: "/" for C:, the mapping for the
// others; empty (DOS error: invalid drive) when the letter is not mapped.
std::string drive_root(char letter);

// True for a name DOS accepts as one path component: one to eight characters, optionally
// a dot and one to three more, none of them a blank, a control code or one of
// . " / \ [ ] : | < > + = ; , * ?  (the dot only as the separator).
bool is_valid_dos_name(std::string_view name);

// Translates a DOS path into a host path. Existing components are matched exactly, then
// case-insensitively, then by alias; a component that is not found (a file about to be
// created) is kept as written. ".." never climbs above a drive's root. False, with the
// DOS error number set, for an unknown drive or an empty path.
bool resolve_path(std::string_view dos_path, std::string& host_path);

// The DOS form of an absolute host path ("C:\home\ann\mail", aliases for components that
// are not DOS names, the drive letter of a mapped drive when the path lies under it).
std::string dos_form(const std::string& host_path);

// The DOS 8.3 name under which a host directory entry is listed: the name itself when it
// is a valid DOS name, else its alias among the names of that directory.
std::string dos_name_in(const std::string& host_directory, const std::string& host_name);

// The DOS names of all the entries of one host directory, in the order given: each name
// itself when it is a valid DOS name, else its alias. Of valid names that differ only in
// case, the first in byte order keeps itself and the others get aliases. Aliases depend on
// the whole directory, so they are always worked out from the full list of its names.
std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names);

// Letter of the current drive: the mapped drive whose root holds the current directory
// (the deepest one), else 'C'.
char current_drive();

// Writes the current directory in DOS form ("C:\home\ann") into the buffer, which holds
// size bytes including the terminating zero. A directory that does not fit is refused
// (false, DOS error dos_buffer_too_small, the buffer emptied), never cut.
bool get_current_directory(char* buffer, std::size_t size);
std::string current_directory();

// Changes the process's current directory (the path may name another drive).
bool change_directory(std::string_view dos_path);

// Deletes a file (never a directory).
bool delete_file(std::string_view dos_path);

// Renames a file or directory; refused when the new name exists already (as on DOS).
bool rename_file(std::string_view dos_from, std::string_view dos_to);

// Renames a file over an existing one in one step, so the target is never missing:
// for the programs that replace a file with the copy they have rewritten.
bool replace_file(std::string_view dos_from, std::string_view dos_to);

// Modification time of a file in seconds since 1970 (host clock). False with
// dos_file_not_found / dos_path_not_found when there is no such file, with another DOS
// error for any other failure.
bool get_file_time(std::string_view dos_path, std::int64_t& seconds);

// Sets an existing file's modification time (the file is never created).
bool set_file_time(std::string_view dos_path, std::int64_t seconds);

// True when the path names an existing regular file. A name ending in ".exe" or ".com"
// that does not exist under that name also counts when the host executable without the
// extension exists ("kvfilter.exe" is the host program "kvfilter").
bool file_exists(std::string_view dos_path);

// True when the path names an existing directory.
bool directory_exists(std::string_view dos_path);

// The host file a DOS program name stands for, following the ".exe"/".com" rule above;
// empty when there is none.
std::string resolve_program_file(std::string_view dos_path);

// The same for a program name (no directory part) inside a host directory, such as one of
// PATH's, which needs no translation from DOS form.
std::string resolve_program_in(const std::string& host_directory, std::string_view name);

// The argument of a program started from a DOS command line in host form: a DOS path
// with a drive letter ("F:\etc\x", "c:/tmp", "F:") always; any other word when it names
// an existing file or directory by a DOS path ("sub\x.txt", an alias, another case),
// relative when it was relative. Any other text unchanged.
std::string host_argument(const std::string& word);

}  // namespace platform
