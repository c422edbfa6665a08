#include "client/receive/mailbox_actions.h"


// Until the actions are built, their keys go back to the list without doing anything
// (after Delete*, Forward and Reply through a new session, as once they are built).

int delete_messages() { return 1; }

int forward_message() { return 1; }

int reply_message() { return 1; }

int decode_binary() { return 1; }
