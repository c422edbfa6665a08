#include "kvfilter/fuzz/reference/char_source.h"

namespace kvfilter_reference {

bool CharSource::refill() {
    if (exhausted_) return false;
    long got = fill(buffer_, buffer_size);
    if (got <= 0) {
        // A failed read ends the input as well; failed() lets the caller tell the two apart.
        if (got < 0) failed_ = true;
        exhausted_ = true;
        next_ = limit_ = buffer_;
        return false;
    }
    next_ = buffer_;
    limit_ = buffer_ + got;
    return true;
}

}  // namespace kvfilter_reference
