#!/usr/bin/env python3
"""Writes the seeds at a fuzz target's limits (just within and just past
each one) into a folder: inputs too long to keep in the repository and too
long for a short run's -max_len to reach. run_target.sh runs each once
whole, then uses them as seeds.

Usage: limit_seeds.py NAME FOLDER   (nothing is written for other targets)
"""
import os
import struct
import sys


def http_answer():
    # The target's transport takes 64 KiB of body and 16 KiB of headers.
    body, head = 64 * 1024, 16 * 1024
    def answer(length, extra_header=b""):
        return (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extra_header +
                b"Content-Length: " + str(length).encode() + b"\r\n\r\n" +
                b"[" + b" " * (length - 2) + b"]")
    def chunked(length):
        return (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                b"Transfer-Encoding: chunked\r\n\r\n" + b"%x\r\n" % length +
                b"[" + b" " * (length - 2) + b"]" + b"\r\n0\r\n\r\n")
    def header_of(total):
        return b"X-Pad: " + b"p" * (total - 9) + b"\r\n"
    return {
        "body_at_limit": answer(body),
        "body_past_limit": answer(body + 1),
        "chunked_past_limit": chunked(body + 1),
        "headers_at_limit": answer(2, header_of(head - 200)),
        "headers_past_limit": answer(2, header_of(head + 1)),
    }


def qr_split():
    # Version 40 at level M: 2331 bytes, 3391 alphanumerics, 5596 digits.
    return {
        "bytes_fit": b"x" * 2331,
        "bytes_too_long": b"x" * 2332,
        "alphanumeric_fit": b"A" * 3391,
        "alphanumeric_too_long": b"A" * 3392,
        "digits_fit": b"1" * 5596,
        "digits_too_long": b"1" * 5597,
    }


def bridge_message():
    # The bridge reads messages of up to 1 MiB.
    def message(size):
        start = b'{"cmd":"page_action","args":{"action":"new-code"}'
        return start + b" " * (size - len(start) - 1) + b"}"
    return {"at_limit": message(1 << 20), "past_limit": message((1 << 20) + 1)}


def tray_menu_calls():
    # A call carries at most 256 ids; the first byte picks the method.
    def group_properties(count):  # (aias): the ids, no names, the ids' end
        ids = struct.pack("<%di" % count, *([1] * count))
        return b"\x01" + ids + struct.pack("<H", len(ids))
    def about_to_show_group(count):  # (ai)
        return b"\x06" + struct.pack("<%di" % count, *([9] * count))
    return {
        "group_properties_at_limit": group_properties(256),
        "group_properties_past_limit": group_properties(257),
        "about_to_show_group_at_limit": about_to_show_group(256),
        "about_to_show_group_past_limit": about_to_show_group(257),
    }


SEEDS = {f.__name__: f for f in (http_answer, qr_split, bridge_message, tray_menu_calls)}


def main():
    name, folder = sys.argv[1], sys.argv[2]
    if name not in SEEDS:
        return
    os.makedirs(folder, exist_ok=True)
    for seed, data in SEEDS[name]().items():
        with open(os.path.join(folder, seed), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
