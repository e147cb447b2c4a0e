
// Customer documents: switching the withholding on without a rate takes the configured one.
REACCIONES.push(function (c) {
  var cabecera = ClientDataSetMaster, conf = QueryConfiguracion;
  if (c !== 'ConIRPF' || !logico(cabecera, 'ConIRPF') || numero(cabecera, 'IRPF') !== 0 || !conf.Active)
    return;
  if (numero(conf, 'IRPF') !== 0)
    escribir(cabecera, 'IRPF', numero(conf, 'IRPF'));
});
