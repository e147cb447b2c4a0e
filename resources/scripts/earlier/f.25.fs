// Document totals shared by every document list without a script of its own.
// The editor hands in its header (ClientDataSetMaster) and its lines (ClientDataSetDetalles);
// after a change of a line or of the header's tax options each line gets its Importe and the
// header its bases per VAT rate (three at most), VAT, equivalence surcharge, withholding,
// discount, other amounts and TOTAL.

var TRIGGERS = ['Cantidad', 'Precio', 'Descuento', 'IVA', 'Clase', 'SinIVA', 'ConIRPF', 'IRPF', 'ConRE'];
var calculando = false;

function campo(arg) {
  var m = /Field=([^\r\n]*)/.exec(arg);
  return m ? m[1] : '';
}

function numero(ds, nombre) {
  var f = ds.FindField(nombre);
  return f === null || f.IsNull ? 0 : f.AsFloat;
}

function logico(ds, nombre) {
  var f = ds.FindField(nombre);
  return f !== null && !f.IsNull && f.AsBoolean;
}

function escribir(ds, nombre, valor) {
  var f = ds.FindField(nombre);
  if (f === null || (!f.IsNull && f.AsFloat === valor))
    return;
  if (ds.State !== 2 && ds.State !== 3)
    ds.Edit();
  f.AsFloat = valor;
}

// The equivalence surcharge that goes with a VAT rate, from the configuration row.
function recargo(iva) {
  var c = QueryConfiguracion;
  if (!c.Active)
    return 0;
  var pares = [['IVAGeneral', 'REGeneral'], ['IVAReducido', 'REReducido'], ['IVASuperReducido', 'RESuperReducido']];
  for (var i = 0; i < pares.length; i++)
    if (numero(c, pares[i][0]) === iva)
      return numero(c, pares[i][1]);
  return 0;
}

// Walks the lines once: writes each Importe and sums the bases per rate and the other amounts.
// The field objects follow the current line, so they are looked up once before the walk.
function sumarLineas(cabecera, lineas) {
  var sinIVA = logico(cabecera, 'SinIVA');
  var cantidad = lineas.FieldByName('Cantidad'), precio = lineas.FieldByName('Precio');
  var descuento = lineas.FieldByName('Descuento'), iva = lineas.FieldByName('IVA');
  var importe = lineas.FieldByName('Importe'), clase = lineas.FindField('Clase');
  var r = { tipos: [], bases: [], otras: 0, suma: 0 };
  if (lineas.State === 2 || lineas.State === 3)
    lineas.Post();
  var actual = lineas.RecNo;
  lineas.DisableControls();
  try {
    for (lineas.First(); !lineas.Eof; lineas.Next()) {
      var valor = qRound(cantidad.AsFloat * precio.AsFloat * (1 - descuento.AsFloat / 100));
      if (importe.IsNull || importe.AsFloat !== valor) {
        lineas.Edit();
        importe.AsFloat = valor;
        lineas.Post();
      }
      if (clase !== null && clase.AsString !== '') {
        r.otras += valor;
        continue;
      }
      var tipo = sinIVA ? 0 : iva.AsFloat;
      var i = r.tipos.indexOf(tipo);
      if (i < 0) {
        if (r.tipos.length === 3)
          throw new Error('Un documento admite como máximo tres tipos de IVA distintos.');
        r.tipos.push(tipo);
        r.bases.push(0);
        i = r.tipos.length - 1;
      }
      r.bases[i] += valor;
      r.suma += valor;
    }
  } finally {
    if (actual > 0)
      lineas.RecNo = actual;
    lineas.EnableControls();
  }
  return r;
}

function Calcular() {
  var cabecera = ClientDataSetMaster, lineas = ClientDataSetDetalles;
  var r = sumarLineas(cabecera, lineas);
  var descuento = numero(cabecera, 'Descuento') / 100;
  var conRE = logico(cabecera, 'ConRE');
  var total = 0, totalBases = 0;
  for (var n = 1; n <= 3; n++) {
    var hay = n <= r.tipos.length;
    var tipo = hay ? r.tipos[n - 1] : 0;
    var base = hay ? qRound(r.bases[n - 1] * (1 - descuento)) : 0;
    var re = hay && conRE ? recargo(tipo) : 0;
    var cuotaIVA = qRound(base * tipo / 100);
    var cuotaRE = qRound(base * re / 100);
    escribir(cabecera, 'BaseImponible' + n, base);
    escribir(cabecera, 'IVA' + n, tipo);
    escribir(cabecera, 'RE' + n, re);
    escribir(cabecera, 'TotalIVA' + n, cuotaIVA);
    escribir(cabecera, 'TotalRE' + n, cuotaRE);
    totalBases += base;
    total += base + cuotaIVA + cuotaRE;
  }
  var irpf = logico(cabecera, 'ConIRPF') ? qRound(totalBases * numero(cabecera, 'IRPF') / 100) : 0;
  var otras = qRound(r.otras);
  escribir(cabecera, 'TotalIRPF', irpf);
  escribir(cabecera, 'TotalDescuento', qRound(r.suma * descuento));
  escribir(cabecera, 'OtrasCantidades', otras);
  escribir(cabecera, 'TOTAL', qRound(total - irpf + otras));
}

// A kind's own stored script is this text followed by its reactions, which it adds to these lists:
// each reaction gets the changed field's name before the totals run; each show step runs when the
// editor is shown.
var REACCIONES = [];
var AL_MOSTRAR = [];

function DataChange(arg) {
  if (calculando)
    return;
  calculando = true;
  try {
    var c = campo(arg);
    for (var i = 0; i < REACCIONES.length; i++)
      REACCIONES[i](c);
    if (TRIGGERS.indexOf(c) >= 0)
      Calcular();
  } finally {
    calculando = false;
  }
}

function FormShow(arg) {
  for (var i = 0; i < AL_MOSTRAR.length; i++)
    AL_MOSTRAR[i]();
}

function FormCloseQuery(arg) {
}
