/*
 * Settles which messages a batch action works on and walks them. choose_messages turns the answer
 * about the tagged messages into a mode, which for_each_chosen weighs with
 * receive_state.tagged_count before it calls the handler. Both kinds of question read their answer
 * on row 24 through answer_of.
 */
#include "client/receive/action_choice.h"

#include "client/receive/receive_state.h"
#include "client/state/attributes.h"
#include "client/state/message_line.h"
#include "winlib/input_field.h"
#include "winlib/screen.h"

namespace {

YesNo answer_of(int result, const char* answer) {
  // Escape is tested first, because the answer may still hold its preset 'y' and would read as a
  // yes.
  if (result == input_cancelled) return YesNo::escape;
  return answer[0] == 'Y' || answer[0] == 'y' ? YesNo::yes : YesNo::no;
}

}  // namespace

YesNo ask_on_status_line(const char* question, int answer_column) {
  set_message("%s", question);
  show_status();
  beep();
  char answer[2] = "y";
  int result = input_field(answer, 1, 24, answer_column, attr_status, 0);
  return answer_of(result, answer);
}

YesNo ask_on_row(const char* question, int column, int answer_column, char preset) {
  blank_question_row();
  put_text(question, 24, column, attr_normal);
  char answer[2] = {preset, '\0'};
  int result = input_field(answer, 1, 24, answer_column, attr_normal, 0);
  return answer_of(result, answer);
}

int choose_messages(const char* tagged_question, int answer_column) {
  // For this mode batch_is_tagged still finds a count of 0, so the highlighted message is handled.
  if (receive_state.tagged_count <= 0) return mode_all_tagged;
  switch (ask_on_status_line(tagged_question, answer_column)) {
    case YesNo::escape:
      return mode_cancelled;
    case YesNo::yes:
      unhighlight_row();
      return mode_all_tagged;
    case YesNo::no:
      break;
  }
  return mode_highlighted;
}

bool batch_is_tagged(int action_mode) {
  return receive_state.tagged_count > 0 && action_mode == mode_all_tagged;
}

bool for_each_chosen(int action_mode, const std::function<bool(int position)>& handle) {
  // Decided once before the walk, so a handler that lowers tagged_count does not cut it short.
  if (!batch_is_tagged(action_mode)) return handle(highlighted_position());
  for (int position = 0; position < receive_state.record_count; ++position)
    if (receive_state.tag_marks[position] == '*' && !handle(position)) return false;
  return true;
}

void blank_legend_rows() {
  for (int row : {22, 23})
    for (int column = 0; column < 80; ++column) put_cell(' ', row, column, attr_black);
}

void blank_question_row() {
  for (int column = 0; column < 80; ++column) put_cell(' ', 24, column, attr_normal);
}

void unhighlight_row() {
  const int row = receive_state.highlight_row;
  // Window row 0 sits on screen row 8, so a highlight_row of 3 is redrawn on row 11.
  put_text(receive_state.window_lines[row], 8 + row, 6, attr_normal);
}
