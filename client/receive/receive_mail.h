// The Receive entry of the main bar: the mailbox session and the receive screen.
#pragma once

int receive_mail();
