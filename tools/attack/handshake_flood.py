#!/usr/bin/env python3
"""Handshake flood against a dravel-server on loopback, with a legitimate client alongside.

The attacker (source address 127.0.0.2) opens --count connections over --seconds: half send bytes
that are not TLS (a failed handshake), half connect and say nothing. Meanwhile a legitimate
client (127.0.0.1) does a full TLS + WebSocket handshake every 250 ms and the time each takes is
reported. Start the server with --limit-loopback so the per-address limits apply on loopback.

  tools/attack/handshake_flood.py --port 8443 --ca dev-cert/ca.pem [--count 1000] [--seconds 10]
"""
import argparse, base64, os, socket, ssl, statistics, threading, time

def legit_connect(port, ca):
    ctx = ssl.create_default_context(cafile=ca)
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
        with ctx.wrap_socket(raw, server_hostname="localhost") as s:
            key = base64.b64encode(os.urandom(16)).decode()
            s.sendall((f"GET / HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
                       f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                       f"Sec-WebSocket-Version: 13\r\n\r\n").encode())
            reply = s.recv(4096)
            if not reply.startswith(b"HTTP/1.1 101"):
                raise RuntimeError(reply[:40])
    return time.monotonic() - start

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--ca", required=True)
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--seconds", type=float, default=10)
    a = ap.parse_args()

    held, refused, stop = [], [0], threading.Event()
    def attack():
        gap = a.seconds / a.count
        for i in range(a.count):
            try:
                s = socket.socket()
                s.bind(("127.0.0.2", 0))
                s.settimeout(2)
                s.connect(("127.0.0.1", a.port))
                if i % 2 == 0:
                    s.sendall(os.urandom(300))  # not a TLS ClientHello
                held.append(s)
            except OSError:
                refused[0] += 1
            time.sleep(gap)
        stop.set()
    t = threading.Thread(target=attack)
    t.start()
    times, failures = [], 0
    while not stop.is_set():
        try:
            times.append(legit_connect(a.port, a.ca))
        except Exception as e:  # noqa: BLE001 - reported, not fatal
            failures += 1
            print("legitimate client failed:", e)
        time.sleep(0.25)
    t.join()
    for s in held:
        s.close()
    print(f"attack: {a.count} connections in {a.seconds:.0f} s from 127.0.0.2 "
          f"({refused[0]} refused at connect)")
    if times:
        print(f"legitimate client: {len(times)} handshakes, {failures} failed, "
              f"median {statistics.median(times) * 1000:.1f} ms, max {max(times) * 1000:.1f} ms")
    else:
        print(f"legitimate client: no handshake succeeded ({failures} failed)")

if __name__ == "__main__":
    main()
