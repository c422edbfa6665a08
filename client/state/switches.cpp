/*
 * Gives the switches their storage; they start at 'n' and 0.
 */
#include "client/state/switches.h"

Switches switches{};
