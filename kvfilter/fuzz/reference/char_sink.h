// Buffered output for the filter: characters are gathered inline and handed on in large
// pieces through the virtual drain(), never one call per character.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace kvfilter_reference {

class CharSink {
public:
    virtual ~CharSink() = default;

    void put(unsigned char c) {
        if (used_ == buffer_size) flush();
        buffer_[used_++] = c;
    }

    void put(const unsigned char* chars, std::size_t count) {
        if (count > buffer_size - used_) {
            flush();
            if (count >= buffer_size) {
                hand_on(chars, count);
                return;
            }
        }
        std::memcpy(buffer_ + used_, chars, count);
        used_ += count;
    }

    void put_blanks(std::size_t count) {
        while (count > 0) {
            if (used_ == buffer_size) flush();
            std::size_t n = count < buffer_size - used_ ? count : buffer_size - used_;
            std::memset(buffer_ + used_, ' ', n);
            used_ += n;
            count -= n;
        }
    }

    // Room for at least count characters (count up to room_limit) to be written in place,
    // then taken in with commit(end of what was written).
    static constexpr std::size_t room_limit = 16 * 1024;
    unsigned char* room(std::size_t count) {
        if (count > buffer_size - used_) flush();
        return buffer_ + used_;
    }
    void commit(const unsigned char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    // Hands on everything gathered so far.
    void flush() {
        if (used_ > 0) hand_on(buffer_, used_);
        used_ = 0;
    }

    // True once a piece could not be written; later pieces are dropped.
    bool failed() const { return failed_; }

protected:
    // Writes count characters; false on a write error.
    virtual bool drain(const unsigned char* chars, std::size_t count) = 0;

private:
    void hand_on(const unsigned char* chars, std::size_t count) {
        if (!failed_ && !drain(chars, count)) failed_ = true;
    }

    static constexpr std::size_t buffer_size = 64 * 1024;
    unsigned char buffer_[buffer_size];
    std::size_t used_ = 0;
    bool failed_ = false;
};

// Collects the output in memory (tests, the fuzzer).
class StringSink : public CharSink {
public:
    ~StringSink() override = default;
    const std::string& text() {
        flush();
        return text_;
    }

protected:
    bool drain(const unsigned char* chars, std::size_t count) override {
        text_.append(reinterpret_cast<const char*>(chars), count);
        return true;
    }

private:
    std::string text_;
};

}  // namespace kvfilter_reference
