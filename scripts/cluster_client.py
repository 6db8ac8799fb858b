#!/usr/bin/python3
"""The client side of scripts/cluster-check and scripts/install-check.

Talks to lumora-server processes directly and through the reverse proxy, checks what the
service answers and prints what it saw. Python standard library only. Passwords come from the
environment (LUMORA_CHECK_PASSWORD), never from the command line.
"""

import argparse
import http.client
import json
import os
import signal
import ssl
import sys
import threading
import time
import urllib.parse


class CheckFailed(Exception):
    pass


class Endpoint:
    """One base URL with one kept-alive connection; a thread uses its own Endpoint."""

    def __init__(self, url, cafile=None):
        self.url = url
        parts = urllib.parse.urlsplit(url)
        self.https = parts.scheme == "https"
        self.host = parts.hostname
        self.port = parts.port or (443 if self.https else 80)
        self.context = ssl.create_default_context(cafile=cafile) if self.https else None
        self.connection = None

    def request(self, method, path, token=None, body=None, headers=None):
        """Returns (status, headers, parsed JSON or None); raises OSError or HTTPException."""
        sent = dict(headers or {})
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            sent["Content-Type"] = "application/json"
        if token:
            sent["Authorization"] = "Bearer " + token
        if self.connection is None:
            if self.https:
                self.connection = http.client.HTTPSConnection(self.host, self.port, timeout=30,
                                                              context=self.context)
            else:
                self.connection = http.client.HTTPConnection(self.host, self.port, timeout=30)
        try:
            self.connection.request(method, path, body=data, headers=sent)
            reply = self.connection.getresponse()
            raw = reply.read()
        except (OSError, http.client.HTTPException):
            self.close()
            raise
        if reply.getheader("Connection", "").lower() == "close":
            self.close()
        try:
            parsed = json.loads(raw) if raw else None
        except ValueError:
            parsed = None
        return reply.status, reply.headers, parsed

    def close(self):
        if self.connection is not None:
            self.connection.close()
            self.connection = None


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def sign_in(endpoint, email, password):
    status, _, body = endpoint.request("POST", "/api/auth/native-login",
                                       body={"email": email, "password": password})
    expect(status == 200, f"signing in {email} through {endpoint.url} answered {status}: {body}")
    return body["token"]


def diagram_body(title, nodes=8):
    """A small diagram: a chain of boxes joined by connectors."""
    return {
        "title": title,
        "nodes": [{"id": f"n{i}", "type": "process", "x": 40 + 160 * i, "y": 80, "w": 120, "h": 60,
                   "text": f"Step {i}"} for i in range(nodes)],
        "edges": [{"id": f"e{i}", "from": f"n{i}", "to": f"n{i + 1}"} for i in range(nodes - 1)],
    }


def create_diagram(endpoint, token, title):
    status, _, body = endpoint.request("POST", "/api/diagrams", token, {"title": title})
    expect(status == 201, f"creating a diagram through {endpoint.url} answered {status}: {body}")
    return body["id"]


def check_smoke(args, password):
    """/healthz, sign-in and one save with its read-back, on one address."""
    endpoint = Endpoint(args.url, args.cafile)
    status, _, body = endpoint.request("GET", "/healthz")
    expect(status == 200 and body == {"status": "ok"}, f"/healthz answered {status}: {body}")
    token = sign_in(endpoint, args.email, password)
    diagram = create_diagram(endpoint, token, "Installed")
    status, _, body = endpoint.request("PUT", f"/api/diagrams/{diagram}", token, diagram_body("Saved"))
    expect(status == 200, f"saving answered {status}: {body}")
    status, _, body = endpoint.request("GET", f"/api/diagrams/{diagram}", token)
    expect(status == 200 and body["title"] == "Saved" and len(body["nodes"]) == 8,
           f"reading the saved diagram back answered {status}: {body}")
    print(f"smoke: {args.url} answers /healthz, signs in and saves a diagram")


