"""A stand-in for the account server on 127.0.0.1. It runs in a process of its own: a
login holds the interpreter lock for the whole call, so a server thread in the test's
process could not answer. The test sets the reply and reads the recorded requests through
two control paths of the same server.

Until a reply is set, every login succeeds, with the user name as the user's address: started
by hand (`python3 tests/fake_account_server.py [PORT]`, which prints its port), it lets sync be
tried on one machine."""

import base64
import http.server
import json
import socket
import subprocess
import sys
import urllib.parse
import urllib.request

REPLY_PATH = "/__reply"
REQUESTS_PATH = "/__requests"


class Request:
    def __init__(self, record):
        self.method = record["method"]
        self.path = record["path"]
        self.headers = [tuple(pair) for pair in record["headers"]]
        self.body = base64.b64decode(record["body"])  # raw bytes, exactly as sent

    def header(self, name):
        """The value of the first header `name` (any letter case), or None."""
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None


class FakeAccountServer:
    def __init__(self):
        self._process = subprocess.Popen([sys.executable, __file__], stdout=subprocess.PIPE,
                                         text=True)
        port = int(self._process.stdout.readline())
        self.url = f"http://127.0.0.1:{port}"

    def reply(self, body, status=200):
        """The next replies: `body` as JSON when it is not bytes or str already."""
        if isinstance(body, str):
            body = body.encode()
        elif not isinstance(body, bytes):
            body = json.dumps(body).encode()
        control = json.dumps({"status": status, "body": base64.b64encode(body).decode()})
        urllib.request.urlopen(urllib.request.Request(
            self.url + REPLY_PATH, data=control.encode(), method="PUT")).read()

    @property
    def requests(self):
        with urllib.request.urlopen(self.url + REQUESTS_PATH) as answer:
            return [Request(record) for record in json.load(answer)]

    def close(self):
        self._process.terminate()
        self._process.wait()
        self._process.stdout.close()


def closed_port_url():
    """A URL on a port nothing listens on: bound once, then released."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    return f"http://127.0.0.1:{port}"


def login_answer(form):
    """A successful login of the user the form names."""
    user = urllib.parse.parse_qs(form.decode()).get("user_acc", [""])[0]
    return json.dumps({"status": "success", "msg": "signed in by the stand-in",
                       "data": {"token": f"stand-in-{user}", "user_addr": user,
                                "user_nick_name": user}}).encode()


def serve(port=0):
    state = {"status": 200, "body": None, "requests": []}

    class Handler(http.server.BaseHTTPRequestHandler):
        def read_body(self):
            return self.rfile.read(int(self.headers.get("Content-Length", "0")))

        def answer(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_PUT(self):
            control = json.loads(self.read_body())
            state["status"] = control["status"]
            state["body"] = base64.b64decode(control["body"])
            self.answer(200, b"{}")

        def do_GET(self):
            self.answer(200, json.dumps(state["requests"]).encode())

        def do_POST(self):
            body = self.read_body()
            state["requests"].append({
                "method": "POST",
                "path": self.path,
                "headers": list(self.headers.items()),
                "body": base64.b64encode(body).decode(),
            })
            reply = state["body"] if state["body"] is not None else login_answer(body)
            self.answer(state["status"], reply)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", port), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    serve(int(sys.argv[1]) if len(sys.argv) > 1 else 0)
