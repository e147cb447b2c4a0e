// Document totals shared by every document list without a script of its own.
// The editor hands in its header (ClientDataSetMaster) and its lines (ClientDataSetDetalles);
// after a change of a line or of the header's tax options each line gets its Importe and the
// header its bases per VAT rate (three at most), VAT, equivalence surcharge, withholding,
// discount, other amounts and TOTAL.
// Amounts are exact: lines, bases and taxes go through the library's qImporte, qPorcentaje and
// qSumar, which work on the decimals the user typed and round each stated amount to the cent,
// halves away from zero, so a credit note is the exact negative of its invoice. Never add money
// with "+": binary sums drift below the half cent.

var TRIGGERS = ['Cantidad', 'Precio', 'Descuento', 'IVA', 'Clase', 'SinIVA', 'ConIRPF', 'IRPF', 'ConRE'];
var calculando = false;
// One slot per distinct VAT rate, 0 % included; lines of other amounts (with a Clase) take none.
var MAS_DE_TRES_TIPOS = 'Un documento admite como máximo tres tipos de IVA distintos (el 0 % cuenta como uno). ' +
  'Reparta las líneas en otro documento.';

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
      var valor = qImporte(cantidad.AsFloat, precio.AsFloat, descuento.AsFloat);
      if (importe.IsNull || importe.AsFloat !== valor) {
        lineas.Edit();
        importe.AsFloat = valor;
        lineas.Post();
      }
      if (clase !== null && clase.AsString !== '') {
        r.otras = qSumar(r.otras, valor);
        continue;
      }
      var tipo = sinIVA ? 0 : iva.AsFloat;
      var i = r.tipos.indexOf(tipo);
      if (i < 0) {
        if (r.tipos.length === 3)
          throw new Error(MAS_DE_TRES_TIPOS);
        r.tipos.push(tipo);
        r.bases.push(0);
        i = r.tipos.length - 1;
      }
      r.bases[i] = qSumar(r.bases[i], valor);
      r.suma = qSumar(r.suma, valor);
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
  var descuento = numero(cabecera, 'Descuento');
  var conRE = logico(cabecera, 'ConRE');
  var total = 0, totalBases = 0;
  for (var n = 1; n <= 3; n++) {
    var hay = n <= r.tipos.length;
    var tipo = hay ? r.tipos[n - 1] : 0;
    // The document discount comes off each base: base × (100 − discount) / 100, to the cent.
    var base = hay ? qImporte(1, r.bases[n - 1], descuento) : 0;
    var re = hay && conRE ? recargo(tipo) : 0;
    var cuotaIVA = qPorcentaje(base, tipo);
    var cuotaRE = qPorcentaje(base, re);
    escribir(cabecera, 'BaseImponible' + n, base);
    escribir(cabecera, 'IVA' + n, tipo);
    escribir(cabecera, 'RE' + n, re);
    escribir(cabecera, 'TotalIVA' + n, cuotaIVA);
    escribir(cabecera, 'TotalRE' + n, cuotaRE);
    totalBases = qSumar(totalBases, base);
    total = qSumar(total, qSumar(base, qSumar(cuotaIVA, cuotaRE)));
  }
  var irpf = logico(cabecera, 'ConIRPF') ? qPorcentaje(totalBases, numero(cabecera, 'IRPF')) : 0;
  var otras = qRound(r.otras);
  escribir(cabecera, 'TotalIRPF', irpf);
  escribir(cabecera, 'TotalDescuento', qPorcentaje(r.suma, descuento));
  escribir(cabecera, 'OtrasCantidades', otras);
  escribir(cabecera, 'TOTAL', qRound(qSumar(qSumar(total, -irpf), otras)));
}

// A kind's own stored script is this text followed by its reactions, which it adds to these lists:
// each reaction gets the changed field's name before the totals run; each show step runs when the
// editor is shown.
var REACCIONES = [];
var AL_MOSTRAR = [];

// A product code typed in a line fills the line from the product (description, price, VAT and
// rich description) and asks the editor for the next line by setting the shared query's Tag to 1.
function productoTecleado(c) {
  if (c !== 'ID_PRODUCTOS' || typeof Query === 'undefined')
    return;
  var lineas = ClientDataSetDetalles;
  var codigo = lineas.FindField('ID_PRODUCTOS');
  if (codigo === null || codigo.IsNull || codigo.AsString === '')
    return;
  var q = Query;
  q.Close();
  q.SQL = 'SELECT * FROM PRODUCTOS WHERE ID_PRODUCTOS = :codigo';
  q.ParamByName('codigo').Value = codigo.AsString;
  q.Open();
  try {
    if (q.IsEmpty())
      return;
    if (lineas.State !== 2 && lineas.State !== 3)
      lineas.Edit();
    var pares = [['Nombre', 'Descripcion'], ['Precio', 'Precio'], ['IVA', 'IVA'], ['DescripcionRTF', 'DescripcionRTF']];
    for (var i = 0; i < pares.length; i++) {
      var desde = q.FindField(pares[i][0]), hasta = lineas.FindField(pares[i][1]);
      if (desde !== null && hasta !== null && !desde.IsNull)
        hasta.Value = desde.Value;
    }
    q.Tag = 1;
  } finally {
    q.Close();
  }
}

function DataChange(arg) {
  if (calculando)
    return;
  calculando = true;
  try {
    var c = campo(arg);
    productoTecleado(c);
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
