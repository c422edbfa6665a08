// Where the Send menu hands a chosen send (the switches set, the password verified) to the
// sending code.
#pragma once

int hand_to_send_mail();
