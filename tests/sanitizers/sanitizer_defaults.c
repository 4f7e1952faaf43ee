/* Options and suppressions that a sanitizer runtime reads when a test program starts
   (the test binaries and the test host link this file; without a sanitizer nothing
   calls it), so that a test run by hand behaves as it does under ctest. */
#define TVQ_EXPORT __attribute__((visibility("default"), used))

TVQ_EXPORT const char* __asan_default_options(void)
{
    return "detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:"
           "check_initialization_order=1:strict_string_checks=1";
}

TVQ_EXPORT const char* __ubsan_default_options(void)
{
    return "print_stacktrace=1:halt_on_error=1";
}

TVQ_EXPORT const char* __tsan_default_options(void)
{
    return "second_deadlock_stack=1";
}

/* - A slide switch pressed takes its own row's section and then that of the switch it
     turns off, so two switches of one group nest their sections in both orders. Both
     orders happen only on the message thread (the panel, and the unit's changes
     delivered there), so they cannot meet.
   - The sampler loader's tests commit banks through their rig while a reader thread
     reads them, on purpose, counting only the reads whose slot pointers still stand
     afterwards; such a read is formally a race, which those tests accept. (The reader's
     stack is often lost, so the rig's side names it.) */
TVQ_EXPORT const char* __tsan_default_suppressions(void)
{
    return "deadlock:FrontPanelRules::slideSwitchExclusive\n"
           "race:LoaderRig::restore\n";
}

/* JUCE's LV2 hosting (in the test host only) loads lilv's world again for every scan and
   never frees the earlier plug-in classes and option strings. The plug-in does not link
   lilv, so these entries cannot hide a leak of ours. */
TVQ_EXPORT const char* __lsan_default_suppressions(void)
{
    return "leak:lilv_world_load_all\n"
           "leak:lilv_world_set_option\n";
}
