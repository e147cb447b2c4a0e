/*
 * Converts text between encodings by driving the system's iconv. The two Unicode forms wrap the
 * byte-to-byte conversion, with a QString's own UTF-16 storage as one side. That conversion opens
 * a converter, feeds it the whole input, flushes it and trims the buffer to what was written. An
 * error ends the work with a message, and no partial output is returned.
 */
#include "platform/text/textconversion.h"

#include "platform/i18n/translate.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace qv::text {

namespace {

// Qt keeps text in UTF-16 with the machine's byte order; iconv's name for that form.
constexpr const char *kQtUnicode = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-16LE" : "UTF-16BE";

struct IconvCloser
{
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

QString name(const char *encoding)
{
    return QString::fromLatin1(encoding ? encoding : "");
}

QString failure(int error, qsizetype offset, const char *from, const char *to)
{
    if (error == EINVAL)
        return qv::i18n::tr("El texto termina a mitad de un carácter (%1, byte %2)")
            .arg(name(from)).arg(offset);
    if (error == EILSEQ)
        return qv::i18n::tr("No se puede convertir de %1 a %2: carácter no válido o sin "
                              "equivalente en el byte %3")
            .arg(name(from), name(to)).arg(offset);
    return qv::i18n::tr("No se puede convertir de %1 a %2: %3")
        .arg(name(from), name(to), QString::fromLocal8Bit(strerror(error)));
}

// Runs one iconv step into `out`, growing it while the converter asks for room. Input null
// flushes the converter's pending state (the closing of a UTF-7 run, for instance).
int step(iconv_t cd, char **in, size_t *inLeft, QByteArray &out, qsizetype &used)
{
    // After E2BIG the input pointer and counts already stand past what was converted, so the next
    // round resumes there. `dst` is taken anew each time because a resize may move the buffer.
    for (;;) {
        if (out.size() - used < 16)
            out.resize(out.size() * 2 + 16);
        char *dst = out.data() + used;
        size_t dstLeft = size_t(out.size() - used);
        const size_t rc = iconv(cd, in, inLeft, &dst, &dstLeft);
        const int error = rc == size_t(-1) ? errno : 0;
        used = dst - out.data();
        if (error != E2BIG)
            return error;
    }
}

} // namespace

Converted<QByteArray> convert(const QByteArray &bytes, const char *from, const char *to)
{
    if (!from || !*from || !to || !*to)
        return {std::nullopt, qv::i18n::tr("Falta el nombre de la codificación")};
    const iconv_t handle = iconv_open(to, from);
    // iconv_open reports failure as -1, not null, so this test must come before the handle gets an
    // owner, which would otherwise close a descriptor that was never opened.
    if (handle == iconv_t(-1))
        return {std::nullopt, qv::i18n::tr("Conversión de %1 a %2 no disponible")
                                  .arg(name(from), name(to))};
    const IconvHandle closer(handle);

    QByteArray out(bytes.size() + 16, Qt::Uninitialized);
    qsizetype used = 0;
    // iconv's interface takes a non-const input pointer; it never writes through it.
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    int error = step(handle, &in, &inLeft, out, used);
    if (error == 0)
        error = step(handle, nullptr, nullptr, out, used);
    // iconv stops at the start of the sequence it rejects: 5 bytes with 2 left give offset 3. For
    // `fromUnicode` the offset counts UTF-16 bytes, two for each unit.
    if (error != 0)
        return {std::nullopt, failure(error, bytes.size() - qsizetype(inLeft), from, to)};
    out.truncate(used);
    return {out, QString()};
}

Converted<QString> toUnicode(const QByteArray &bytes, const char *from)
{
    Converted<QByteArray> utf16 = convert(bytes, from, kQtUnicode);
    if (!utf16)
        return {std::nullopt, utf16.error};
    const QByteArray &units = *utf16.value;
    // The size is in bytes and a QChar takes two. The QString copies them, so it outlives the
    // local buffer.
    return {QString(reinterpret_cast<const QChar *>(units.constData()), units.size() / 2), QString()};
}

Converted<QByteArray> fromUnicode(const QString &text, const char *to)
{
    const QByteArray units(reinterpret_cast<const char *>(text.constData()),
                           text.size() * qsizetype(sizeof(QChar)));
    return convert(units, kQtUnicode, to);
}

} // namespace qv::text
