// Sanitizer builds never unload a shared library. The GL driver and the sound drivers are loaded
// and unloaded at run time; once a library is gone the leak checker can no longer read the
// pointers it held and reports everything they reached as leaked. Keeping every library until the
// process ends keeps those reports about our own allocations. Linked into the program and the test
// programs of sanitizer builds only.
extern "C" int dlclose(void*) {
    return 0;
}

// The leak checker keeps its own record of the dynamic thread-local blocks it sees handed out. With
// the GL driver's it can be left holding a stale entry and then crashes at exit reading it (one GL
// test did, under ctest). Nothing of ours lives in dynamic thread-local storage, so the checker does
// without that record.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
