// Linked into the window tests and, in the address-sanitizer build, into tv:
// the leak checker's defaults for a program that runs the toolkit.

// The toolkit's own libraries keep caches for the life of the process (fonts,
// the session bus); the leak checker of sanitized builds is told to leave them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:libglib\n"
           "leak:libgobject\n"
           "leak:libgtk\n"
           "leak:libgdk\n"
           "leak:libpango\n"
           "leak:libcairo\n";
}

// ... and to keep quiet about the suppressions it used, so that a program run
// by a test writes nothing of the checker's own to standard error.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
