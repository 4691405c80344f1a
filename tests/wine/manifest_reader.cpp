// Prints the application manifest embedded in the program given as argument (resource RT_MANIFEST 1), as the
// system's loader finds it. Exit code 1 when there is none.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HMODULE program = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (program == nullptr) return 1;
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    HGLOBAL loaded = found ? LoadResource(program, found) : nullptr;
    const void* text = loaded ? LockResource(loaded) : nullptr;
    if (text == nullptr) return 1;
    std::fwrite(text, 1, SizeofResource(program, found), stdout);
    return 0;
}
