#include "client/shell/send_call.h"

// The SMTP dialogue is not in the client yet: the chosen send ends here, after the switches
// and the password check, until this calls send_mail.
int hand_to_send_mail() { return 0; }
