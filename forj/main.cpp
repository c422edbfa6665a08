// forj: a small make utility.
#include "forj/startup.h"

int main(int argc, char** argv) { return forj::forj_main(argc, argv, forj::host_layer()); }
