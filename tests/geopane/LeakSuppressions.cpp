// The offscreen platform plugin of Qt 5.15 keeps the screen it creates until
// the process ends, which LeakSanitizer would report for every test that
// makes a GUI application. Only allocations from inside the plugin are
// exempted. The sanitizer runtime finds this hook by its name.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
