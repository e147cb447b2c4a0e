
// Purchase invoices: the deductible shares of the expense and of its tax are percentages; an
// invoice being edited without them is wholly deductible, and no share goes outside 0..100.
var DEDUCIBLES = ['Deducible', 'CuotaDeducible'];

REACCIONES.push(function (c) {
  var cabecera = ClientDataSetMaster;
  var f = DEDUCIBLES.indexOf(c) < 0 ? null : cabecera.FindField(c);
  if (f !== null && !f.IsNull)
    escribir(cabecera, c, Math.min(100, Math.max(0, f.AsFloat)));
});

AL_MOSTRAR.push(function () {
  var cabecera = ClientDataSetMaster;
  if (cabecera.State !== 2 && cabecera.State !== 3)
    return;
  for (var i = 0; i < DEDUCIBLES.length; i++) {
    var f = cabecera.FindField(DEDUCIBLES[i]);
    if (f !== null && f.IsNull)
      escribir(cabecera, DEDUCIBLES[i], 100);
  }
});
