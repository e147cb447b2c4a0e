#ifndef QUORVEL_MAPI_QMAPI_H
#define QUORVEL_MAPI_QMAPI_H

/* libqMapi: hands one message to the desktop's mail program (xdg-email) instead of sending it by
 * SMTP. Texts are zero-terminated UTF-16; null reads as empty. Address lists and attachment paths
 * are separated by ";". */

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when the mail program took the message. The window handle is not used on this desktop;
 * nPriority and nConfirmation cannot be passed to a mail program through a mailto address, and the
 * mail program always shows the message before it is sent, whatever bDialog asks. */
typedef int32_t (*QMapiSendEmailFunction)(void *parentWindowHandle, int32_t useDefaultProfile, const char16_t *szTo,
                                          const char16_t *szCC, const char16_t *szBCC, const char16_t *szSubject,
                                          const char16_t *szBody, const char16_t *szFiles, int32_t nPriority,
                                          int32_t nConfirmation, int32_t bDialog);
/* The desktop's mail program keeps its own queue: nothing to flush; always 1. */
typedef int32_t (*QMapiFlushQueuesFunction)(void *parentWindowHandle, int32_t useDefaultProfile);

#ifdef __cplusplus
}
#endif

#endif
