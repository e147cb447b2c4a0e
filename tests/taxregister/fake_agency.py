#!/usr/bin/python3
"""A stand-in for the agency's NIF-check service over TLS that demands a client certificate.

Usage: fake_agency.py CERT KEY CLIENT_CA
Listens on 127.0.0.1 on a free port, prints the port on the first line of stdout, and answers
every POST by the NIF it asks about:
  a NIF ending in "Z"  -> IDENTIFICADO with the name in upper case
  "00000000T"          -> NO IDENTIFICADO
  "X1234567L"          -> a SOAP fault
  "Y1234567X"          -> no answer for 30 seconds
Exits when stdin closes, so it never outlives its test.
"""
import http.server
import re
import sys
import time

import fakeservice

SAL = "http://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/burt/jdit/ws/VNifV2Sal.xsd"


def envelope(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Header/>'
            '<env:Body>' + body + '</env:Body></env:Envelope>').encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        request = self.rfile.read(length).decode("utf-8")
        nifs = re.findall(r"<(?:\w+:)?Nif>([^<]*)</(?:\w+:)?Nif>", request)
        names = re.findall(r"<(?:\w+:)?Nombre>([^<]*)</(?:\w+:)?Nombre>", request)
        status = 200
        if "Y1234567X" in nifs:
            time.sleep(30)
            return
        if "X1234567L" in nifs:
            status = 500
            body = envelope('<env:Fault><faultcode>env:Client</faultcode>'
                            '<faultstring>Codigo[4102].El XML no cumple el esquema.</faultstring></env:Fault>')
        else:
            items = ""
            for nif, name in zip(nifs, names):
                result = "NO IDENTIFICADO" if nif == "00000000T" else "IDENTIFICADO"
                items += ('<VNifV2Sal:Contribuyente><VNifV2Sal:Nif>%s</VNifV2Sal:Nif>'
                          '<VNifV2Sal:Nombre>%s</VNifV2Sal:Nombre><VNifV2Sal:Resultado>%s</VNifV2Sal:Resultado>'
                          '</VNifV2Sal:Contribuyente>' % (nif, name.upper(), result))
            body = envelope('<VNifV2Sal:VNifV2Sal xmlns:VNifV2Sal="%s">%s</VNifV2Sal:VNifV2Sal>' % (SAL, items))
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    fakeservice.serve(Handler, *sys.argv[1:4])


if __name__ == "__main__":
    main()
