#!/usr/bin/python3
"""Local mail peer for the tests: SMTP on loopback in three flavours and the two token addresses.

- plain:    no TLS at all, no sign-in needed;
- starttls: STARTTLS required, sign-in required (LOGIN or XOAUTH2);
- tls:      TLS from the first byte, sign-in required (PLAIN or XOAUTH2);
- http:     the identity platform's token address and the sign-in relay's token files.

Every accepted message is parsed with the email package and written as JSON to <dir>/mail/, so
the tests check what a real reader of the message would see. The recipient "rechazo@..." is
refused. Only tokens issued by the token address sign in through XOAUTH2.
"""
import argparse
import base64
import email
import email.policy
import json
import os
import signal
import socket
import ssl
import threading
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

USER = b"quorvel"
PASSWORD = b"secreto-de-prueba"
CLIENT_ID = "cliente-de-prueba"
CLIENT_SECRET = "secreto-del-cliente"
RELAY_TOKENS = {
    "usuario@ejemplo.es": {"access_token": "access-relay", "refresh_token": "refresh-relay",
                           "token_type": "Bearer", "scope": "SMTP.Send"},
}

issued = set()
issued_lock = threading.Lock()
counter = [0]


class Handler:
    def __init__(self, folder, flavour):
        self.folder = folder
        self.flavour = flavour

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("rechazo@"):
            return "550 5.1.1 Destinatario rechazado"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def auth_XOAUTH2(self, server, args):
        if len(args) < 2:
            response = await server.challenge_auth("", encode_to_b64=False)
            if not isinstance(response, bytes):
                return AuthResult(success=False, handled=False)
            raw = response.decode(errors="replace")
        else:
            try:
                raw = base64.b64decode(args[1]).decode()
            except Exception:
                return AuthResult(success=False, handled=False)
        fields = dict(p.split("=", 1) for p in raw.split("\x01") if "=" in p)
        token = fields.get("auth", "").removeprefix("Bearer ")
        with issued_lock:
            ok = token in issued
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(fields.get("user", "").encode(), b"xoauth2"))

    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body = msg.get_body(preferencelist=("html", "plain"))
        plain = msg.get_body(preferencelist=("plain",))
        attachments = []
        for part in msg.iter_attachments():
            data = part.get_content()
            attachments.append({"filename": part.get_filename(),
                                "size": len(data if isinstance(data, (bytes, str)) else b"")})
        auth = session.auth_data
        record = {
            "flavour": self.flavour,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth_user": auth.login.decode() if auth is not None else "",
            "auth_password": (auth.password.decode() if auth is not None and auth.password else ""),
            "subject": str(msg["subject"] or ""),
            "from": str(msg["from"] or ""),
            "to": [str(a) for a in (msg.get_all("to") or [])],
            "cc": [str(a) for a in (msg.get_all("cc") or [])],
            "has_bcc_header": msg["bcc"] is not None,
            "x_priority": str(msg["x-priority"] or ""),
            "notification_to": str(msg["disposition-notification-to"] or ""),
            "body_type": body.get_content_type() if body is not None else "",
            "body": body.get_content() if body is not None else "",
            "text_body": plain.get_content() if plain is not None else "",
            "part_types": [part.get_content_type() for part in msg.walk()],
            "attachments": attachments,
            "header_names": [k for k in msg.keys()],
        }
        name = os.path.join(self.folder, uuid.uuid4().hex)
        with open(name + ".tmp", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(name + ".tmp", name + ".json")
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class TokenHandler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, payload):
        data = json.dumps(payload).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        if self.path != "/consumers/oauth2/v2.0/token":
            return self.reply(404, {"error": "not_found"})
        length = int(self.headers.get("Content-Length", "0"))
        form = urllib.parse.parse_qs(self.rfile.read(length).decode())
        get = lambda k: form.get(k, [""])[0]
        if get("grant_type") != "refresh_token" or get("client_id") != CLIENT_ID \
                or get("client_secret") != CLIENT_SECRET or not get("refresh_token").startswith("refresh-"):
            return self.reply(400, {"error": "invalid_grant", "error_description": "AADSTS70000: bad grant"})
        with issued_lock:
            counter[0] += 1
            access = "access-%d-%s" % (counter[0], uuid.uuid4().hex[:8])
            issued.add(access)
        self.reply(200, {"token_type": "Bearer", "expires_in": 3600, "access_token": access,
                         "refresh_token": "refresh-%d" % counter[0]})

    def do_GET(self):
        prefix = "/oa2/tokens/"
        if self.path.startswith(prefix) and self.path.endswith(".txt"):
            address = urllib.parse.unquote(self.path[len(prefix):-4])
            if address in RELAY_TOKENS:
                data = json.dumps(RELAY_TOKENS[address], indent=2).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                return
        self.reply(404, {"error": "not_found"})


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    mail = os.path.join(args.dir, "mail")
    os.makedirs(mail, exist_ok=True)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    controllers = {
        "plain": Controller(Handler(mail, "plain"), hostname="127.0.0.1", port=free_port()),
        "starttls": Controller(Handler(mail, "starttls"), hostname="127.0.0.1", port=free_port(),
                               tls_context=context, require_starttls=True, auth_required=True,
                               auth_require_tls=True, authenticator=authenticator,
                               auth_exclude_mechanism=["PLAIN"]),
        "tls": Controller(Handler(mail, "tls"), hostname="127.0.0.1", port=free_port(), ssl_context=context,
                          auth_required=True, auth_require_tls=False, authenticator=authenticator,
                          auth_exclude_mechanism=["LOGIN"]),
    }
    ports = {}
    for name, controller in controllers.items():
        controller.start()
        ports[name] = controller.port
    http = ThreadingHTTPServer(("127.0.0.1", 0), TokenHandler)
    ports["http"] = http.server_address[1]
    threading.Thread(target=http.serve_forever, daemon=True).start()

    with open(os.path.join(args.dir, "ports.json.tmp"), "w") as f:
        json.dump(ports, f)
    os.rename(os.path.join(args.dir, "ports.json.tmp"), os.path.join(args.dir, "ports.json"))

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    stop.wait()
    http.shutdown()
    for controller in controllers.values():
        controller.stop()


if __name__ == "__main__":
    main()
