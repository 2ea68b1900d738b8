# Native build of the portable core, the simulated desktop, tests and benchmarks.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
