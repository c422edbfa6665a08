// Runs a real program in a directory of the test's own and collects what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace program_test {

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

// A fresh temporary directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvtest.XXXXXX").string();
        // mkdtemp overwrites the X's in place, so pattern holds the real directory name only after
        // this call.
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories((path_ / name).parent_path());
        std::ofstream(file(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
    // Sets a file's modification time, in seconds since 1970.
    void set_time(const std::string& name, long seconds) const {
        struct utimbuf times{seconds, seconds};
        utime(file(name).c_str(), &times);
    }
    long time_of(const std::string& name) const {
        struct stat st{};
        // -1 stands for a missing file, so it compares as older than any time since 1970.
        if (stat(file(name).c_str(), &st) != 0) return -1;
        return static_cast<long>(st.st_mtime);
    }

private:
    std::filesystem::path path_;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Runs the program with the arguments in the directory; env holds NAME=value settings
// added to (or, with an empty value, removed from) the test's environment.
inline Output run_in(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {},
                     const std::string& input = "") {
    std::string base = dir + "/.run";
    std::filesystem::create_directories(base);
    std::string out_path = base + "/out", err_path = base + "/err", in_path = base + "/in";
    std::ofstream(in_path, std::ios::binary) << input;
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // These opens come before chdir because the paths are built from dir, which may be
        // relative. A relative program path, by contrast, is looked up after it, inside dir.
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        std::string name = program;
        argv.push_back(name.data());
        // execv wants writable strings; the copies are complete before their pointers are taken,
        // so none of them moves.
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    Output o;
    // A program ended by signal 9 gives 137, as in a shell.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    o.out = slurp(out_path);
    o.err = slurp(err_path);
    // Removed before returning, so a test that looks through the directory finds no .run in it.
    std::filesystem::remove_all(base);
    return o;
}

}  // namespace program_test
