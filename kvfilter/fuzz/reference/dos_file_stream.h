// The filter's input and output on the host layer's DOS files (text mode for both).
#pragma once

#include "kvfilter/fuzz/reference/char_sink.h"
#include "kvfilter/fuzz/reference/char_source.h"
#include "platform/dos/dos_file.h"

namespace kvfilter_reference {

// Holds only a reference, so the file must outlive the source.
class DosFileSource : public CharSource {
public:
    explicit DosFileSource(platform::DosFile& file) : file_(file) {}

protected:
    long fill(unsigned char* buffer, std::size_t capacity) override {
        std::size_t got = file_.read(buffer, capacity);
        // A read of 0 bytes can mean the end or an error; -1 makes refill() set failed_ as well as
        // end the input.
        if (got == 0 && file_.error()) return -1;
        return static_cast<long>(got);
    }

private:
    platform::DosFile& file_;
};

class DosFileSink : public CharSink {
public:
    explicit DosFileSink(platform::DosFile& file) : file_(file) {}

protected:
    bool drain(const unsigned char* chars, std::size_t count) override {
        // A short write counts as failure, after which the base class hands on no further pieces.
        return file_.write(chars, count) == count;
    }

private:
    platform::DosFile& file_;
};

}  // namespace kvfilter_reference
