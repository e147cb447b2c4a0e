#pragma once

#include <QString>

// An amount in cents written out in Spanish words as a receipt states it: "ciento veintiún euros
// con cincuenta céntimos", "un euro", "un millón de euros", "menos diez euros".
QString ImporteEnLetras(qint64 cents);
