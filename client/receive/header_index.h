// The header index "korvel.hdr": one 78-byte text record per message the mail host lists
// (76 characters and CR LF), newest first. It is written whole by the listing and changed in
// place afterwards only at the tag mark (byte 67) and the status (bytes 68-75).
// Operations return non-zero on success and 0 on failure unless said otherwise; a failure
// has been shown on the message line when they return.
#pragma once

namespace platform {
class DosFile;
}

// "HEAD" on the open vesk connection and every listed line into "korvel.hdr". 0 or -1.
int fetch_headers();

// Scans "korvel.hdr" into record_offsets and record_count.
int index_headers();

// Reads the 12 records from top_record on into the list rows and shows them.
int load_window();

// The 12 list rows from the file positioned at top_record: byte k of a record at column k - 4.
void fill_window(platform::DosFile& file);

// F5: tags or untags the highlighted message.
int toggle_tag();

// Marks the record at position p "OPENED  ": 0 failure, 1 marked now, 2 already opened (or
// no record there).
int mark_opened(int position);

// After every action: marks the highlighted message opened, on the host too, once.
int return_to_list();
