// What Ctrl-C and Ctrl-Break do: say so on row 24 and end the program with status 255.
#pragma once

[[noreturn]] void on_interrupt();
