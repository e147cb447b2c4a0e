// The cost of the script boundary that document editing pays on every change:
// 1. one DataChange round trip (C++ -> script -> three field reads and one write -> C++) against
//    the same reads and write done in C++;
// 2. the shipped totals script f.25.fs over a 1,000-line document against the same arithmetic in C++.
// Rounds alternate script and C++; setup (clearing the results) stays outside the clock. Prints
// the medians and the median of the per-round ratios.
#include "core/script/entrypoints.h"
#include "core/script/tqscript.h"
#include "core/services/texthelpers.h"
#include "platform/data/clientdataset.h"
#include "platform/script/globalunit.h"
#include "support/documentdatasets.h"
#include "benchstats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using qv::data::ClientDataSet;

using qv::bench::median;

namespace {

// Compares script code with C++ doing the same work on the same datasets. One routine times both
// parts: it runs a setup step off the clock before each side, swaps which side goes first and
// returns medians. The first part works on a single line held in edit state; the second recomputes
// a whole document after its earlier results are cleared. The document is filled once and shared,
// so the first part cancels its edit before the second begins.
constexpr int Rounds = 15;
constexpr int Calls = 2000;
constexpr int Lines = 1000;

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// The ratio is the median of the per-round ratios, not scriptMs divided by nativeMs. Rounds of
// 10/1, 12/4 and 20/2 give ratios 10, 3 and 10, so 10, whereas the medians alone would give 12/2 =
// 6.
struct Result
{
    double scriptMs, nativeMs, ratio;
};

Result compare(const std::function<void()> &setup, const std::function<void()> &script, const std::function<void()> &native)
{
    std::vector<double> s, n, r;
    setup();
    script(); // warm-up: the engine compiles the functions on their first calls
    native();
    for (int i = 0; i < Rounds; ++i) {
        // Each side goes first in every other round, so drift favours neither.
        double a = 0, b = 0;
        for (int side = 0; side < 2; ++side) {
            // Repeated for each side, so the second one doesn't start from the results the first
            // one wrote.
            setup();
            if ((side == 0) == (i % 2 == 0))
                a = timeMs(script);
            else
                b = timeMs(native);
        }
        s.push_back(a);
        n.push_back(b);
        r.push_back(a / b);
    }
    return {median(s), median(n), median(r)};
}

// 1,000 lines over the three VAT rates, with surcharge, withholding and a document discount.
void fillDocument(qv::test::DocumentDataSets &d)
{
    d.header.edit();
    d.header.setValue(QStringLiteral("ConRE"), true);
    d.header.setValue(QStringLiteral("ConIRPF"), true);
    d.header.setValue(QStringLiteral("IRPF"), 15.0);
    d.header.setValue(QStringLiteral("Descuento"), 5.0);
    d.header.post();

    // The line index modulo 3 picks both the rate and the line discount, so they go together: 21
    // with 0, 10 with 5 and 4 with 10. The 1,000 lines split 334, 333 and 333.
    const double rates[] = {21, 10, 4};
    for (int i = 0; i < Lines; ++i) {
        d.lines.append();
        d.lines.setValue(QStringLiteral("Cantidad"), 1 + i % 7);
        d.lines.setValue(QStringLiteral("Precio"), 3.15 * (1 + i % 13));
        d.lines.setValue(QStringLiteral("Descuento"), double(i % 3) * 5);
        d.lines.setValue(QStringLiteral("IVA"), rates[i % 3]);
        d.lines.post();
    }
}

// Finds the VAT field equal to the rate and returns the surcharge field paired with it, or 0 if
// none matches. The comparison is exact, so the rate must be the very value held in config.
double reRate(ClientDataSet &config, double iva)
{
    const char *pairs[][2] = {{"IVAGeneral", "REGeneral"}, {"IVAReducido", "REReducido"}, {"IVASuperReducido", "RESuperReducido"}};
    for (const auto &p : pairs) {
        if (config.value(QString::fromLatin1(p[0])).toDouble() == iva)
            return config.value(QString::fromLatin1(p[1])).toDouble();
    }
    return 0;
}

// Uses the same last argument as the qRound registered for scripts in main, so both sides round
// alike.
double round2(double v)
{
    return qRound(v, 2, 2);
}

// The totals of f.25.fs written in C++ over the same datasets: the fairest baseline.
void nativeTotals(ClientDataSet &header, ClientDataSet &lines, ClientDataSet &config)
{
    // Parallel lists: bases[n] sums the lines taxed at rates[n], in the order the rates first
    // appear.
    std::vector<double> rates, bases;
    double sum = 0;
    // The loop moves the cursor, so its place is kept here and restored by setRecNo afterwards.
    const int current = lines.recNo();
    lines.disableControls();
    for (lines.first(); !lines.eof(); lines.next()) {
        // The second generated line has quantity 2, price 6.30 and discount 5, so 12.60 * 0.95
        // gives 11.97.
        const double importe = round2(lines.value(QStringLiteral("Cantidad")).toDouble() * lines.value(QStringLiteral("Precio")).toDouble()
                                      * (1 - lines.value(QStringLiteral("Descuento")).toDouble() / 100));
        lines.edit();
        lines.setValue(QStringLiteral("Importe"), importe);
        lines.post();
        const double rate = lines.value(QStringLiteral("IVA")).toDouble();
        auto it = std::find(rates.begin(), rates.end(), rate);
        if (it == rates.end()) {
            rates.push_back(rate);
            bases.push_back(0);
            // push_back may move the vector's storage and invalidate the iterator, so it is taken
            // anew.
            it = rates.end() - 1;
        }
        bases[size_t(it - rates.begin())] += importe;
        sum += importe;
    }
    lines.setRecNo(current);
    lines.enableControls();
    const double discount = header.value(QStringLiteral("Descuento")).toDouble() / 100;
    double total = 0, totalBases = 0;
    header.edit();
    // All three slots are written each time; one with no rate gets zeros, so nothing from an
    // earlier calculation remains in it.
    for (size_t n = 0; n < 3; ++n) {
        const bool used = n < rates.size();
        const double rate = used ? rates[n] : 0;
        const double base = used ? round2(bases[n] * (1 - discount)) : 0;
        const double re = used ? reRate(config, rate) : 0;
        const QString k = QString::number(n + 1);
        header.setValue(QStringLiteral("BaseImponible") + k, base);
        header.setValue(QStringLiteral("IVA") + k, rate);
        header.setValue(QStringLiteral("RE") + k, re);
        header.setValue(QStringLiteral("TotalIVA") + k, round2(base * rate / 100));
        header.setValue(QStringLiteral("TotalRE") + k, round2(base * re / 100));
        totalBases += base;
        // Each tax amount is rounded before it is added, so the total agrees with the amounts
        // stored in the header. A base of 200 at 10 with no surcharge adds 200 + 20 + 0.
        total += base + round2(base * rate / 100) + round2(base * re / 100);
    }
    const double irpf = round2(totalBases * header.value(QStringLiteral("IRPF")).toDouble() / 100);
    header.setValue(QStringLiteral("TotalIRPF"), irpf);
    header.setValue(QStringLiteral("TotalDescuento"), round2(sum * discount));
    header.setValue(QStringLiteral("OtrasCantidades"), 0.0);
    header.setValue(QStringLiteral("TOTAL"), round2(total - irpf));
    header.post();
}

void clearResults(ClientDataSet &header, ClientDataSet &lines)
{
    for (lines.first(); !lines.eof(); lines.next()) {
        lines.edit();
        lines.setValue(QStringLiteral("Importe"), QVariant());
        lines.post();
    }
    lines.first();
    header.edit();
    for (const QString &f : header.fieldNames()) {
        // The match is case-sensitive, so TOTAL needs its own test beside the Total prefix. The
        // IVA and RE slots keep their values here; the native side overwrites them.
        if (f.startsWith(QLatin1String("Total")) || f.startsWith(QLatin1String("Base")) || f == u"TOTAL")
            header.setValue(f, QVariant());
    }
    header.post();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    qv::script::GlobalUnit::instance().registerFunction(QStringLiteral("function qRound(dValue: double; nDigits: integer = -1): double"),
        [](const QVariantList &a) { return QVariant(qRound(a[0].toDouble(), a[1].toInt(), 2)); });

    qv::test::DocumentDataSets document;
    fillDocument(document);
    ClientDataSet &header = document.header, &lines = document.lines, &config = document.config;

    // 1. One DataChange round trip on the current line, in edit state as while typing.
    TQScript roundTrip;
    // The script reaches the dataset by this name, so objectName must be ClientDataSetDetalles, as
    // the source below spells it.
    roundTrip.AddObject(lines.objectName(), &lines);
    if (!roundTrip.CompileScript(QStringLiteral("bench.fs"), QStringLiteral(
            "function DataChange(arg) {\n"
            "  var l = ClientDataSetDetalles;\n"
            "  l.FieldByName('Importe').AsFloat = l.FieldByName('Cantidad').AsFloat * l.FieldByName('Precio').AsFloat"
            " * (1 - l.FieldByName('Descuento').AsFloat / 100);\n"
            "}\n")))
        return 1;
    const QString arg = qv::script::dataChangeArgument(lines.objectName(), QStringLiteral("Cantidad"));
    lines.first();
    // The line stays in edit state through all calls. No setup is needed, because each call writes
    // the same product again, and cancel below drops the change.
    lines.edit();
    const Result trip = compare([] {},
        [&] {
            for (int i = 0; i < Calls; ++i)
                roundTrip.ExecScript(QStringLiteral("DataChange"), arg);
        },
        [&] {
            for (int i = 0; i < Calls; ++i) {
                // Fields are looked up by name on every call, as the script does, so the lookup
                // cost falls on both sides.
                lines.fieldByName(QStringLiteral("Importe")).setValue(lines.fieldByName(QStringLiteral("Cantidad")).asFloat()
                    * lines.fieldByName(QStringLiteral("Precio")).asFloat() * (1 - lines.fieldByName(QStringLiteral("Descuento")).asFloat() / 100));
            }
        });
    lines.cancel();
    out << QStringLiteral("DataChange round trip: script %1 us, C++ %2 us per call, ratio %3\n")
               .arg(trip.scriptMs * 1000 / Calls, 0, 'f', 2).arg(trip.nativeMs * 1000 / Calls, 0, 'f', 2).arg(trip.ratio, 0, 'f', 1);

    // 2. The shipped totals script over 1,000 lines.
    QFile file(QStringLiteral(RESOURCESDIR "/scripts/f.25.fs"));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    TQScript totals;
    for (ClientDataSet *ds : {&header, &lines, &config})
        totals.AddObject(ds->objectName(), ds);
    if (!totals.CompileScript(QStringLiteral("f.25.fs"), QString::fromUtf8(file.readAll())))
        return 1;
    const Result doc = compare([&] { clearResults(header, lines); },
        [&] { totals.ExecScript(QStringLiteral("DataChange"), arg); },
        [&] { nativeTotals(header, lines, config); });
    out << QStringLiteral("Totals of a %1-line document (f.25.fs): script %2 ms, C++ %3 ms, ratio %4 (limit 50 ms: %5)\n")
               .arg(Lines).arg(doc.scriptMs, 0, 'f', 2).arg(doc.nativeMs, 0, 'f', 2).arg(doc.ratio, 0, 'f', 1)
               .arg(doc.scriptMs < 50 ? QStringLiteral("met") : QStringLiteral("MISSED"));
    // 0 means the limit was met and 2 that it was missed; 1 is returned earlier when a script
    // can't be read or compiled.
    return doc.scriptMs < 50 ? 0 : 2;
}
