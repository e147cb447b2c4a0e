#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class TDataModuleMain;

namespace qv::forms {

// One row of the VAT update: the configuration column that holds the rate ("IVAGeneral",
// "IVAReducido", "IVASuperReducido"), its current rate and the new one.
struct CambioIVA
{
    QString campo;
    std::optional<double> actual;
    std::optional<double> nuevo;
};

// The places a product's price and retail price are kept with: the configuration's money
// decimals (DecimalesMoneda), the cent when unset.
int productDecimals(TDataModuleMain &dm);
// The retail price of a product: Precio × ((100 − Descuento) / 100) × (IVA / 100 + 1), a null
// discount counting as 0, worked out exactly and rounded to `decimals` places half away from zero.
double productTotal(double precio, double iva, const QVariant &descuento, int decimals);
// A price raised (or, negative, lowered) by `margen` percent, exact and rounded the same way.
double priceWithMargin(double precio, double margen, int decimals);

// Gives every product at a current rate its new rate, all rows at once: each product moves by the
// rate it had before the update, so 21→10 with 10→5 moves the 21 % products to 10 %, not on to
// 5 %. Rows without both rates change nothing. The new rates go into the configuration row and
// the TOTAL of every product is recomputed from its price and rate (none counting as 0 %),
// rounded to the configuration's money decimals. All in one transaction: on failure nothing has
// changed (DatabaseError).
void ActualizarIVA(TDataModuleMain &dm, const QList<CambioIVA> &cambios);

// Raises (or, negative, lowers) every price by `margen` percent and recomputes TOTAL from the
// new price, both rounded to the configuration's money decimals, in one transaction (DatabaseError).
void ActualizarPrecios(TDataModuleMain &dm, double margen);

} // namespace qv::forms
