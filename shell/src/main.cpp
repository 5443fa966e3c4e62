// The `vantorel` program: everything happens in vantorel_lib::run_main
#include "vantorel_lib/entry.hpp"

int main(int argc, char** argv) { return vantorel_lib::run_main(argc, argv); }
