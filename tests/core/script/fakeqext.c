/* A stand-in for the optional extension library: its export answers the number of UTF-16
   units of its two texts, or QEXT_ANSWER when built with one (the copy that must never load). */
#include <stdint.h>

int32_t qFunction(const uint16_t *function, const uint16_t *params)
{
#ifdef QEXT_ANSWER
    (void)function;
    (void)params;
    return QEXT_ANSWER;
#else
    int32_t n = 0;
    while (function[n])
        ++n;
    int32_t m = 0;
    while (params[m])
        ++m;
    return n * 1000 + m;
#endif
}
