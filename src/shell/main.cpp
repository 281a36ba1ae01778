// The kelvora executable.
#include "shell/run.hpp"

int main(int argc, char** argv) { kelvora::shell::run(argc, argv); }
