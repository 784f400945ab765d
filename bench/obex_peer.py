#!/usr/bin/env python3
"""The peers of the obexpush benchmark, on loopback only.

  obex_peer.py server PORT MAXPACKET   scripted OBEX server: one connection, announces MAXPACKET,
                                       answers every PUT packet, prints the count and SHA-256
                                       of the body bytes received
  obex_peer.py client PORT FILE        minimal send-and-wait OBEX client: CONNECT, then the same
                                       PUT packets obexpush sends, each waiting for its answer
  obex_peer.py sink PORT               accepts one connection, prints its bytes' count and SHA-256
  obex_peer.py send PORT FILE          plain TCP send of the file
"""
import hashlib
import socket
import struct
import sys


def listen(port):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(1)
    server.settimeout(30)
    connection, _ = server.accept()
    connection.settimeout(30)
    server.close()
    return connection


def receive(connection, count):
    data = bytearray()
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return bytes(data)


def add_body(packet, body):
    at = 3
    while at < len(packet):
        (length,) = struct.unpack(">H", packet[at + 1:at + 3])
        if packet[at] in (0x48, 0x49):
            body += packet[at + 3:at + length]
        at += length


def report(data):
    """Hashed once the peer has closed, so the transfer's time does not include it."""
    print(len(data), hashlib.sha256(data).hexdigest())


def server(port, maxpacket):
    connection = listen(port)
    receive(connection, 7)
    connection.sendall(struct.pack(">BHBBH", 0xA0, 7, 0x10, 0, maxpacket))
    body = bytearray()
    while True:
        try:
            head = receive(connection, 3)
        except EOFError:
            break
        (length,) = struct.unpack(">H", head[1:3])
        packet = head + receive(connection, length - 3)
        add_body(packet, body)
        connection.sendall(struct.pack(">BH", 0xA0 if packet[0] == 0x82 else 0x90, 3))
    report(body)


def client(port, path):
    data = open(path, "rb").read()
    connection = socket.create_connection(("127.0.0.1", port))
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    connection.sendall(struct.pack(">BHBBH", 0x80, 7, 0x10, 0, 0x2000))
    head = receive(connection, 3)
    (length,) = struct.unpack(">H", head[1:3])
    maxpacket = struct.unpack(">H", receive(connection, length - 3)[2:4])[0]
    name = path.rsplit("/", 1)[-1].encode("utf-16-be") + b"\0\0"
    sent, first = 0, True
    while first or sent < len(data):
        headers = struct.pack(">BH", 0x01, len(name) + 3) + name if first else b""
        n = min(maxpacket - 3 - len(headers) - 3, len(data) - sent)
        final = sent + n == len(data)
        body = struct.pack(">BH", 0x49 if final else 0x48, n + 3) + data[sent:sent + n]
        packet = headers + body
        connection.sendall(struct.pack(">BH", 0x82 if final else 0x02, len(packet) + 3) + packet)
        receive(connection, 3)
        sent += n
        first = False
    connection.close()


def sink(port):
    connection = listen(port)
    received = bytearray()
    while True:
        chunk = connection.recv(1 << 20)
        if not chunk:
            break
        received += chunk
    report(received)


def send(port, path):
    data = open(path, "rb").read()
    connection = socket.create_connection(("127.0.0.1", port))
    connection.sendall(data)
    connection.close()


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "server":
        server(int(sys.argv[2]), int(sys.argv[3]))
    elif mode == "client":
        client(int(sys.argv[2]), sys.argv[3])
    elif mode == "sink":
        sink(int(sys.argv[2]))
    elif mode == "send":
        send(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit(__doc__)
