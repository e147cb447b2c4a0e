/*
 * Holds the catalogue of expense concepts as one shared, read-only list, built at the first
 * request and handed out by reference. Code and description travel together in a single string, so
 * there is no second table to keep in step.
 */
#include "core/expenseconcepts.h"

namespace qv::core {

// The reference stays valid until the program's static objects are destroyed, so callers may keep
// it without copying the list. Initialising a function-local static is thread-safe in C++, so
// first calls from two threads still build it once.
const QStringList &expenseConceptTexts()
{
    // The order is not alphabetical: GX1 stands before G01, though "X" sorts after "0", and G38
    // stands between G33 and G34. A binary search would therefore miss entries. The number in a
    // code is no index either: G04 is at index 4, but GX2 follows it at 5 and pushes G05 to 6, and
    // there is no G21. Find an entry by its first three characters; in "G12 Arrendamientos y
    // cánones" those are "G12", and the description starts at position 4, after the blank. A new
    // entry must keep this shape and have a code of its own.
    static const QStringList texts{
        QStringLiteral("GX1 Consumos de explotación"),
        QStringLiteral("G01 Compra de existencias"),
        QStringLiteral("G02 Variación de existencias (disminución de existencias finales)"),
        QStringLiteral("G03 Otros consumos de explotación"),
        QStringLiteral("G04 Sueldos y salarios"),
        QStringLiteral("GX2 Seguridad Social a cargo de la empresa (incluidas las cotizaciones del titular)"),
        QStringLiteral("G05 Seguridad Social a cargo de la empresa"),
        QStringLiteral("G06 Seguridad Social o aportaciones a mutualidades alternativas del titular de la actividad"),
        QStringLiteral("GX3 Otros gastos de personal"),
        QStringLiteral("G07 Indemnizaciones"),
        QStringLiteral("G08 Dietas y asignaciones de viajes del personal empleado"),
        QStringLiteral("G09 Aportaciones a sistemas de previsión social imputadas al personal empleado"),
        QStringLiteral("G10 Otros gastos de personal"),
        QStringLiteral("G11 Gastos de manutención del contribuyente (artículo 30.2.5ª.c de la Ley del Impuesto)"),
        QStringLiteral("G12 Arrendamientos y cánones"),
        QStringLiteral("G13 Reparaciones y conservación"),
        QStringLiteral("GX4 Suministros (entre otros agua, gas, electricidad, telefonía, internet)"),
        QStringLiteral("GY4 Suministros (electricidad, agua, gas, telefonía e internet)"),
        QStringLiteral("G14 Gastos por suministro eléctrico"),
        QStringLiteral("G15 Gastos por suministro de agua"),
        QStringLiteral("G16 Gastos por suministro de gas"),
        QStringLiteral("G17 Gastos por suministro de telefonía e internet"),
        QStringLiteral("G18 Otros suministros"),
        QStringLiteral("G19 Servicios de profesionales independientes"),
        QStringLiteral("GX5 Otros servicios exteriores"),
        QStringLiteral("G20 Primas de seguros"),
        QStringLiteral("G22 Otros servicios exteriores"),
        QStringLiteral("GX6 Gastos financieros. Alternativamente se podrán consignar en su lugar:"),
        QStringLiteral("G23 Intereses de deudas"),
        QStringLiteral("G24 Otros gastos financieros"),
        QStringLiteral("GX7 Tributos fiscalmente deducibles"),
        QStringLiteral("G25 IVA soportado (recargo de equivalencia y/o recargo de agricultura, ganadería y pesca)"),
        QStringLiteral("G26 Otros tributos fiscalmente deducibles"),
        QStringLiteral("GX8 Amortizaciones: dotaciones del ejercicio fiscalmente deducibles"),
        QStringLiteral("GY8 Dotaciones del ejercicio para amortización del inmovilizado material"),
        QStringLiteral("G27 Dotaciones del ejercicio para amortización de edificios"),
        QStringLiteral("G28 Dotaciones del ejercicio para amortización de instalaciones, mobiliario, enseres y resto de inmovilizado material"),
        QStringLiteral("G29 Dotaciones del ejercicio para amortización de maquinaria"),
        QStringLiteral("G30 Dotaciones del ejercicio para amortización de elementos de transporte"),
        QStringLiteral("G31 Dotaciones del ejercicio para amortización de equipos electrónicos e informáticos"),
        QStringLiteral("G32 Dotaciones del ejercicio para amortización de útiles y herramientas"),
        QStringLiteral("G33 Dotaciones del ejercicio para amortización de ganado y cultivos agrícolas amortizables"),
        QStringLiteral("G38 Dotaciones del ejercicio para amortización del inmovilizado inmaterial"),
        QStringLiteral("G34 Pérdidas por insolvencias de deudores"),
        QStringLiteral("G35 Incentivos al mecenazgo. Convenios de colaboración en actividades de interés general"),
        QStringLiteral("G36 Incentivos al mecenazgo. Gastos en actividades de interés general"),
        QStringLiteral("G37 Otros conceptos fiscalmente deducibles (excepto provisiones)"),
        QStringLiteral("G39 Provisiones fiscalmente deducibles"),
    };
    return texts;
}

} // namespace qv::core
