// Linked into every program of a sanitizer build. The Firebird client library keeps its character-set
// converters and big-number contexts for the life of the process and never frees them; those are not
// leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\n"
           "leak:libtommath.so\n";
}
