#ifndef QUORVEL_SIGNING_QXADES_H
#define QUORVEL_SIGNING_QXADES_H

/* libqXades: enveloped XAdES-EPES signatures under the Facturae 3.1 policy. */

#include "signing/common/qstream.h"

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of QSignXML and QSignXMLStream: 0 when the signed document was written. */
enum QXadesResult {
    QXadesOk = 0,
    QXadesInputError = -1,       /* input missing, unreadable or not well-formed XML */
    QXadesCertificateError = -2, /* certificate file or stream missing or unreadable */
    QXadesSignError = -3,        /* certificate undecodable, wrong password, no private key, signing failed */
    QXadesOutputError = -4       /* output file or stream could not be written */
};

/* Texts are zero-terminated UTF-16; null reads as empty. */
typedef int32_t (*QSignXMLFunction)(const char16_t *certificatePath, const char16_t *password,
                                    const char16_t *inputPath, const char16_t *outputPath);
typedef int32_t (*QSignXMLStreamFunction)(const QStream *certificate, const char16_t *password,
                                          const QStream *document);

#ifdef __cplusplus
}
#endif

#endif
