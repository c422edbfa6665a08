/*
 * Records each tone and passes it on as a terminal bell unless silenced. The record is made first,
 * so the count and frequency are the same in quiet mode.
 */
#include "platform/console/speaker.h"

#include <cstdlib>

#include "platform/console/terminal.h"

namespace platform {

namespace {

struct Speaker {
  int tones = 0;
  int last_frequency = 0;
  bool sounding = false;
};

Speaker speaker;

// Unset, empty or beginning with '0' leaves the bell on; "1" or "yes" silences it.
bool quiet() {
  const char* text = std::getenv("KVHOST_QUIET");
  return text != nullptr && *text != '\0' && *text != '0';
}

}  // namespace

void speaker_on(int frequency) {
  ++speaker.tones;
  speaker.last_frequency = frequency;
  speaker.sounding = true;
  if (!quiet()) terminal_bell();
}

void speaker_off() { speaker.sounding = false; }

int tone_count() { return speaker.tones; }
int last_tone_frequency() { return speaker.last_frequency; }
void reset_tone_count() {
  speaker.tones = 0;
  speaker.last_frequency = 0;
}

}  // namespace platform
