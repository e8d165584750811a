#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from readable descriptions.

  fuzz/corpus/section_decoder/    one section each: header, then data
  fuzz/corpus/examiner_dialogue/  flags, file length, file, typed script
  fuzz/corpus/c_decode_section/   destination capacity (2 bytes), then a section
  fuzz/corpus/c_file_walk/        a flags byte, then a file of sections

Run from anywhere; it rewrites only the seeds it names (files merged in
from a campaign are left alone). Streams are built bit by bit in the order
the decoder reads them, as tests/support/bit_stream.h does.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = open(os.path.join(HERE, "..", "samples", "sample.dat"), "rb").read()


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        self.bits += [(value >> i) & 1 for i in range(width - 1, -1, -1)]
        return self

    def literals(self, data):
        n = len(data)
        if n <= 8:
            self.put(0b00, 2).put(n - 1, 3)
        else:
            self.put(0b111, 3).put(n - 9, 8)
        for b in data:
            self.put(b, 8)
        return self

    def copy(self, length, distance):
        d = distance - 1
        if length == 2 and distance <= 256:
            return self.put(0b01, 2).put(d, 8)
        if length == 3 and distance <= 512:
            return self.put(0b100, 3).put(d, 9)
        if length == 4 and distance <= 1024:
            return self.put(0b101, 3).put(d, 10)
        return self.put(0b110, 3).put(length - 1, 8).put(d, 12)

    def natural_ch(self):
        rest = len(self.bits) % 8
        return rest if rest else 8

    # Data bytes in file order: the last byte carries the first min(ch, 8)
    # bits, each earlier byte the next 8.
    def data(self, ch, spare=0):
        rev = [0]
        i = 0
        while i < len(self.bits) and i < min(ch, 8):
            rev[0] |= self.bits[i] << i
            i += 1
        i = max(i, min(ch, len(self.bits)))  # bits past the eighth read as 0
        pos = 8
        while i < len(self.bits):
            if pos == 8:
                rev.append(0)
                pos = 0
            rev[-1] |= self.bits[i] << pos
            i += 1
            pos += 1
        rev += [0] * spare
        return bytes(reversed(rev))


def xor(data):
    x = 0
    for b in data:
        x ^= b
    return x


def section(ch, data, size, checksum=None, compressed=None):
    checksum = xor(data) if checksum is None else checksum
    compressed = len(data) + 10 if compressed is None else compressed
    header = bytes([ch & 0xFF, checksum & 0xFF, 0, 0, size >> 8, size & 0xFF, 0, 0,
                    compressed >> 8, compressed & 0xFF])
    return header + data


def encoded(stream, output_size, ch=None, spare=0):
    ch = stream.natural_ch() if ch is None else ch
    return section(ch, stream.data(ch, spare), output_size)


def hexbytes(text):
    return bytes.fromhex(text)


def zero_literals(count):
    stream = Bits()
    for _ in range(count):
        stream.literals(b"\x00")
    return stream


SEC1 = SAMPLE[:26]
SEC2 = SAMPLE[26:]
TEXT = b"abcd"

