
// Scheduled invoices: the issue day is a day of the month, 1 to 31 (a shorter month issues on its last day).
REACCIONES.push(function (c) {
  var cabecera = ClientDataSetMaster;
  var f = c === 'DiaEmision' ? cabecera.FindField(c) : null;
  if (f !== null && !f.IsNull)
    escribir(cabecera, c, Math.min(31, Math.max(1, Math.round(f.AsFloat))));
});
