/*
 * Composes a SEPA direct debit file (pain.008.001.02) from a presentation and its invoices, and
 * saves it. build first turns the presenter into a creditor and the invoices into blocks of equal
 * collection date, and the checks on them throw SepaError before any XML is written. The writing
 * helpers then put out those prepared values without checking them again. Amounts stay in whole
 * cents until they are printed. The transactions point into the caller's list of debits, which
 * must stay unchanged while build runs. Saving is a separate call on the finished bytes.
 */
#include "documents/sepa/sepadirectdebit.h"

#include "core/services/bankhelpers.h"
#include "documents/sepa/sepatext.h"
#include "platform/i18n/translate.h"
#include "taxregister/nif.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>

namespace qv::documents {

namespace {

using qv::i18n::tr;

// Serves as the default namespace and as the first half of schemaLocation, so the two cannot
// differ.
const QString kNamespace = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.001.02");
const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
// InstdAmt keeps eleven characters: 99999999.99 is the most one transaction can carry.
constexpr qint64 kMaxAmountCents = 9'999'999'999;

// A name or text in the characters banks take, cut to the field's size.
QString textField(const QString &value, int size)
{
    // The trim comes last, so a cut that falls right after a space leaves no blank at the end. A
    // text with nothing usable comes back empty, which the name checks rely on.
    return cutCharacters(sepaLatin(value), size).trimmed();
}

// For messages only; dates in the file go through isoDate.
QString shownDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// The countries of the SEPA schemes. Inside the European Economic Area a bank finds the debtor's
// bank from the IBAN, so the BIC may be left out; elsewhere it must be given.
enum class SepaArea { Outside, Eea, OutsideEea };

// An empty or unknown code falls through to Outside, so a country missing from both lists is
// refused by the callers.
SepaArea sepaAreaOf(const QString &country)
{
    static const QStringList eea{"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU", "IE",
                                 "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK", "IS", "LI", "NO"};
    static const QStringList others{"CH", "GB", "SM", "MC", "AD", "VA", "GI", "AL", "MD", "ME", "MK", "RS"};
    if (eea.contains(country))
        return SepaArea::Eea;
    if (others.contains(country))
        return SepaArea::OutsideEea;
    return SepaArea::Outside;
}

// A stamp for the message identifier that no other file of this program carries: the true
// instant in milliseconds (the local clock repeats an hour each autumn), one more than the last
// stamp given when files follow each other within the same millisecond.
qint64 uniqueStamp(const QDateTime &now)
{
    // Shared by all calls in the process and atomic, so two threads cannot be given the same
    // stamp. It starts from zero in each run, where the clock alone then sets the first value.
    static std::atomic<qint64> last{0};
    const qint64 wanted = now.toMSecsSinceEpoch();
    qint64 previous = last.load();
    qint64 stamp = 0;
    // When another thread got in first, the failed exchange reloads `previous` and the stamp is
    // worked out again. With last = 1000 and a clock at 1000 the result is 1001; with a clock at
    // 1500 it is 1500.
    do {
        stamp = std::max(wanted, previous + 1);
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

// Whole-number arithmetic, so nothing is rounded: 123405 gives "1234.05" and 7 gives "0.07". It
// expects zero or more, since a negative remainder would print its own sign after the point.
QString amount(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// Eight or eleven characters, capitals only, so the caller must upper-case first. Characters five
// and six are the country, which bicFor compares with the IBAN's.
bool isBic(const QString &bic)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3})?$"));
    return shape.match(bic).hasMatch();
}

// Whose account is being read, for the messages.
struct AccountOwner
{
    QString of;             // "de la factura 26FA000001", "del presentador"
    QString unknownCountry; // what to say when a domestic account has no known country
};

// The account as an IBAN of a SEPA country: kept when it is one already, built from the country
// otherwise. A Spanish account must carry its own control digits: an IBAN computed over a typo
// would pass every check and collect from nobody.
QString ibanOf(const QString &account, const QString &paisCode, const AccountOwner &owner)
{
    // One field may hold several accounts, one per line. Blank lines are dropped before counting,
    // so a trailing line break does not make a single account look like two.
    QStringList lines = account.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
    if (lines.isEmpty())
        throw SepaError(tr("No hay cuenta bancaria %1.").arg(owner.of));
    if (lines.size() > 1)
        throw SepaError(tr("La cuenta %1 tiene %2 cuentas, una por línea: deje solo la que se debe cargar.")
                            .arg(owner.of).arg(lines.size()));
    // `typed` is kept for the messages, so users see the account as they wrote it; the checks work
    // on `clean`.
    const QString typed = lines.first().trimmed();
    const QString clean = RemoveEspecialChars(typed).toUpper();
    // An IBAN begins with two country letters, so an account without any letter is taken as a
    // national number that needs `paisCode` to become one.
    const bool domestic = std::none_of(clean.cbegin(), clean.cend(), [](QChar c) { return c.isLetter(); });
    if (domestic && paisCode.isEmpty())
        throw SepaError(owner.unknownCountry);
    const QString controlDigits = tr("La cuenta «%1» %2 tiene mal los dígitos de control de la cuenta española.").arg(typed, owner.of);
    // Must run before the IBAN is built, because the conversion would add valid IBAN check digits
    // on top of a mistyped account.
    if (domestic && paisCode == QLatin1String("ES") && !qValidateCCC(clean))
        throw SepaError(controlDigits);
    const QString iban = qSEPAIBAN(clean, paisCode);
    if (iban.isEmpty() || !qValidateIBAN(iban))
        throw SepaError(tr("La cuenta «%1» %2 no es un IBAN válido.").arg(typed, owner.of));
    // Covers accounts that were typed as an IBAN and so skipped the check above. Dropping the
    // first four characters, "ES" and two check digits, leaves the national account number.
    if (iban.startsWith(QLatin1String("ES")) && !qValidateCCC(iban.mid(4)))
        throw SepaError(controlDigits);
    // Judged by the IBAN's own country, not `paisCode`: a customer may live in one country and
    // bank in another.
    if (sepaAreaOf(iban.left(2)) == SepaArea::Outside)
        throw SepaError(tr("La cuenta «%1» %2 es de un país (%3) fuera de la zona SEPA: no se puede cobrar por adeudo SEPA.")
                            .arg(typed, owner.of, iban.left(2)));
    return iban;
}

// The BIC written for an account: the one given when it is a BIC; none ("NOTPROVIDED") inside
// the European Economic Area, where the IBAN is enough; outside it the bank needs the BIC.
// Inside the area a BIC of another country than the IBAN's is another bank's (one kept from an
// earlier account): the IBAN alone then names the bank.
QString bicFor(const QString &given, const QString &iban, const QString &of)
{
    // Cleaned and upper-cased first, because isBic accepts capitals only.
    const QString bic = RemoveEspecialChars(given.section(QLatin1Char('\n'), 0, 0).trimmed()).toUpper();
    const bool eea = sepaAreaOf(iban.left(2)) == SepaArea::Eea;
    // For a DE account, a BIC with ES in fifth and sixth place is dropped, while one with DE is
    // kept. Outside the Economic Area the countries are not compared and a well-formed BIC is
    // enough.
    if (isBic(bic) && (!eea || bic.mid(4, 2) == iban.left(2)))
        return bic;
    // An empty result is not an error: writeAgent turns it into NOTPROVIDED.
    if (eea)
        return {};
    throw SepaError(bic.isEmpty()
                        ? tr("La cuenta %1 %2 es de un país SEPA fuera del Espacio Económico Europeo: el banco necesita su BIC, que falta.")
                              .arg(iban, of)
                        : tr("La cuenta %1 %2 es de un país SEPA fuera del Espacio Económico Europeo y su BIC «%3» no es válido.")
                              .arg(iban, of, bic));
}

// One invoice with its checked values, ready to write. `debit` is not owned: it points into the
// list given to build and is valid only as long as that list.
struct Transaction
{
    const SepaDebit *debit = nullptr;
    QString name;
    QString iban;
    QString bic;
    QString mandateId;
    QDate mandateDate;
};

// Consecutive invoices collected on the same day, written as one PmtInf. `firstRow` is the
// zero-based position of its first invoice in the whole list and makes the block's identifier
// unique within the file.
struct Block
{
    QDate collection;
    int firstRow = 0;
    qint64 sumCents = 0;
    QList<Transaction> transactions;
};

// Checks one invoice and prepares its values, throwing at the first thing that stops it. The
// result keeps the address of `d`, so a temporary must not be passed.
Transaction transactionFor(const SepaDebit &d, const SepaPresentation &p)
{
    if (d.key.startsWith(QLatin1String("Borr"), Qt::CaseInsensitive))
        throw SepaError(tr("La factura %1 es un borrador: solo se cobran facturas expedidas.").arg(d.key));
    // The message does not use amount(), which cannot show negatives: -1250 cents reads "-12.50"
    // this way.
    if (d.totalCents <= 0)
        throw SepaError(tr("La factura %1 tiene un importe de %2, que no se puede cobrar por adeudo directo.")
                            .arg(d.key, QString::number(d.totalCents / 100.0, 'f', 2)));
    if (d.totalCents > kMaxAmountCents)
        throw SepaError(tr("El importe de la factura %1 (%2) es mayor del que admite un adeudo SEPA.")
                            .arg(d.key, amount(d.totalCents)));
    // The key goes into EndToEndId unchanged, so it has to fit as it is; names, in contrast, are
    // adapted by textField.
    if (!isSepaIdentifier(d.key))
        throw SepaError(tr("El número de la factura %1 no se puede enviar como referencia SEPA: solo admite hasta 35 letras "
                           "sin acentos, cifras, espacios y / - ? : ( ) . , ' +.").arg(d.key));
    Transaction t;
    t.debit = &d;
    t.name = textField(d.nombre, 70);
    if (t.name.isEmpty())
        throw SepaError(tr("La factura %1 no tiene el nombre del deudor (o no tiene ninguna letra que un banco admita).").arg(d.key));
    const QString of = tr("de la factura %1").arg(d.key);
    t.iban = ibanOf(d.numeroCuenta, d.paisCode,
                    {of, tr("La cuenta de la factura %1 no es un IBAN y su país «%2» no está en la tabla de países.").arg(d.key, d.pais)});
    t.bic = bicFor(d.bic, t.iban, of);
    // A one-off debit gets a reference made from the customer and the time of presentation. The
    // time takes 19 characters, so with the limit of 35 checked below the customer key can have 16
    // at most.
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
        // A stored mandate without a usable signing date takes the invoice's date. That may be
        // missing too, hence the check at the end.
        t.mandateDate = d.mandateDate.isValid() ? d.mandateDate : d.fecha;
    }
    // The debtor's bank matches the mandate reference letter by letter: it is refused, never
    // changed to fit.
    if (!isSepaIdentifier(t.mandateId))
        throw SepaError(tr("La referencia de mandato «%2» de la factura %1 no se puede enviar: solo admite hasta 35 letras "
                           "sin acentos, cifras, espacios y / - ? : ( ) . , ' +, sin empezar ni acabar en /.")
                            .arg(d.key, t.mandateId));
    if (!t.mandateDate.isValid())
        throw SepaError(tr("La factura %1 no tiene fecha de firma del mandato ni fecha propia.").arg(d.key));
    return t;
}

// A collection date must come after the day the file is presented: the debtor's bank charges on
// that date, and banks refuse (or move without notice) a collection on a day already gone.
void checkCollectionDate(const SepaPresentation &p, const SepaDebit &d, const QDate &collection)
{
    if (!collection.isValid())
        throw SepaError(tr("La factura %1 no tiene fecha y no se ha indicado «Fecha cobro»: no hay fecha de cobro.").arg(d.key));
    // The later of today and the typed presentation date counts. With today the 3rd and a typed
    // date of the 1st, a collection on the 2nd is refused.
    const QDate presented = std::max(p.now.date(), p.fechaPresentacion);
    // The same day is refused too: presented on the 9th, the earliest collection is the 10th.
    if (collection <= presented)
        throw SepaError(tr("La factura %1 se cobraría el %2, que no es posterior a la presentación (%3): los bancos "
                           "rechazan los cobros con fecha pasada o del mismo día. Indique una «Fecha cobro» posterior.")
                            .arg(d.key, shownDate(collection), shownDate(presented)));
}

// Keeps the order of the list and joins only neighbours. Collection dates 1, 1, 5, 1 give three
// blocks with firstRow 0, 2 and 3, the last one not merged back into the first.
QList<Block> blocksOf(const SepaPresentation &p, const QList<SepaDebit> &debits)
{
    QList<Block> blocks;
    for (int row = 0; row < debits.size(); ++row) {
        // Must stay a reference into the list: transactionFor stores its address, and a local copy
        // would leave that pointer dangling after this turn of the loop.
        const SepaDebit &d = debits.at(row);
        // A collection date given for the presentation overrides that of each invoice, so the
        // whole file then becomes one block.
        const QDate collection = p.fechaCobro ? *p.fechaCobro : d.fecha;
        checkCollectionDate(p, d, collection);
        if (blocks.isEmpty() || blocks.last().collection != collection)
            blocks.append(Block{collection, row, 0, {}});
        // One refused invoice throws out of the whole loop, so no file is made from the remaining
        // ones.
        blocks.last().transactions.append(transactionFor(d, p));
        blocks.last().sumCents += d.totalCents;
    }
    return blocks;
}

// Serves both the debtor's and the creditor's bank; `element` says which. The element is written
// even without a BIC, with the fallback identifier inside.
void writeAgent(QXmlStreamWriter &w, const QString &element, const QString &bic)
{
    w.writeStartElement(element);
    w.writeStartElement(QStringLiteral("FinInstnId"));
    if (!bic.isEmpty()) {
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
    w.writeTextElement(QStringLiteral("Nm"), name);
    w.writeEndElement();
}

// The presenter's values after checking. Built once per file and shared by the group header and
// each block, so they agree everywhere.
struct Creditor
{
    QString name;
    QString id;
    QString iban;
    QString bic;
};

// The schema prescribes the order of the elements, so these calls cannot be rearranged freely.
// Each start needs its matching end, or what follows is nested in the wrong place.
void writeTransaction(QXmlStreamWriter &w, const Transaction &t)
{
    const SepaDebit &d = *t.debit;
    w.writeStartElement(QStringLiteral("DrctDbtTxInf"));
    w.writeStartElement(QStringLiteral("PmtId"));
    w.writeTextElement(QStringLiteral("EndToEndId"), d.key);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("InstdAmt"));
    w.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
    // Written as characters because the element carries the currency attribute, which
    // writeTextElement could not add.
    w.writeCharacters(amount(d.totalCents));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("DrctDbtTx"));
    w.writeStartElement(QStringLiteral("MndtRltdInf"));
    w.writeTextElement(QStringLiteral("MndtId"), t.mandateId);
    w.writeTextElement(QStringLiteral("DtOfSgntr"), isoDate(t.mandateDate));
    w.writeEndElement();
    w.writeEndElement();
    writeAgent(w, QStringLiteral("DbtrAgt"), t.bic);
    writeName(w, QStringLiteral("Dbtr"), t.name);
    writeAccount(w, QStringLiteral("DbtrAcct"), t.iban);
    w.writeStartElement(QStringLiteral("RmtInf"));
    // The debtor's remittance text shows the key in capitals, while EndToEndId above keeps its
    // exact case.
    w.writeTextElement(QStringLiteral("Ustrd"), textField(d.key.toUpper(), 140));
    w.writeEndElement();
    w.writeEndElement();
}

