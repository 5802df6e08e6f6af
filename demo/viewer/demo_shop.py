#!/usr/bin/python3
"""A demo shop on 127.0.0.1 for the viewer.

serve PORT_FILE          serve on a free loopback port, written to PORT_FILE
write-config DOCS URL    write DOCS/VORQ/OrdanaViewer/config.ini for URL

The shop opens the sealed "password" and "authserial" of the auto-login
request with the viewer's seal key and shows the customer signed in.
Blowfish comes from the system's nettle library.
"""

import ctypes
import ctypes.util
import html
import http.server
import os
import sys
import urllib.parse

# The key the shop server opens the login parameters with (the viewer's
# built-in default); VORQ_DEMO_SEAL_KEY replaces it.
SEAL_KEY = os.environ.get("VORQ_DEMO_SEAL_KEY", "QW40395mebk").encode("cp1250")
CUSTOMER_USER = "demo"
CUSTOMER_PASS = "demo-hasło"
CUSTOMER_ID = 1234

_nettle = ctypes.CDLL(ctypes.util.find_library("nettle") or "libnettle.so.8")
_CTX_SIZE = 8192  # larger than nettle's blowfish context


def _prepared_key(key):
    while len(key) < 16:
        key += b"X"
    return key[:56]


def _cipher(data, encrypt):
    ctx = ctypes.create_string_buffer(_CTX_SIZE)
    key = _prepared_key(SEAL_KEY)
    _nettle.nettle_blowfish_set_key(ctx, ctypes.c_size_t(len(key)), key)
    out = ctypes.create_string_buffer(len(data))
    fn = _nettle.nettle_blowfish_encrypt if encrypt else _nettle.nettle_blowfish_decrypt
    fn(ctx, ctypes.c_size_t(len(data)), out, data)
    return out.raw


def seal_to_hex(text):
    data = text.encode("cp1250", errors="replace")
    envelope = b"%08X" % len(data) + data
    if len(envelope) < 64:
        envelope += os.urandom(64 - len(envelope))
    while len(envelope) % 8:
        envelope += b"X"
    return _cipher(envelope, True).hex().upper()


def unseal_from_hex(hex_text):
    usable = len(hex_text) // 2 * 2
    try:
        data = bytes.fromhex(hex_text[:usable])
    except ValueError:
        return ""
    data = data[: len(data) // 8 * 8]
    if len(data) < 8:
        return ""
    plain = _cipher(data, False)
    try:
        length = int(plain[:8].decode("ascii"), 16)
    except ValueError:
        return ""
    if length >= 0x80000000:
        return ""
    return plain[8 : 8 + length].decode("cp1250", errors="replace")


PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{title}</title>
<style>body{{font-family:sans-serif;background:#eef5ff;margin:40px}}
.box{{background:#fff;border:1px solid #9bc;padding:20px;border-radius:6px;max-width:720px}}
td{{padding:2px 12px 2px 0}}</style></head>
<body><div class="box">{body}</div></body></html>"""


class Shop(http.server.BaseHTTPRequestHandler):
    def log_message(self, fmt, *args):
        sys.stderr.write("demo shop: " + fmt % args + "\n")

    def send_page(self, status, title, body, headers=()):
        data = PAGE.format(title=html.escape(title), body=body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path.endswith("/autoconnect.aspx"):
            self.autoconnect(urllib.parse.parse_qs(url.query))
        elif url.path.endswith("/cennik.txt"):
            data = "Cennik sklepu Ordana\nTowar;Cena\nŚruby;12,50\n".encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Disposition", 'attachment; filename="cennik.txt"')
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        else:
            self.send_page(404, "Brak strony", "<h1>Brak strony</h1>")

    def autoconnect(self, query):
        def one(name):
            return query.get(name, [""])[0]

        password = unseal_from_hex(one("password"))
        serial = unseal_from_hex(one("authserial"))
        code, _, stamp = serial.partition("|")
        if one("user") != CUSTOMER_USER or password != CUSTOMER_PASS or not stamp:
            self.send_page(403, "Odmowa", "<h1>Logowanie nieudane</h1>")
            return
        rows = "".join(
            "<tr><td>{}</td><td>{}</td></tr>".format(html.escape(k), html.escape(v))
            for k, v in (
                ("Klient", one("customer")),
                ("Kod autoryzacyjny", code),
                ("Czas logowania", stamp),
                ("Program", "{} {}.{}.{}.{}".format(one("app"), one("appv1"), one("appv2"),
                                                    one("appv3"), one("appv4"))),
            )
        )
        body = (
            "<h1>Witaj, {}!</h1><p>Zalogowano automatycznie.</p><table>{}</table>"
            '<p><a href="cennik.txt">Pobierz cennik</a> &nbsp; '
            "<button onclick=\"alert('Dziękujemy za zakupy')\">Komunikat</button></p>"
        ).format(html.escape(one("user")), rows)
        self.send_page(200, "Sklep Ordana - zalogowany", body,
                       [("Set-Cookie", "ordana_sesja=demo; Path=/")])


def serve(port_file):
    server = http.server.HTTPServer(("127.0.0.1", 0), Shop)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


def write_config(docs, url):
    folder = os.path.join(docs, "VORQ", "OrdanaViewer")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.ini"), "w", newline="\r\n") as f:
        f.write("[OPTIONS]\n")
        f.write("WSA=" + seal_to_hex(url) + "\n")
        f.write("WSU=" + seal_to_hex(CUSTOMER_USER) + "\n")
        f.write("WSP=" + seal_to_hex(CUSTOMER_PASS) + "\n")
        f.write("SM=0\n")
        f.write("CRM_ID=%d\n" % CUSTOMER_ID)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "serve":
        serve(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "write-config":
        write_config(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
