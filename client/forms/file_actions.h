// The local file actions of the menus: the mailing list and the message in the user's
// editor, a file in the viewer or the browser, and a file attached to the message.
#pragma once

// Maillist Edit. 0, or -1 when the picker was cancelled.
int edit_mailing_list();

// View DOS File. -1 when the prompt was left or the picker cancelled; otherwise what the
// browser or the viewer's command returned.
int view_dos_file();

// Edit Mail. 0, or -1 when the picker or the "CLEAR THIS FILE" question was cancelled.
int edit_mail();

// Attach File: the message file gets the attachment line and the attachment's text after its
// own. 0 after the attachment, -1 when a prompt was left, the picker cancelled, or the
// result could not be made (then reported, and the message file left as it was).
int attach_file();
