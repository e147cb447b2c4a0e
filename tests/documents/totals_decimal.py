"""The totals of documents computed with exact decimals, as a reference for the stored totals
script. Reads a JSON list of documents on stdin and writes their totals as JSON on stdout.

A document: {"lines": [[quantity, price, discount, vat, class], ...], "descuento": percent,
"sinIVA": bool, "conRE": bool, "conIRPF": bool, "irpf": percent}. Amounts are rounded to the
cent, halves away from zero, at the same steps as an invoice states them."""
import json
import sys
from decimal import Decimal, ROUND_HALF_UP

CENT = Decimal("0.01")
SURCHARGE = {Decimal("21"): Decimal("5.2"), Decimal("10"): Decimal("1.4"), Decimal("4"): Decimal("0.5")}


def cents(value):
    # Adding zero turns a negative zero into zero, as an invoice states it.
    return value.quantize(CENT, rounding=ROUND_HALF_UP) + 0


def d(value):
    return Decimal(str(value))


def totals(doc):
    rates, bases, others, lines_sum, amounts = [], [], Decimal(0), Decimal(0), []
    for quantity, price, discount, vat, klass in doc["lines"]:
        amount = cents(d(quantity) * d(price) * (1 - d(discount) / 100))
        amounts.append(amount)
        if klass:
            others += amount
            continue
        rate = Decimal(0) if doc.get("sinIVA") else d(vat)
        if rate not in rates:
            rates.append(rate)
            bases.append(Decimal(0))
        bases[rates.index(rate)] += amount
        lines_sum += amount
    discount = d(doc.get("descuento", 0)) / 100
    out = {"Importe": [str(a) for a in amounts]}
    total, all_bases = Decimal(0), Decimal(0)
    for n in range(3):
        rate = rates[n] if n < len(rates) else Decimal(0)
        base = cents(bases[n] * (1 - discount)) if n < len(rates) else Decimal(0)
        re = SURCHARGE.get(rate, Decimal(0)) if n < len(rates) and doc.get("conRE") else Decimal(0)
        vat, surcharge = cents(base * rate / 100), cents(base * re / 100)
        out["BaseImponible%d" % (n + 1)] = str(cents(base))
        out["TotalIVA%d" % (n + 1)] = str(cents(vat))
        out["TotalRE%d" % (n + 1)] = str(cents(surcharge))
        all_bases += base
        total += base + vat + surcharge
    irpf = cents(all_bases * d(doc.get("irpf", 0)) / 100) if doc.get("conIRPF") else Decimal(0)
    out["TotalIRPF"] = str(cents(irpf))
    out["TotalDescuento"] = str(cents(lines_sum * discount))
    out["OtrasCantidades"] = str(cents(others))
    out["TOTAL"] = str(cents(total - irpf + cents(others)))
    return out


print(json.dumps([totals(doc) for doc in json.load(sys.stdin)]))
