// What the receive screen's batch actions share: the one-character questions and the
// choice between the tagged messages and the highlighted one.
#pragma once

#include <functional>

// The answer to a Y/N question: Escape, yes ('Y' or 'y') or anything else.
enum class YesNo { escape, yes, no };

// A question on the message line (show_status and a beep) with its answer field, preset
// to "y", in attr_status at row 24.
YesNo ask_on_status_line(const char* question, int answer_column);

// A question written on row 24 in attr_normal from `column` after the row is blanked, with
// its answer field in attr_normal, preset to `preset`.
YesNo ask_on_row(const char* question, int column, int answer_column, char preset);

// action_mode: what a batch action works on.
enum ActionMode { mode_cancelled = 0, mode_all_tagged = 1, mode_highlighted = 2 };

// Asks about the tagged messages when there are any (the question on the message line);
// with no tag the action works on the highlighted message (mode_all_tagged, which then means
// it). A yes shows the highlighted row in attr_normal, so no row looks chosen during the
// batch.
int choose_messages(const char* tagged_question, int answer_column);

// True when the batch walks the tagged messages rather than the highlighted one.
bool batch_is_tagged(int action_mode);

// The list positions a batch handles, in list order: every tagged one, or the highlighted.
// `handle` gets the position and returns false to end the batch early. False when it did.
bool for_each_chosen(int action_mode, const std::function<bool(int position)>& handle);

// Rows 22 and 23 blanked in attr_black before an action writes below the list.
void blank_legend_rows();

// Row 24 blanked in attr_normal for a question of its own.
void blank_question_row();

// The highlighted list row drawn in attr_normal.
void unhighlight_row();