// Writes the data common to a block once, then its transactions. As within a transaction, the
// schema fixes the order, with the transactions last.
void writeBlock(QXmlStreamWriter &w, const Block &b, const QString &pmtInfId, const QString &scheme,
                const QString &seqTp, const Creditor &c)
{
    w.writeStartElement(QStringLiteral("PmtInf"));
    w.writeTextElement(QStringLiteral("PmtInfId"), pmtInfId);
    w.writeTextElement(QStringLiteral("PmtMtd"), QStringLiteral("DD"));
    // Count and sum cover this block alone; those in the group header cover the file, and the
    // blocks must add up to them.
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
    // The creditor identifier sits under PrvtId here, marked as a SEPA scheme identifier, whereas
    // the group header carries the same value under OrgId.
    w.writeStartElement(QStringLiteral("CdtrSchmeId"));
    w.writeStartElement(QStringLiteral("Id"));
    w.writeStartElement(QStringLiteral("PrvtId"));
    w.writeStartElement(QStringLiteral("Othr"));
    w.writeTextElement(QStringLiteral("Id"), c.id);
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

// The creditor identifier: country, check digits, a business code of three letters or digits
// ("000" when the bank gave none) and the national identifier, the NIF in Spain.
QString creditorIdOf(const SepaPresentation &p)
{
    if (p.paisCode.isEmpty())
        throw SepaError(tr("El país de la empresa no está en la tabla de países: no se puede formar el identificador de acreedor."));
    if (sepaAreaOf(p.paisCode) == SepaArea::Outside)
        throw SepaError(tr("El país de la empresa (%1) no está en la zona SEPA: no puede presentar adeudos SEPA.").arg(p.paisCode));
    // Trimmed and upper-cased before the test, so " ab1 " is accepted as "AB1"; the message quotes
    // what was typed.
    const QString sufijo = p.sufijo.trimmed().toUpper();
    static const QRegularExpression businessCode(QStringLiteral("^[A-Z0-9]{3}$"));
    if (!businessCode.match(sufijo).hasMatch())
        throw SepaError(tr("El sufijo del presentador «%1» debe tener 3 letras o cifras (\"000\" si el banco no ha asignado otro).")
                            .arg(p.sufijo));
    // The result is the creditor identifier, whatever the function's name suggests. Country (2),
    // check digits (2) and business code (3) take seven characters, so the national part starts at
    // index 7.
    const QString id = qSEPABIC(p.presentadorNif, p.paisCode, sufijo);
    const QString national = id.mid(7);
    if (national.isEmpty())
        throw SepaError(tr("Falta el NIF del presentador: sin él no hay identificador de acreedor."));
    // At most 28 characters, which with the seven in front makes the 35 tested below. Spanish
    // identifiers go through the NIF syntax check instead.
    static const QRegularExpression nationalShape(QStringLiteral("^[A-Z0-9]{1,28}$"));
    const bool valid = p.paisCode == QLatin1String("ES") ? verifactu::ValidarSintaxisNIF(national)
                                                         : nationalShape.match(national).hasMatch();
    if (!valid || id.size() > 35)
        throw SepaError(tr("El NIF del presentador «%1» no es válido: el identificador de acreedor no se puede formar.")
                            .arg(p.presentadorNif));
    return id;
}

// The presenter's account passes the same ibanOf and bicFor checks as a debtor's; only the wording
// of the messages differs.
Creditor creditorOf(const SepaPresentation &p)
{
    Creditor c;
    c.name = textField(p.presentador, 70);
    if (c.name.isEmpty())
        throw SepaError(tr("Falta el nombre del presentador."));
    c.id = creditorIdOf(p);
    const QString of = tr("del presentador");
    c.iban = ibanOf(p.cuenta, p.paisCode,
                    {of, tr("La cuenta del presentador no es un IBAN y el país de la empresa no está en la tabla de países.")});
    c.bic = bicFor(p.bic, c.iban, of);
    return c;
}

} // namespace

