// Macro expansion: $(NAME), ${NAME} and single-character references such as $@ and $$.
#pragma once

#include <string_view>

#include "forj/make_state.h"

namespace forj {

// Expands the references of the text in the buffer in place. The result holds at most 1,022
// characters; a longer one ends the run with "expanded line too line".
void expand_line(Make& make, LineBuffer& buffer);

}  // namespace forj
