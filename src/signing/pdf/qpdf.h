#ifndef QUORVEL_SIGNING_QPDF_H
#define QUORVEL_SIGNING_QPDF_H

/* libqPDF: invisible approval signatures appended to a PDF as an incremental update. */

#include "signing/common/qstream.h"

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of QSignFile and QSignFileStream. */
enum QPdfResult {
    QPdfSigned = 1,      /* the signed document was saved */
    QPdfNotSigned = 0,   /* nothing was signed; the document is unchanged */
    QPdfFileError = -1   /* QSignFile only: the PDF file could not be opened for reading and writing */
};

/* Texts are zero-terminated UTF-16; null reads as empty. The input path is accepted and never read. */
typedef int32_t (*QSignFileFunction)(const char16_t *certificatePath, const char16_t *password,
                                     const char16_t *inputPath, const char16_t *pdfPath,
                                     const char16_t *fieldName, const char16_t *reason,
                                     const char16_t *location, const char16_t *signerName);
typedef int32_t (*QSignFileStreamFunction)(const QStream *certificate, const char16_t *password,
                                           const QStream *pdf, const char16_t *fieldName,
                                           const char16_t *reason, const char16_t *location,
                                           const char16_t *signerName);

#ifdef __cplusplus
}
#endif

#endif
