#include "shell/run.h"

int main(int argc, char** argv) { tovika::run(argc, argv); }
