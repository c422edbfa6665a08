// The client's seven screen attributes (background in the high four bits, foreground in the
// low four). They never change at run time.
#pragma once

constexpr int attr_normal = 0x1F;  // white on blue: menu bar, labels, prompts, key-help words
constexpr int attr_status = 0x2F;  // white on green: the message line of show_status
constexpr int attr_error = 0x4F;   // white on red: press_any_key, error headlines
constexpr int attr_prompt = 0x1E;  // yellow on blue: the address prompts
constexpr int attr_field = 0x1B;   // light cyan on blue: field texts, status values, key names, boxes
constexpr int attr_title = 0x0F;   // bright white on black: the title and the closing notices
constexpr int attr_black = 0x00;   // black on black: clearing
