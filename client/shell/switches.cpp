/*
 * Defines the global switches object, which is initialised before main runs.
 */
#include "client/shell/switches.h"

Switches switches{};
