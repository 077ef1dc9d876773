/*
 * Passes the command line on and returns the launcher's status.
 */
#include "app/launcher.h"

int main(int argc, char** argv) { return FennimarLauncher::main(argc, argv); }