decoder_seeds = {
    "worked_hello_world": SEC1,
    "worked_repeated_text": SEC2,
    "worked_two_sections": SAMPLE,
    "aligned_literal_run": hexbytes("05 38 00 00 00 04 00 00 00 0F 82 42 C2 22 18"),
    "literals_then_short_copy": hexbytes("07 60 00 00 00 04 00 00 00 0E 00 A0 90 50"),
    "overlapping_long_copy": hexbytes("04 43 00 00 00 0C 00 00 00 11 40 01 07 0C 8D 8C 08"),
    "kind_short_literals": encoded(Bits().literals(b"quarn"), 5),
    "kind_longest_literal_run": encoded(Bits().literals(bytes((i * 7 + 1) & 0xFF
                                                              for i in range(264))), 264),
    "kind_copy2": encoded(Bits().literals(TEXT).copy(2, 3), 6),
    "kind_copy3": encoded(Bits().literals(TEXT).copy(3, 3), 7),
    "kind_copy4": encoded(Bits().literals(TEXT).copy(4, 2), 8),
    "kind_longest_copy": encoded(Bits().literals(b"\x09").copy(256, 1), 257),
    "each_copy_kind": encoded(Bits().literals(TEXT).copy(2, 2).copy(3, 4).copy(4, 7)
                              .copy(5, 9), 18, ch=1),
    "ch_0": section(0, Bits().literals(b"Z").data(0)[:-1] + b"\xC3", 1),
    "ch_8": encoded(Bits().literals(b"\x01\x02\x03"), 3, ch=8),
    "ch_10": encoded(Bits().put(0, 5).put(0xE7, 8), 1, ch=10),
    # ch 255: the first 255 bits come from the last byte, all but 8 of them 0.
    "ch_255": encoded(zero_literals(19).literals(b"\x1f"), 20, ch=255),
    "spare_leading_bytes": encoded(Bits().literals(b"w"), 1, ch=5, spare=3),
    "one_byte_output": encoded(Bits().literals(b"Z"), 1),
    # Damaged streams.
    "damaged_runs_out_mid_literal": section(8, Bits().put(0, 2).put(2, 3).put(0x61, 8)
                                            .put(0x62, 8).put(6, 3).data(8), 3),
    "damaged_literals_past_output": encoded(Bits().literals(b"\x01\x02\x03\x04"), 3, ch=8),
    "damaged_copy_past_output": encoded(Bits().literals(b"\x01").copy(4, 1), 4, ch=8),
    "damaged_copy_before_output": section(8, Bits().copy(2, 1).put(0, 6).data(8), 4),
    "damaged_copy_source_beyond_end": encoded(Bits().literals(b"\x07\x08").copy(2, 3), 4, ch=5),
    "damaged_checksum": section(3, SEC1[10:], 14, checksum=0),
    # Headers the file does not bear out.
    "truncated_data": SEC2[:18],
    "truncated_header": SEC1[:6],
    "empty": b"",
    "compressed_size_below_10": section(3, SEC1[10:], 14, compressed=3),
    "compressed_size_10": section(3, b"", 14),
    "decompressed_size_0": section(3, SEC1[10:], 0),
    "largest_sizes": section(8, b"\xff" * 40, 0xFFFF, compressed=0xFFFF),
}


def dialogue(script, file=SAMPLE, command_line=True, extra=False):
    flags = (1 if command_line else 0) | (2 if extra else 0)
    name = b"in.dat\n" if command_line else b""
    return bytes([flags, len(file) >> 8, len(file) & 0xFF]) + file + name + script


def prompted(script, file=SAMPLE):
    return dialogue(b"in.dat\n" + script, file, command_line=False)


THREE = SEC1 + SEC2 + SEC1
SAVE_ALL = b"y\nout.bin\ny\n" * 4

examiner_seeds = {
    "worked_run": dialogue(b"y\nout1.bin\ny\nn\ny\n"),
    "worked_run_checksum_warning": dialogue(b"y\nout1.bin\ny\nn\ny\n",
                                            SAMPLE[:1] + b"\x00" + SAMPLE[2:]),
    "prompt_worked_run": prompted(b"y\nout1.bin\ny\nn\ny\n"),
    "prompt_unknown_name": dialogue(b"other.dat\n", command_line=False),
    "prompt_empty_line": dialogue(b"\nin.dat\n", command_line=False),
    "prompt_long_name": dialogue(b"a" * 256 + b"\n", command_line=False),
    "command_line_long_name": bytes([1, 0, 0]) + b"b" * 256 + b"\ny\n",
    "command_line_extra_argument": dialogue(b"n\n", extra=True),
    "type_ahead_yes_no": dialogue(b"yes\nfirst.bin\ny\nno\n"),
    "type_ahead_one_line": dialogue(b"nyn\n"),
    "type_ahead_spaces_tabs": dialogue(b" \t y\n  spaced name  \n\tn y\n"),
    "crlf": dialogue(b"y\r\nout1.bin\r\ny\r\ny\r\nout2.bin\r\ny\r\n"),
    "blank_lines_before_name": dialogue(b"y\n\n\n\nname.bin\nn\n"),
    "retry_then_no": dialogue(b"y\nno/such/folder\nn\nn\n"),
    "retry_then_yes": dialogue(b"y\nbad/name\ny\ngood.bin\nn\n"),
    "retry_other_letter": dialogue(b"y\nbad/name\nq\nagain.bin\ny\nn\nn\n"),
    "save_onto_examined": dialogue(b"y\nin.dat\nn\nn\n"),
    "save_write_fails": dialogue(b"y\n-full\nn\n"),
    "save_long_name": dialogue(b"y\n" + b"c" * 256 + b"\nn\nn\n"),
    "name_without_line_break": dialogue(b"n\ny\ny\nlast.bin"),
    "eof_at_file_prompt": dialogue(b"", command_line=False),
    "eof_at_save": dialogue(b""),
    "eof_at_name": dialogue(b"y"),
    "eof_after_save_answer_line": dialogue(b"y\n"),
    "eof_at_retry": dialogue(b"y\nbad/name\n"),
    "eof_at_retry_after_yes": dialogue(b"y\nbad/name\ny\n"),
    "eof_at_continue": dialogue(b"n"),
    "three_sections_saved": dialogue(SAVE_ALL, THREE),
    "damaged_stream": dialogue(SAVE_ALL, decoder_seeds["damaged_copy_past_output"] + SEC1),
    "truncated_in_data": dialogue(SAVE_ALL, SAMPLE[:40]),
    "truncated_in_header": dialogue(SAVE_ALL, SAMPLE[:31]),
    "trailing_bytes": dialogue(b"n\nn\n", SAMPLE + b"\x01\x02\x03"),
    "decompressed_size_0_then_data": dialogue(SAVE_ALL, section(3, SEC1[10:], 0) + SEC2),
    "compressed_size_10": dialogue(SAVE_ALL, section(3, b"", 14) + SEC1),
    "compressed_size_0_wraps": dialogue(SAVE_ALL, section(3, SEC1[10:], 14, compressed=0)),
    "zero_header_trailer": dialogue(SAVE_ALL, SEC1 + bytes(10)),
    "empty_file": dialogue(b"n\n", b""),
    # A skipped section reaching past the end, with more than one read's
    # worth of bytes before it.
    "skipped_section_past_end": dialogue(b"n\n", section(3, bytes(4200), 0, compressed=0)),
}


