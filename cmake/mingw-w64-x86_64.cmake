# Cross build of the Windows exe on Linux with mingw-w64. The posix thread model is needed:
# GCC 12's win32 model has no std::thread, and GoogleTest uses it. The exe is linked statically
# so that it needs no mingw DLL, and tests run it under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VTQ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VTQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VTQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VTQ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VTQ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
