// Qt 5.15's offscreen platform plugin never frees the screen it creates, so
// every test application would report that as a leak under LeakSanitizer.
// Only allocations made from inside that plugin are let through.
// The sanitizer runtime looks the hook up by name: it must stay visible.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
