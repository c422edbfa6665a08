// How a step of the client ended, behind the documented interfaces (which keep their own 0,
// -1 and 'y'/'n' results). Every failure has been shown to the user before it is returned.
#pragma once

enum class Result {
  done,
  cancelled,  // the user gave up with Escape
  failed,
  // A send failed after DATA, before the end of the data: the server still reads message
  // text, so the connection can only be dropped.
  failed_in_data,
};
