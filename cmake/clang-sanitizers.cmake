# Native build of the Windows-free code with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer. The first report ends the program with a
# failure. Everything is also instrumented for libFuzzer's coverage, so the
# fuzz targets can link the same libraries the tests use.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)

set(korvane_sanitizers
    "-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_INIT "${korvane_sanitizers}")
set(CMAKE_CXX_FLAGS_INIT "${korvane_sanitizers}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fsanitize=address,undefined")
