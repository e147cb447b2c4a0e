/*
 * Turns the bytes of a parameter file into ParameterDef records, and checks two other inputs: a
 * default date and a report name. parseParameterFile decodes the bytes with parameterFileText,
 * splits the text into lines and has parameterPairs cut each line into keys and values. One bad
 * line fails the whole file, so the caller gets either all definitions or none. The reason for a
 * failure is written only if the caller passed an error pointer.
 */
#include "reports/parameterfile.h"

#include "platform/i18n/translate.h"
#include "platform/text/ansicodepage.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace qv::reports {

QString parameterFileText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(bytes.mid(2));
    }
    return qv::text::fromAnsi(bytes);
}

QList<std::pair<QString, QString>> parameterPairs(const QString &line)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (const QChar c : line) {
        // Quotes switch the state and are dropped: Valores="a,b",Tipo=Texto gives the parts
        // Valores=a,b and Tipo=Texto. After an unclosed quote the rest of the line stays one part.
        if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted) {
            parts << current;
            current.clear();
        } else
            current += c;
    }
    parts << current;
    QList<std::pair<QString, QString>> pairs;
    for (const QString &part : parts) {
        const int eq = part.indexOf(u'=');
        // Drops parts without "=" or with nothing before it. Only the first "=" divides, so
        // Valor=a=b gives the value a=b.
        if (eq > 0)
            pairs.append({part.left(eq).trimmed(), part.mid(eq + 1)});
    }
    return pairs;
}

std::optional<QList<ParameterDef>> parseParameterFile(const QByteArray &bytes, QString *error)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QList<ParameterDef> defs;
    // "\r\n" is tried first so that a Windows line end counts as one break.
    const QStringList lines = parameterFileText(bytes).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        ParameterDef d;
        // When a key is repeated on a line, the last value wins.
        for (const auto &[key, value] : parameterPairs(line)) {
            const QString k = key.toLower();
            if (k == u"nombre")
                d.nombre = value.trimmed();
            else if (k == u"tipo")
                d.tipo = value.trimmed();
            else if (k == u"etiqueta")
                d.etiqueta = value;
            else if (k == u"header")
                d.header = value;
            else if (k == u"valores")
                d.valores = value;
            else if (k == u"localize")
                d.localize = value.trimmed() == u"1";
            else if (k == u"valor")
                d.valor = value;
        }
        // An empty name does not match either, so a line that has text but no Nombre fails the
        // file.
        if (!identifier.match(d.nombre).hasMatch()) {
            if (error)
                *error = i18n::tr("El archivo de parámetros tiene un nombre de campo no válido: \"%1\".").arg(d.nombre);
            return std::nullopt;
        }
        defs << d;
    }
    return defs;
}

std::optional<QDate> parameterDate(const QString &valor, int year, QString *error)
{
    // The pattern is open at the end: "05/03/2020" with year 2024 gives 5 March 2024, and the year
    // in the text is ignored.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2})\\D(\\d{2})"));
    const auto m = pattern.match(valor.trimmed());
    const QDate date = m.hasMatch() ? QDate(year, m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
    if (!date.isValid()) {
        if (error)
            *error = i18n::tr("La fecha \"%1\" del archivo de parámetros no es un día y mes válidos en %2.")
                         .arg(valor)
                         .arg(year);
        return std::nullopt;
    }
    return date;
}

bool isPlainReportName(const QString &name)
{
    // The first character must be a letter, digit or underscore, accented letters included, so
    // ".x" and "-x" are refused. Single dots may follow, hence the separate test for "..".
    static const QRegularExpression plain(QStringLiteral("^[\\w][\\w .-]*$"), QRegularExpression::UseUnicodePropertiesOption);
    return plain.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

} // namespace qv::reports
