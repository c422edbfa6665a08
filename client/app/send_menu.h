// The Send pull-down of the main bar.
#pragma once

int send_menu();
