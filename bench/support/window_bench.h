#pragma once

// The window's benchmarks: the registered benchmarks run inside an offscreen application named
// as the program, with the offscreen platform's warnings about what it cannot do left out.
namespace fenrik {

// Returns the exit status; 1 for an argument the benchmark library does not know.
int RunWindowBenchmarks(int argc, char** argv);

}  // namespace fenrik