def with_capacity(capacity, data):
    return bytes([capacity >> 8, capacity & 0xFF]) + data


def decompressed_size(data):
    return data[4] << 8 | data[5] if len(data) >= 10 else 14


# Every decoder seed into a destination of exactly its decoded size, the
# sound ones also into one byte less, and a few destinations of any size.
c_decode_seeds = {name: with_capacity(decompressed_size(data), data)
                  for name, data in decoder_seeds.items()}
c_decode_seeds.update({name + "_one_byte_short": with_capacity(decompressed_size(data) - 1, data)
                       for name, data in decoder_seeds.items() if name.startswith("worked_")})
c_decode_seeds.update({
    "capacity_0": with_capacity(0, SEC1),
    "capacity_largest": with_capacity(0xFFFF, SEC2),
    "capacity_only": with_capacity(14, b""),
    "trailing_bytes": with_capacity(14, SEC1 + b"\x01\x02\x03"),
})


# Files with every verdict, each into the exact room, a byte less and more,
# and a few payloads for the round trip (flag 4).
file_seeds = {
    "sample": SAMPLE,
    "three_sections": THREE,
    "checksum_off_in_the_middle": SEC1 + decoder_seeds["damaged_checksum"] + SEC2,
    "damaged_in_the_middle": SEC1 + decoder_seeds["damaged_copy_before_output"] + SEC2,
    "empty_in_the_middle": SEC1 + decoder_seeds["decompressed_size_0"] + SEC2,
    "no_data_bytes": SEC1 + decoder_seeds["compressed_size_10"],
    "cut_in_data": SAMPLE[:40],
    "cut_after_header": SAMPLE[:36],
    "trailing_bytes": SAMPLE + b"\x01\x02\x03",
    "only_trailing_bytes": SEC1[:9],
    "compressed_size_below_10": SEC1 + decoder_seeds["compressed_size_below_10"],
    "nothing": b"",
}
walk_seeds = {}
for name, data in file_seeds.items():
    for room, suffix in ((0, ""), (1, "_one_byte_short"), (2, "_roomy")):
        walk_seeds[name + suffix] = bytes([room]) + data
walk_seeds.update({
    "round_trip_text": bytes([4]) + b"to be or not to be, that is the question; " * 20,
    "round_trip_one_byte": bytes([4]) + b"Q",
    "round_trip_sample_file": bytes([4]) + SAMPLE,
    "round_trip_nothing": bytes([4]),
})


def write(folder, seeds):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


def main():
    write("section_decoder", decoder_seeds)
    write("examiner_dialogue", examiner_seeds)
    write("c_decode_section", c_decode_seeds)
    write("c_file_walk", walk_seeds)
    print(f"{len(decoder_seeds)} decoder seeds, {len(examiner_seeds)} dialogue seeds",
          file=sys.stderr)


if __name__ == "__main__":
    main()
