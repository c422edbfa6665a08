// The window library's chief header.
#pragma once
#include "winlib/screen.h"
#include "winlib/menu.h"
#include "winlib/input_field.h"
#include "winlib/browse_file.h"
#include "winlib/pick_file.h"
