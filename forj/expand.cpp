#include "forj/expand.h"

#include <cstring>

#include "forj/diagnostics.h"

namespace forj {

namespace {

struct Output {
    char* at;     // next free place in the line buffer
    int budget;   // characters left before the line counts as too long
};

void check_budget(const Make& make, const Output& out) {
    if (out.budget <= 0) syntax_error(make.line_number, "expanded line too line");
}

void expand(Make& make, Output& out, std::string_view source) {
    std::size_t i = 0;
    while (i < source.size()) {
        char c = source[i];
        if (c != '$' || i + 1 == source.size()) {
            // A '$' at the very end stands for itself.
            *out.at++ = c;
            --out.budget;
            check_budget(make, out);
            ++i;
            continue;
        }
        std::string_view name;
        char open = source[i + 1];
        if (open == '(' || open == '{') {
            char close = open == '(' ? ')' : '}';
            std::size_t start = i + 2;
            std::size_t end = source.find(close, start);
            if (end == std::string_view::npos) {
                name = source.substr(start);
                i = source.size();
            } else {
                name = source.substr(start, end - start);
                i = end + 1;
            }
        } else {
            name = source.substr(i + 1, 1);
            i += 2;
        }
        Macro* macro = make.macros.find_macro(name);
        if (!macro) macro = make.macros.define_macro(name, "");
        if (macro->busy) fatal("infinitely recursive macro %s", macro->name.c_str());
        macro->busy = true;
        expand(make, out, macro->value);
        macro->busy = false;
        check_budget(make, out);
    }
}

}  // namespace

void expand_line(Make& make, LineBuffer& buffer) {
    std::size_t length = strnlen(buffer.data(), buffer.size() - 1);
    std::memcpy(make.expansion_copy.data(), buffer.data(), length);
    make.expansion_copy[length] = '\0';
    Output out{buffer.data(), static_cast<int>(line_buffer_size) - 1};
    expand(make, out, std::string_view(make.expansion_copy.data(), length));
    *out.at = '\0';
}

}  // namespace forj
