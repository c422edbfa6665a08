// The window library's chief header.
#pragma once
#include "winlib/browse_file.h"
#include "winlib/input_field.h"
#include "winlib/menu.h"
#include "winlib/pick_file.h"
#include "winlib/screen.h"
