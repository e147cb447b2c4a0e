#include "documents/sepa/sepadirectdebit.h"

#include "core/services/bankhelpers.h"
#include "core/services/texthelpers.h"
#include "platform/i18n/translate.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace qv::documents {

namespace {

using qv::i18n::tr;

const QString kNamespace = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.001.02");
const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
// InstdAmt keeps eleven characters: 99999999.99 is the most one transaction can carry.
constexpr qint64 kMaxAmountCents = 9'999'999'999;

// One line of the file: control characters (line breaks) become spaces, then the field's size.
QString cut(QString value, int size)
{
    for (QChar &c : value) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return size > 0 ? value.left(size) : value;
}

QString amount(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

bool isBic(const QString &bic)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3})?$"));
    return shape.match(bic).hasMatch();
}

// The account as an IBAN: kept when it is one already, built from the country otherwise.
QString ibanOf(const QString &account, const QString &paisCode, const QString &unknownCountry, const QString &invalid)
{
    const QString clean = RemoveEspecialChars(account).toUpper();
    const bool domestic = !clean.isEmpty() && std::none_of(clean.cbegin(), clean.cend(), [](QChar c) { return c.isLetter(); });
    if (domestic && paisCode.isEmpty())
        throw SepaError(unknownCountry);
    const QString iban = qSEPAIBAN(clean, paisCode);
    if (iban.isEmpty() || !qValidateIBAN(iban))
        throw SepaError(invalid);
    return iban;
}

struct Transaction
{
    const SepaDebit *debit = nullptr;
    QString iban;
    QString mandateId;
    QDate mandateDate;
};

struct Block
{
    QDate collection;
    int firstRow = 0;
    qint64 sumCents = 0;
    QList<Transaction> transactions;
};

Transaction transactionFor(const SepaDebit &d, const SepaPresentation &p)
{
    if (d.key.startsWith(QLatin1String("Borr"), Qt::CaseInsensitive))
        throw SepaError(tr("La factura %1 es un borrador: solo se cobran facturas expedidas.").arg(d.key));
    if (d.totalCents <= 0)
        throw SepaError(tr("La factura %1 tiene un importe de %2, que no se puede cobrar por adeudo directo.")
                            .arg(d.key, QString::number(d.totalCents / 100.0, 'f', 2)));
    if (d.totalCents > kMaxAmountCents)
        throw SepaError(tr("El importe de la factura %1 (%2) es mayor del que admite un adeudo SEPA.")
                            .arg(d.key, amount(d.totalCents)));
    Transaction t;
    t.debit = &d;
    t.iban = ibanOf(d.numeroCuenta, d.paisCode,
                    tr("La cuenta de la factura %1 no es un IBAN y su país «%2» no está en la tabla de países.").arg(d.key, d.pais),
                    tr("La cuenta «%2» de la factura %1 no es un IBAN válido.").arg(d.key, d.numeroCuenta));
    if (p.seqTp == QLatin1String("OOFF")) {
        t.mandateId = d.clienteId + p.now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        t.mandateDate = d.fecha;
    } else {
        // A recurring collection needs the mandate the debtor signed; one made up today would be
        // returned by the debtor's bank.
        if (d.mandateId.trimmed().isEmpty())
            throw SepaError(tr("El cliente %2 de la factura %1 no tiene mandato SEPA guardado, que un adeudo %3 necesita.")
                                .arg(d.key, d.clienteId, p.seqTp));
        t.mandateId = d.mandateId.trimmed();
        t.mandateDate = d.mandateDate.isValid() ? d.mandateDate : d.fecha;
    }
    return t;
}

QList<Block> blocksOf(const SepaPresentation &p, const QList<SepaDebit> &debits)
{
    QList<Block> blocks;
    for (int row = 0; row < debits.size(); ++row) {
        const SepaDebit &d = debits.at(row);
        const QDate collection = p.fechaCobro ? *p.fechaCobro : d.fecha;
        if (blocks.isEmpty() || blocks.last().collection != collection)
            blocks.append(Block{collection, row, 0, {}});
        blocks.last().transactions.append(transactionFor(d, p));
        blocks.last().sumCents += d.totalCents;
    }
    return blocks;
}