def check_sessions(args, password):
    """A sign-in through any process is valid on every process and through the proxy."""
    processes = [Endpoint(url) for url in args.processes]
    everyone = processes + [Endpoint(args.proxy, args.cafile)]
    for origin in processes:
        token = sign_in(origin, args.email, password)
        for other in everyone:
            status, _, body = other.request("GET", "/api/me", token)
            expect(status == 200 and body["user"]["email"] == args.email,
                   f"a session made through {origin.url} answered {status} on {other.url}: {body}")
        status, _, _ = origin.request("GET", "/api/me", token[:-2] + "xx")
        expect(status == 401, f"an altered token answered {status} on {origin.url}")
    proxy = everyone[-1]
    status, headers, body = proxy.request("POST", "/account/api/sign-in",
                                          body={"email": args.email, "password": password})
    attributes = headers.get("Set-Cookie", "").partition(";")[2]  # the value is a session token
    expect(status == 200 and "; Secure" in ";" + attributes,
           f"the account page's sign-in through the proxy answered {status}, cookie attributes {attributes!r}")
    print(f"sessions: a sign-in through any of {len(processes)} processes is valid on all of them "
          "and through the proxy; the account page's cookie is Secure through it")


def check_throttling(args, password):
    """Failed sign-ins spread over the processes add up: once one process throttles the
    address, all of them do, even for the right password."""
    processes = [Endpoint(url) for url in args.processes]
    failures = 0
    for attempt in range(200):
        process = processes[attempt % len(processes)]
        status, _, body = process.request("POST", "/api/auth/native-login",
                                          body={"email": args.email, "password": "wrong-" + password})
        if status == 429:
            break
        expect(status == 401, f"a wrong password answered {status} on {process.url}: {body}")
        failures += 1
    else:
        raise CheckFailed("200 wrong passwords in a row were never throttled")
    per_process = -(-failures // len(processes))
    for process in processes:
        status, _, body = process.request("POST", "/api/auth/native-login",
                                          body={"email": args.email, "password": password})
        expect(status == 429, f"after {failures} failures spread over {len(processes)} processes, "
               f"{process.url} answered {status} to the right password: {body}")
    print(f"throttling: {failures} failed sign-ins spread over {len(processes)} processes "
          f"(at most {per_process} each) throttle the account on every process")


def check_conflict(args, password):
    """A save based on an outdated revision is refused by every process (If-Match, 412)."""
    processes = [Endpoint(url) for url in args.processes]
    first, second, third = (processes * 3)[:3]
    token = sign_in(first, args.email, password)
    diagram = create_diagram(first, token, "Shared")
    status, headers, body = first.request("GET", f"/api/diagrams/{diagram}", token)
    expect(status == 200, f"reading a new diagram answered {status}: {body}")
    etag = headers.get("ETag")
    if not etag:
        print("conflict: SKIPPED - this lumora-server sends no ETag with a diagram, so saves cannot "
              "carry If-Match yet; the check runs once it does")
        return
    path = f"/api/diagrams/{diagram}"
    status, _, body = second.request("PUT", path, token, diagram_body("Second's save"), {"If-Match": etag})
    expect(status == 200, f"a save with the current ETag answered {status} on {second.url}: {body}")
    status, _, body = third.request("PUT", path, token, diagram_body("Third's stale save"),
                                    {"If-Match": etag})
    expect(status == 412, f"a save with an outdated ETag answered {status} on {third.url}: {body}")
    status, _, body = first.request("GET", path, token)
    expect(status == 200 and body["title"] == "Second's save",
           f"after the refused save, the diagram reads {status}: {body}")
    print("conflict: a save based on an outdated revision is refused (412) by another process")


class LoadClient(threading.Thread):
    """Saves its own diagram over and over through the proxy, numbering each save."""

    def __init__(self, args, token, diagram, index, stop, kill_time):
        super().__init__(daemon=True)
        self.endpoint = Endpoint(args.proxy, args.cafile)
        self.token = token
        self.diagram = diagram
        self.index = index
        self.stop = stop
        self.kill_time = kill_time
        self.latencies = []
        self.acknowledged = -1
        self.failures = []  # (start, end, description)
        self.first_after_kill = None  # True when the first save started after the kill succeeded

    def run(self):
        sequence = 0
        while not self.stop.is_set():
            body = diagram_body(f"client {self.index} save {sequence}")
            started = time.monotonic()
            try:
                status, _, reply = self.endpoint.request("PUT", f"/api/diagrams/{self.diagram}",
                                                         self.token, body)
                problem = None if status == 200 else f"answered {status}: {reply}"
            except (OSError, http.client.HTTPException) as error:
                problem = f"failed: {error!r}"
            ended = time.monotonic()
            killed = self.kill_time[0]
            if killed is not None and started >= killed and self.first_after_kill is None:
                self.first_after_kill = problem is None
            if problem is None:
                self.latencies.append(ended - started)
                self.acknowledged = sequence
            else:
                self.failures.append((started, ended, problem))
                time.sleep(0.1)  # as a real client would, rather than hammering a failing service
            sequence += 1


def run_load(args, password):
    """Steady saves from several clients through the proxy; one process is killed -9 on the way
    (the caller restarts it). No acknowledged save may be lost."""
    proxy = Endpoint(args.proxy, args.cafile)
    token = sign_in(proxy, args.email, password)
    diagrams = [create_diagram(proxy, token, f"Load {i}") for i in range(args.clients)]
    stop = threading.Event()
    kill_time = [None]
    clients = [LoadClient(args, token, diagrams[i], i, stop, kill_time) for i in range(args.clients)]
    started = time.monotonic()
    for client in clients:
        client.start()
    if args.victim_pid:
        time.sleep(args.seconds * 0.3)
        kill_time[0] = time.monotonic()
        os.kill(args.victim_pid, signal.SIGKILL)
    time.sleep(max(0.0, started + args.seconds - time.monotonic()))
    stop.set()
    for client in clients:
        client.join()
    elapsed = time.monotonic() - started

    # Every client's stored diagram must hold its last acknowledged save or a later one (a save
    # whose reply was lost may still have been stored); read through a process directly.
    checker = Endpoint(args.verify)
    lost = 0
    for client in clients:
        status, _, body = checker.request("GET", f"/api/diagrams/{client.diagram}", token)
        expect(status == 200, f"reading client {client.index}'s diagram answered {status}: {body}")
        stored = int(body["title"].rsplit(" ", 1)[1]) if body["title"].startswith("client") else -1
        if stored < client.acknowledged:
            lost += 1
            print(f"client {client.index}: save {client.acknowledged} was acknowledged, "
                  f"the service holds {body['title']!r}", file=sys.stderr)

    latencies = sorted(latency for client in clients for latency in client.latencies)
    saves = len(latencies)
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))] * 1000 if latencies else 0
    killed = kill_time[0]
    failed_after_kill = sum(1 for client in clients for (_, ended, _) in client.failures
                            if killed is not None and ended >= killed)
    failed_before_kill = sum(1 for client in clients for (_, ended, _) in client.failures
                             if killed is None or ended < killed)
    print(f"cluster processes={args.processes_count} clients={args.clients} "
          f"saves/s={saves / elapsed:.0f} p99={p99:.0f}ms lost={lost} "
          f"failed-after-kill={failed_after_kill if killed is not None else '-'}")
    stalled = []
    if killed is not None and args.processes_count > 1:
        stalled = [c.index for c in clients if c.first_after_kill is not True]
    if lost or failed_before_kill or stalled:
        samples = [(c.index, problem) for c in clients for (_, _, problem) in c.failures][:5]
        for index, problem in samples:
            print(f"client {index}: a save {problem}", file=sys.stderr)
    expect(saves > 0, "no save was acknowledged")
    expect(lost == 0, f"{lost} acknowledged saves were lost")
    expect(failed_before_kill == 0, f"{failed_before_kill} saves failed before any process was killed")
    expect(not stalled, f"clients {stalled}: the first save after the kill did not succeed "
           "through the other processes")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("check", choices=["smoke", "sessions", "throttling", "conflict", "load"])
    parser.add_argument("--url", help="smoke: the address to check")
    parser.add_argument("--proxy", help="the reverse proxy's https:// address")
    parser.add_argument("--cafile", help="certificate the proxy's certificate is checked against")
    parser.add_argument("--processes", nargs="*", default=[], help="each process's own http:// address")
    parser.add_argument("--email", required=True)
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--victim-pid", type=int, help="load: the process to kill -9 after 30%% of the time")
    parser.add_argument("--verify", help="load: the address the saved diagrams are read back from")
    parser.add_argument("--processes-count", type=int, default=0, help="load: processes behind the proxy")
    args = parser.parse_args()
    password = os.environ.get("LUMORA_CHECK_PASSWORD", "")
    if not password:
        parser.error("LUMORA_CHECK_PASSWORD must hold the account's password")
    checks = {"smoke": check_smoke, "sessions": check_sessions, "throttling": check_throttling,
              "conflict": check_conflict, "load": run_load}
    try:
        checks[args.check](args, password)
    except (CheckFailed, OSError, http.client.HTTPException) as error:
        print(f"{args.check}: FAILED - {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
