// The kelvora-window executable, started by kelvora.
#include "window/run.hpp"

int main(int argc, char** argv) { kelvora::window::run(argc, argv); }
