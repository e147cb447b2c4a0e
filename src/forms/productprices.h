#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class TDataModuleMain;

namespace qv::data {
class Connection;
}

namespace qv::forms {

// One row of the VAT update: the configuration column that holds the rate ("IVAGeneral",
// "IVAReducido", "IVASuperReducido"), its current rate and the new one.
struct CambioIVA
{
    QString campo;
    std::optional<double> actual;
    std::optional<double> nuevo;
};

// The retail price of a product: Precio × ((100 − Descuento) / 100) × (IVA / 100 + 1), a null
// discount counting as 0.
double productTotal(double precio, double iva, const QVariant &descuento);

// Gives every product at a current rate its new rate, all rows at once: each product moves by the
// rate it had before the update, so 21→10 with 10→5 moves the 21 % products to 10 %, not on to
// 5 %. Rows without both rates change nothing. The new rates go into the configuration row and
// the TOTAL of every product that moves is recomputed at its new rate; products at any other rate,
// or with none, keep IVA and TOTAL as they were. All in one transaction: on failure nothing has
// changed (DatabaseError).
void ActualizarIVA(TDataModuleMain &dm, const QList<CambioIVA> &cambios);

// Raises (or, negative, lowers) every price by `margen` percent and recomputes TOTAL from the
// new price, in one statement (DatabaseError).
void ActualizarPrecios(qv::data::Connection &db, double margen);

} // namespace qv::forms
