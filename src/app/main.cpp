/*
 * Passes the command line to run_application and returns its result as the exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return lv::run_application(argc, argv); }
