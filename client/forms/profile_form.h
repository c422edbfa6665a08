// The user profile on disk ("korvel.pro", six text lines) and its form.
#pragma once

// Reads "korvel.pro" into the profile. When there is none (the first start) shows the two
// introductory help files and the profile form. 0 when a profile is available, -1 when the
// user left the first-start form with Escape.
int load_profile();

// The profile form over the current values. Each field changes the profile as soon as it
// is confirmed with Enter; the file is written only after the final "Y". 0 after that
// confirmation (even when the file could not be written, which is then reported: the
// values live in memory for the run), -1 after Escape.
int edit_profile();
