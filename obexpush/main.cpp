/*
 * Passes the command line to obexpushMain and returns its result as the exit status.
 */
#include "CommandLine.h"

int main(int argc, char** argv) { return ObexPush::obexpushMain(argc, argv); }
