#!/usr/bin/python3
"""A stand-in for the agency's record-submission service over TLS that demands a client certificate.

Usage: fake_submission_agency.py CERT KEY CLIENT_CA SCENARIO LOG SCHEMA
Listens on 127.0.0.1 on a free port and prints the port on the first line of stdout. Every POST
reads the scenario file (JSON) afresh:
  {"modo": "ok" | "fault" | "hang",        default "ok"
   "espera": "120" | "" | null,            TiempoEsperaEnvio; null leaves the element out
   "validar": true,                        check each request with xmllint --schema SCHEMA;
                                           "despues" keeps each request as peticion-N.xml beside LOG
   "lineas": {"<NumSerieFactura>": {"estado": "Incorrecto", "codigo": 1105, "descripcion": "...",
                                    "duplicado": "Correcta", "duplicado_codigo": 2004,
                                    "duplicado_descripcion": "...", "ref": "999"}}}
A record without an entry is answered "Correcto". Each request appends one JSON line to LOG:
the header NIF, Incidencia, the records (invoice number and RefExterna) and xmllint's complaints.
Exits when stdin closes, so it never outlives its test.
"""
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

import fakeservice

BASE = "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/"
SF = BASE + "SuministroInformacion.xsd"
SFR = BASE + "RespuestaSuministro.xsd"
ENV = "http://schemas.xmlsoap.org/soap/envelope/"

SCENARIO, LOG, SCHEMA = sys.argv[4], sys.argv[5], sys.argv[6]
log_lock = threading.Lock()


def text(node, path):
    found = node.find(path, {"sf": SF})
    return found.text if found is not None else None


def xmllint(body):
    with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as f:
        f.write(body)
        name = f.name
    try:
        run = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, name], capture_output=True, text=True)
        return "" if run.returncode == 0 else run.stderr
    finally:
        os.unlink(name)


def answer_line(record, entry, nif):
    state = entry.get("estado", "Correcto")
    out = ("<sfR:RespuestaLinea><sfR:IDFactura><sf:IDEmisorFactura>%s</sf:IDEmisorFactura>"
           "<sf:NumSerieFactura>%s</sf:NumSerieFactura><sf:FechaExpedicionFactura>%s</sf:FechaExpedicionFactura>"
           "</sfR:IDFactura><sfR:Operacion><sf:TipoOperacion>Alta</sf:TipoOperacion></sfR:Operacion>"
           % (escape(nif), escape(record["num"]), escape(record["fecha"] or "")))
    ref = entry.get("ref", record["ref"])
    if ref is not None:
        out += "<sfR:RefExterna>%s</sfR:RefExterna>" % escape(ref)
    out += "<sfR:EstadoRegistro>%s</sfR:EstadoRegistro>" % state
    if "codigo" in entry:
        out += "<sfR:CodigoErrorRegistro>%d</sfR:CodigoErrorRegistro>" % entry["codigo"]
    if "descripcion" in entry:
        out += "<sfR:DescripcionErrorRegistro>%s</sfR:DescripcionErrorRegistro>" % escape(entry["descripcion"])
    if "duplicado" in entry:
        out += ("<sfR:RegistroDuplicado><sf:IdPeticionRegistroDuplicado>202601151030</sf:IdPeticionRegistroDuplicado>"
                "<sf:EstadoRegistroDuplicado>%s</sf:EstadoRegistroDuplicado>" % entry["duplicado"])
        if "duplicado_codigo" in entry:
            out += "<sf:CodigoErrorRegistro>%d</sf:CodigoErrorRegistro>" % entry["duplicado_codigo"]
        if "duplicado_descripcion" in entry:
            out += "<sf:DescripcionErrorRegistro>%s</sf:DescripcionErrorRegistro>" % escape(entry["duplicado_descripcion"])
        out += "</sfR:RegistroDuplicado>"
    return out + "</sfR:RespuestaLinea>"


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body):
        data = ('<?xml version="1.0" encoding="UTF-8"?><env:Envelope xmlns:env="%s"><env:Header/><env:Body>%s'
                '</env:Body></env:Envelope>' % (ENV, body)).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(SCENARIO, encoding="utf-8") as f:
            scenario = json.load(f)
        validar = scenario.get("validar", True)
        complaints = xmllint(request) if validar is True else ""
        if validar == "despues":
            # Kept for one schema check at the end of the test, so the answer is not delayed.
            with log_lock:
                kept = os.path.join(os.path.dirname(LOG), "peticion-%d.xml" % len(os.listdir(os.path.dirname(LOG))))
                with open(kept, "wb") as f:
                    f.write(request)
        root = ET.fromstring(request)
        records = []
        for alta in root.iter("{%s}RegistroAlta" % SF):
            records.append({"num": text(alta, "sf:IDFactura/sf:NumSerieFactura"),
                            "fecha": text(alta, "sf:IDFactura/sf:FechaExpedicionFactura"),
                            "ref": text(alta, "sf:RefExterna")})
        cabecera = next(root.iter("{%s}ObligadoEmision" % SF), None)
        nif = text(cabecera, "sf:NIF") if cabecera is not None else ""
        incidencia = next((e.text for e in root.iter("{%s}Incidencia" % SF)), None)
        with log_lock, open(LOG, "a", encoding="utf-8") as f:
            f.write(json.dumps({"nif": nif, "incidencia": incidencia, "registros": records,
                                "xmllint": complaints}) + "\n")
        mode = scenario.get("modo", "ok")
        if mode == "hang":
            time.sleep(30)
            return
        if mode == "fault":
            self.reply(500, "<env:Fault><faultcode>env:Client</faultcode>"
                            "<faultstring>Codigo[4102].El XML no cumple el esquema.</faultstring></env:Fault>")
            return
        lines = "".join(answer_line(r, scenario.get("lineas", {}).get(r["num"], {}), nif) for r in records)
        wait = scenario.get("espera", "60")
        body = ('<sfR:RespuestaRegFactuSistemaFacturacion xmlns:sfR="%s" xmlns:sf="%s">'
                "<sfR:Cabecera><sf:ObligadoEmision><sf:NombreRazon>X</sf:NombreRazon><sf:NIF>%s</sf:NIF>"
                "</sf:ObligadoEmision></sfR:Cabecera>" % (SFR, SF, escape(nif)))
        if wait is not None:
            body += "<sfR:TiempoEsperaEnvio>%s</sfR:TiempoEsperaEnvio>" % escape(wait)
        body += "<sfR:EstadoEnvio>Correcto</sfR:EstadoEnvio>%s</sfR:RespuestaRegFactuSistemaFacturacion>" % lines
        self.reply(200, body)


def main():
    fakeservice.serve(Handler, *sys.argv[1:4])


if __name__ == "__main__":
    main()
