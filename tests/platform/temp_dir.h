// A scratch directory for one test: created fresh, made the current directory, and
// removed with the previous current directory restored afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TempDir {
public:
    TempDir() {
        old_ = std::filesystem::current_path();
        // A valid DOS name, so that no alias in /tmp shifts while tests run side by side.
        char pattern[] = "/tmp/kvXXXXXX";
        path_ = std::filesystem::canonical(::mkdtemp(pattern)).string();
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes bytes exactly as given, creating the directories on the way.
    void write(const std::string& name, const std::string& bytes, bool executable = false) const {
        std::string full = *this / name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
        if (executable) ::chmod(full.c_str(), 0755);
    }
    void mkdir(const std::string& name) const { std::filesystem::create_directories(*this / name); }

    static std::string read(const std::string& full) {
        std::ifstream in(full, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path old_;
    std::string path_;
};
