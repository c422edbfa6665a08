// The PC speaker, sounded as the terminal bell (KVHOST_QUIET silences it). Every tone is
// counted, so tests can tell a beep from silence.
#pragma once

namespace platform {

// Timer channel 2 at the frequency, speaker gate on.
void speaker_on(int frequency);
// Speaker gate off.
void speaker_off();

// Tones sounded since the start (or the last reset), and the last one's frequency.
int tone_count();
int last_tone_frequency();
void reset_tone_count();

}  // namespace platform
