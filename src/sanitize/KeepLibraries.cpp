// Sanitizer builds never unload a shared library. The GL driver and the sound drivers are loaded
// and unloaded at run time; once a library is gone the leak checker can no longer read the
// pointers it held and reports everything they reached as leaked. Keeping every library until the
// process ends keeps those reports about our own allocations. Linked into the program and the test
// programs of sanitizer builds only.
extern "C" int dlclose(void*) {
    return 0;
}