void writeAgent(QXmlStreamWriter &w, const QString &element, const QString &bic)
{
    w.writeStartElement(element);
    w.writeStartElement(QStringLiteral("FinInstnId"));
    if (isBic(bic)) {
        w.writeTextElement(QStringLiteral("BIC"), bic);
    } else {
        w.writeStartElement(QStringLiteral("Othr"));
        w.writeTextElement(QStringLiteral("Id"), QStringLiteral("NOTPROVIDED"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
}

void writeAccount(QXmlStreamWriter &w, const QString &element, const QString &iban)
{
    w.writeStartElement(element);
    w.writeStartElement(QStringLiteral("Id"));
    w.writeTextElement(QStringLiteral("IBAN"), iban);
    w.writeEndElement();
    w.writeEndElement();
}

void writeName(QXmlStreamWriter &w, const QString &element, const QString &name)
{
    w.writeStartElement(element);
    w.writeTextElement(QStringLiteral("Nm"), cut(RemoveSpanishLetters(name), 70));
    w.writeEndElement();
}

struct Creditor
{
    QString name;
    QString id;
    QString iban;
    QString bic;
};

void writeTransaction(QXmlStreamWriter &w, const Transaction &t)
{
    const SepaDebit &d = *t.debit;
    w.writeStartElement(QStringLiteral("DrctDbtTxInf"));
    w.writeStartElement(QStringLiteral("PmtId"));
    w.writeTextElement(QStringLiteral("EndToEndId"), cut(d.key, 35));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("InstdAmt"));
    w.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
    w.writeCharacters(amount(d.totalCents));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("DrctDbtTx"));
    w.writeStartElement(QStringLiteral("MndtRltdInf"));
    w.writeTextElement(QStringLiteral("MndtId"), cut(t.mandateId, 35));
    w.writeTextElement(QStringLiteral("DtOfSgntr"), isoDate(t.mandateDate));
    w.writeEndElement();
    w.writeEndElement();
    writeAgent(w, QStringLiteral("DbtrAgt"), RemoveEspecialChars(d.bic).toUpper().left(11));
    writeName(w, QStringLiteral("Dbtr"), d.nombre);
    writeAccount(w, QStringLiteral("DbtrAcct"), t.iban);
    w.writeStartElement(QStringLiteral("RmtInf"));
    w.writeTextElement(QStringLiteral("Ustrd"), cut(RemoveSpanishLetters(d.key.toUpper()), 140));
    w.writeEndElement();
    w.writeEndElement();
}

void writeBlock(QXmlStreamWriter &w, const Block &b, const QString &pmtInfId, const QString &scheme,
                const QString &seqTp, const Creditor &c)
{
    w.writeStartElement(QStringLiteral("PmtInf"));
    w.writeTextElement(QStringLiteral("PmtInfId"), cut(pmtInfId, 35));
    w.writeTextElement(QStringLiteral("PmtMtd"), QStringLiteral("DD"));
    w.writeTextElement(QStringLiteral("NbOfTxs"), QString::number(b.transactions.size()));
    w.writeTextElement(QStringLiteral("CtrlSum"), amount(b.sumCents));
    w.writeStartElement(QStringLiteral("PmtTpInf"));
    w.writeStartElement(QStringLiteral("SvcLvl"));
    w.writeTextElement(QStringLiteral("Cd"), QStringLiteral("SEPA"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("LclInstrm"));
    w.writeTextElement(QStringLiteral("Cd"), scheme);
    w.writeEndElement();
    w.writeTextElement(QStringLiteral("SeqTp"), seqTp);
    w.writeEndElement();
    w.writeTextElement(QStringLiteral("ReqdColltnDt"), isoDate(b.collection));
    writeName(w, QStringLiteral("Cdtr"), c.name);
    writeAccount(w, QStringLiteral("CdtrAcct"), c.iban);
    writeAgent(w, QStringLiteral("CdtrAgt"), c.bic);
    w.writeTextElement(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));
    w.writeStartElement(QStringLiteral("CdtrSchmeId"));
    w.writeStartElement(QStringLiteral("Id"));
    w.writeStartElement(QStringLiteral("PrvtId"));
    w.writeStartElement(QStringLiteral("Othr"));
    w.writeTextElement(QStringLiteral("Id"), cut(c.id, 35));
    w.writeStartElement(QStringLiteral("SchmeNm"));
    w.writeTextElement(QStringLiteral("Prtry"), QStringLiteral("SEPA"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    for (const Transaction &t : b.transactions)
        writeTransaction(w, t);
    w.writeEndElement();
}

Creditor creditorOf(const SepaPresentation &p)
{
    Creditor c;
    c.name = p.presentador;
    c.id = qSEPABIC(p.presentadorNif, p.paisCode, p.sufijo);
    if (c.id.isEmpty())
        throw SepaError(tr("No se puede formar el identificador de acreedor con el NIF «%1» del presentador.").arg(p.presentadorNif));
    c.iban = ibanOf(p.cuenta, p.paisCode,
                    tr("La cuenta del presentador no es un IBAN y el país de la empresa no está en la tabla de países."),
                    tr("La cuenta «%1» del presentador no es un IBAN válido.").arg(p.cuenta));
    c.bic = RemoveEspecialChars(p.bic.section(QLatin1Char('\n'), 0, 0)).toUpper().left(11);
    return c;
}

} // namespace

SepaDirectDebit::Scheme SepaDirectDebit::schemeFor(const QString &esquema, const QString &fileType)
{
    const QString norma58 = QStringLiteral("Norma 58");
    if (fileType == norma58 || esquema == norma58)
        return {QStringLiteral("CORE"), QStringLiteral("FSDD")};
    return {esquema, QString()};
}

QByteArray SepaDirectDebit::build(const SepaPresentation &p, const QList<SepaDebit> &debits)
{
    if (debits.isEmpty())
        throw SepaError(tr("No hay ninguna factura marcada para cobrar."));
    const Scheme scheme = schemeFor(p.esquema, p.fileType);
    const Creditor creditor = creditorOf(p);
    const QList<Block> blocks = blocksOf(p, debits);
    qint64 fileCents = 0;
    for (const Block &b : blocks)
        fileCents += b.sumCents;
    // The local clock read as it stands, as banks have always received it from this program.
    const qint64 seconds = QDateTime(p.now.date(), p.now.time(), Qt::UTC).toSecsSinceEpoch();

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeDefaultNamespace(kNamespace);
    w.writeNamespace(kXsi, QStringLiteral("xsi"));
    w.writeStartElement(kNamespace, QStringLiteral("Document"));
    w.writeAttribute(kXsi, QStringLiteral("schemaLocation"), kNamespace + QStringLiteral(" pain.008.001.02.xsd"));
    w.writeStartElement(QStringLiteral("CstmrDrctDbtInitn"));
    w.writeStartElement(QStringLiteral("GrpHdr"));
    w.writeTextElement(QStringLiteral("MsgId"), cut(scheme.prefix + QString::number(seconds), 35));
    w.writeTextElement(QStringLiteral("CreDtTm"), isoDate(p.fechaPresentacion) + QStringLiteral("T00:00:00"));
    w.writeTextElement(QStringLiteral("NbOfTxs"), QString::number(debits.size()));
    w.writeTextElement(QStringLiteral("CtrlSum"), amount(fileCents));
    w.writeStartElement(QStringLiteral("InitgPty"));
    w.writeTextElement(QStringLiteral("Nm"), cut(RemoveSpanishLetters(creditor.name), 70));
    w.writeStartElement(QStringLiteral("Id"));
    w.writeStartElement(QStringLiteral("OrgId"));
    w.writeStartElement(QStringLiteral("Othr"));
    w.writeTextElement(QStringLiteral("Id"), cut(creditor.id, 35));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    for (const Block &b : blocks)
        writeBlock(w, b, QString::number(seconds + b.firstRow), scheme.code, p.seqTp, creditor);
    w.writeEndDocument();
    out.replace("\n", "\r\n");
    if (!out.endsWith("\r\n"))
        out.append("\r\n");
    return out;
}

void SepaDirectDebit::save(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw SepaError(tr("No se pudo guardar el archivo %1: %2").arg(path, file.errorString()));
}

} // namespace qv::documents