// "Norma 58" in either argument selects the CORE scheme and puts "FSDD" before the message
// identifier. Any other scheme is passed on as given, without a prefix.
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
    // Needed before blocksOf, which measures collection dates against it, and later for the
    // creation date in the header.
    if (!p.fechaPresentacion.isValid())
        throw SepaError(tr("Falta la «Fecha Pres.»: indique la fecha de presentación del archivo."));
    const Scheme scheme = schemeFor(p.esquema, p.fileType);
    const Creditor creditor = creditorOf(p);
    const QList<Block> blocks = blocksOf(p, debits);
    // Added up from the block sums, so the header's total cannot differ from what the blocks
    // declare.
    qint64 fileCents = 0;
    for (const Block &b : blocks)
        fileCents += b.sumCents;
    // Taken once per file: the message identifier and the block identifiers share it. A block
    // whose firstRow is 3 gets the stamp followed by "-4".
    const QString stamp = QString::number(uniqueStamp(p.now));

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    // Both namespaces are declared before the root element is started, so the declarations land on
    // Document itself.
    w.writeDefaultNamespace(kNamespace);
    w.writeNamespace(kXsi, QStringLiteral("xsi"));
    w.writeStartElement(kNamespace, QStringLiteral("Document"));
    w.writeAttribute(kXsi, QStringLiteral("schemaLocation"), kNamespace + QStringLiteral(" pain.008.001.02.xsd"));
    w.writeStartElement(QStringLiteral("CstmrDrctDbtInitn"));
    w.writeStartElement(QStringLiteral("GrpHdr"));
    w.writeTextElement(QStringLiteral("MsgId"), scheme.prefix + stamp);
    w.writeTextElement(QStringLiteral("CreDtTm"), isoDate(p.fechaPresentacion) + QStringLiteral("T00:00:00"));
    // Equals the sum of the block counts, because blocksOf puts each debit into exactly one block
    // or throws.
    w.writeTextElement(QStringLiteral("NbOfTxs"), QString::number(debits.size()));
    w.writeTextElement(QStringLiteral("CtrlSum"), amount(fileCents));
    w.writeStartElement(QStringLiteral("InitgPty"));
    w.writeTextElement(QStringLiteral("Nm"), creditor.name);
    w.writeStartElement(QStringLiteral("Id"));
    w.writeStartElement(QStringLiteral("OrgId"));
    w.writeStartElement(QStringLiteral("Othr"));
    w.writeTextElement(QStringLiteral("Id"), creditor.id);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    for (const Block &b : blocks)
        writeBlock(w, b, stamp + QLatin1Char('-') + QString::number(b.firstRow + 1), scheme.code, p.seqTp, creditor);
    // Also closes the elements still open here, CstmrDrctDbtInitn and Document.
    w.writeEndDocument();
    // A writer that failed part-way leaves a file no bank reads: check it, and read it back.
    QXmlStreamReader back(out);
    while (!back.atEnd())
        back.readNext();
    // The reader finds only broken XML, such as a missing end tag or a forbidden character; it
    // does not check the file against the schema.
    if (w.hasError() || back.hasError())
        throw SepaError(tr("No se pudo componer el archivo SEPA (%1): no se ha guardado nada.")
                            .arg(back.hasError() ? back.errorString() : tr("error del escritor XML")));
    // Done after the read-back and only once: the writer's indentation uses bare line feeds, and a
    // second pass would double the carriage returns.
    out.replace("\n", "\r\n");
    if (!out.endsWith("\r\n"))
        out.append("\r\n");
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only on commit. The conditions stop
// at the first failure, so a short write is never committed and an existing file keeps its
// content.
void SepaDirectDebit::save(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw SepaError(tr("No se pudo guardar el archivo %1: %2").arg(path, file.errorString()));
}

} // namespace qv::documents
