#ifndef QUORVEL_SIGNING_QSTREAM_H
#define QUORVEL_SIGNING_QSTREAM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Seek origins of QStream.seek. */
enum QStreamOrigin { QStreamBegin = 0, QStreamCurrent = 1, QStreamEnd = 2 };

/*
 * A caller-owned byte stream handed to the signing libraries' stream exports. The libraries
 * call these functions during the export only, never keep the struct and never close it.
 */
typedef struct QStream {
    void *context;
    /* Reads up to size bytes from the current position: the count read, 0 at the end, -1 on error. */
    int64_t (*read)(void *context, void *buffer, int64_t size);
    /* Writes size bytes at the current position: the count written, -1 on error. */
    int64_t (*write)(void *context, const void *data, int64_t size);
    /* Moves the position: the new position, -1 on error. */
    int64_t (*seek)(void *context, int64_t offset, int origin);
    /* The stream's length in bytes, -1 on error. */
    int64_t (*size)(void *context);
    /* Cuts or extends the stream to size bytes: 0 on success, -1 on error. */
    int (*setSize)(void *context, int64_t size);
} QStream;

#ifdef __cplusplus
}
#endif

#endif
