#pragma once

// The libraries are built with hidden symbols; only the exports are seen from outside.
#define QSIGN_EXPORT extern "C" __attribute__((visibility("default")))
