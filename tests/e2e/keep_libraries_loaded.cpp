// Preloaded into the program under test: no shared library is ever unloaded.
// Mesa unloads its driver when the display closes, leaving blocks it still
// owns; once unloaded, nothing points at them any more and the leak check at
// the program's end blamed an unknown module. Kept loaded, the driver's own
// data still reaches them, so the leak check stays on for the program and
// reports only leaks of ours (the GL test programs do the same in-process).
extern "C" int dlclose(void*) {
    return 0;
}
