#include "client/receive/receive_mail.h"

// Not built yet: receiving comes with its own work. Until then the main loop's entry returns
// at once and the bar is shown again.
int receive_mail() { return 0; }
