// Buffered input for the filter. Characters are taken from a buffer inline; only refilling
// the buffer goes through the virtual fill(), so the hot path makes no call per character.
#pragma once

#include <cstddef>
#include <cstring>

namespace kvfilter_reference {

class CharSource {
public:
    static constexpr int end = -1;

    virtual ~CharSource() = default;

    // The next character (0-255), or end once the input is exhausted; end stays end.
    int get() {
        if (next_ == limit_ && !refill()) return end;
        return *next_++;
    }

    // The characters buffered now (refilling first when none are); empty at the end.
    std::size_t available() {
        if (next_ == limit_) refill();
        return static_cast<std::size_t>(limit_ - next_);
    }
    const unsigned char* peek() const { return next_; }
    void skip(std::size_t count) { next_ += count; }

    // True when the input could not be read to its end (not the same as its end).
    bool failed() const { return failed_; }

protected:
    // Puts up to capacity characters into buffer; returns how many (0 at the end), or -1 on
    // a read error.
    virtual long fill(unsigned char* buffer, std::size_t capacity) = 0;

    // For sources that already hold all their characters in memory.
    void use_whole(const unsigned char* data, std::size_t size) {
        next_ = data;
        limit_ = data + size;
        exhausted_ = true;
    }

private:
    bool refill();

    static constexpr std::size_t buffer_size = 64 * 1024;
    unsigned char buffer_[buffer_size];
    const unsigned char* next_ = buffer_;
    const unsigned char* limit_ = buffer_;
    bool exhausted_ = false;
    bool failed_ = false;
};

// All the input in one piece of memory (tests, the fuzzer).
class MemorySource : public CharSource {
public:
    MemorySource(const void* data, std::size_t size) {
        use_whole(static_cast<const unsigned char*>(data), size);
    }

protected:
    long fill(unsigned char*, std::size_t) override { return 0; }
};

}  // namespace kvfilter_reference
