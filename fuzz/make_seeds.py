#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/. Run again after changing a seed;
the files are small and kept in the repository."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
STX, ETX, FS = b"\x02", b"\x03", b"\x1c"


def crc16(data: bytes) -> int:
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def frame(data: bytes, tid: bytes = b"TERM0001", length: bytes = None, crc: bytes = None) -> bytes:
    length = length if length is not None else b"%04X" % len(data)
    crc = crc if crc is not None else (b"%04X" % crc16(data) if data else b"0000")
    return STX + b"B001" + tid + b"140526124328" + b"0000" + length + crc + data + ETX


def ack(tid: bytes = b"TERM0001", check: bytes = b"A5A5") -> bytes:
    return frame(b"", tid, b"0000", check)


def write(target: str, name: str, content: bytes) -> None:
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(content)


REQUEST = FS + b"B1500" + FS + b"T00" + FS + b"S0123456789"
APPROVED = FS + b"R000" + FS + b"F123456"
DECLINED = FS + b"R051"

# Notation: texts in notation and raw frame bytes.
for i, s in enumerate([
    b"<STX>B001        140526124328000000167673<FS>B1500<FS>T00<FS>S0123456789<ETX>",
    frame(REQUEST, b"        "),
    b"<stx>[Stx]<STX>[sp]<SP><SPC>[spc]<lf>[CR]<gs>",
    b"<NUL><0xFF><EOT><ENQ><ACK><BEL><BS><TAB><SYN><ESC>",
    b"\x02\x1c \xff\x01\x00\x04\x09\x0a\x0d\x16\x1b\x1d",
    b"<ETX",
    b"<FS][FS><<FS>>[[FS]]",
    b"\x07\x0f\x17\x1f\x27\x2f\x37\x3f\x47",
]):
    write("notation_fuzz", "seed%02d" % i, s)

# Number readers: amounts, ports and response codes as typed.
for i, s in enumerate([
    b"15", b"15,50", b"0.5 ", b"1 500", b"-15", b"-15x", b"abc", b"", b" ",
    b"$1F", b"0x10", b"-$10", b"-12", b" 12", b"-1\x03", b"2147483648", b"4294967297",
    b"1e400", b"-1e400", b"1e-400", b"2.5e-1", b"999999999999999.9", b"0.015", b"1.005",
    b"0.125", b"-0.004", b"1.234.56", b".5", b"-.5", b"5.", b"1e2x",
    # Amount texts as the requests read them: whole, spaces at both ends dropped.
    b"12.50 ", b"15,50 K\xe8", b"1 500,00", b"  7,25  ", b"+15", b"-0", b"-0.001", b"1e",
    b"1.2.3", b"nan", b"inf", b"<FS>15", b"1\xff", b"1\xa0500",
]):
    write("number_readers_fuzz", "seed%02d" % i, s)

# Settings files.
for i, s in enumerate([
    b"[Basic]\r\nTerminalIP=192.168.1.10\r\nTerminalPort=2050\r\nTimeout=20\r\n",
    b"; settings\n[basic]\n  terminalip = \"10.0.0.5\" \nTERMINALPORT='2051'\nTimeout=2,5\n",
    b"[Basic]\nTimeout=\n[Basic]\nTimeout=5\nTerminalIP=1.2.3.4\n",
    b"[Other]\nTerminalIP=9.9.9.9\n[ Basic ]\nTerminalIP=8.8.8.8\nTerminalIP=7.7.7.7\nTimeout=1e3\n",
    b"[Basic\nTerminalIP\nTimeout=  -0.5  \n=x\n[Basic]]\n",
    b"\xef\xbb\xbf[Basic]\r\nTimeout=\"\"\r\nTerminalPort=\t\"\t2050\t\"\t",
    b"\xef\xbb\xbf[Basic]\nTerminalIP=Dispe\xc4\x8der\xe2\x82\xac\xff\nTimeout=\"2\x00x\"\n",
    b"[Basic] trailing\r\nTerminalIP=" + b"v" * 2100 + b"\r\nTerminalPort=\"2050 \x00\"\n",
    b"[Basic]\rTerminalIP=x\r\r\n[Ba]sic]\nTimeout=\x0b5\n[Basic\x00x]\nTerminalIP\x00y=1\n",
    # UTF-16 with its marks: best fit, a character with no form, a surrogate pair, an odd last byte.
    b"\xff\xfe" + "[Basic]\r\nTerminalIP=\u00e0\u010d\u4e2d\u2002x\rTimeout=2,5\r\n".encode("utf-16-le"),
    b"\xfe\xff" + "[Basic]\nTerminalIP\uff1dx\nTerminalIP=\U0001f600\nTerminalPort=1\n".encode("utf-16-be") + b"\x41",
]):
    write("ini_file_fuzz", "seed%02d" % i, s)


# Receive path. The fuzzer's data provider takes the stream from the front and
# every number from the back, each number's last byte most significant. From
# the end backwards: stream length (2 bytes), padding length (3 bytes), the
# padding byte, its position (when padding is asked for), then one byte per
# read size (the seeds keep streams under 256 bytes so one byte suffices).
def receive_seed(stream: bytes, reads=(), padding=0, pad_byte=b"\x00", where=0) -> bytes:
    assert len(stream) < 256 and sum(reads) <= len(stream)
    tail = bytes(reversed(reads))
    if padding:
        tail += bytes([where])
    return stream + tail + pad_byte + padding.to_bytes(3, "little") + len(stream).to_bytes(2, "little")


APPROVE_STREAM = ack() + frame(APPROVED)
seeds = [
    receive_seed(APPROVE_STREAM),
    receive_seed(APPROVE_STREAM[:100] if len(APPROVE_STREAM) > 100 else APPROVE_STREAM, reads=(10, 30, 1)),
    receive_seed(b"\xff\xff" + ack() + frame(DECLINED)),
    receive_seed(ack(check=b"a5a5") + frame(FS + b"R000" + FS + b"F1230000")),
    receive_seed(frame(APPROVED) + ack()),
    receive_seed(frame(APPROVED, length=b"00ZZ")),
    receive_seed(frame(APPROVED, length=b"0003")),
    receive_seed(frame(FS + b"R0"), reads=(37, 1)),
    receive_seed(b"noise\x03\x02B001" + b"x" * 40 + b"\x03"),
    receive_seed(STX + b"B001" + b"y" * 40, padding=66000, pad_byte=b"z", where=30),
]

def appended_frames_seed(kinds_and_data, repeats_at=()) -> bytes:
    # No stream of its own, only well-formed frames (kind byte, data) and,
    # with repeats_at, the first approval's code undone and that approval
    # repeated at these places: a reversal's connection. The provider takes
    # whole byte strings from the front and numbers from the back.
    front = b"".join(data for _, data in kinds_and_data)
    back = [0, 0, 0, 0, 0, 0, len(kinds_and_data)]  # stream length 0, no padding, its byte, the frame count
    for kind, data in kinds_and_data:
        back += [kind, len(data)]
    back += [1, len(repeats_at)] + list(repeats_at) if repeats_at else [0]
    back += [0, 0]  # nothing before the request
    return front + bytes(reversed(back))


# Kind 0: an acknowledgement; 2: an approval with the data as its code; 4: a decline.
seeds.append(appended_frames_seed([(0, b""), (2, b"123456"), (0, b"")], repeats_at=(3,)))
seeds.append(appended_frames_seed([(0, b""), (2, b"123456"), (2, b"654321")], repeats_at=(0, 2)))
seeds.append(appended_frames_seed([(0, b""), (4, b""), (2, b"123456")]))
# An approval, then a second one with another code: a second charge, kept to be undone.
seeds.append(appended_frames_seed([(0, b""), (2, b"123456"), (2, b"654321")]))
# Found by the fuzzer: a long run of padding, a decline, then an approval whose
# data is only FS "R0," NUL: code 0 and no "F" field, so no authorization
# code, off any reversal. The answers differ by that approval.
seeds.append(b"1\x1cR0,\x001\x00@\x00\x06\x06\x00\x04\x02\x00\x00@\x00\x00\x00")
for i, s in enumerate(seeds):
    write("receive_path_fuzz", "seed%02d" % i, s)

# Report log reader: whole communication logs, as the program writes them.
KONVERT_TOKENS = {0x00: b"<NUL>", 0x02: b"<STX>", 0x03: b"<ETX>", 0x04: b"<EOT>", 0x05: b"<ENQ>",
                  0x06: b"<ACK>", 0x07: b"<BEL>", 0x08: b"<BS>", 0x09: b"<TAB>", 0x0A: b"<LF>",
                  0x0D: b"<CR>", 0x16: b"<SYN>", 0x1B: b"<ESC>", 0x1C: b"<FS>", 0x1D: b"<GS>",
                  0x20: b"<SPC>", 0xFF: b"<0xFF>"}


def konvert(data: bytes) -> bytes:
    return b"".join(KONVERT_TOKENS.get(b, bytes([b])) for b in data)


def sent(data: bytes) -> bytes:
    # The send text: header spaces literal, data in notation.
    head = b"<STX>B001        26121809050700" + b"00" + b"%04X" % len(data) + b"%04X" % crc16(data)
    return b"client> " + head + konvert(data) + b"<ETX>"


def received(data: bytes) -> bytes:
    return b"server> " + konvert(data)


CONFIRM = b"client> <STX>B001TERM000126121809050700000000A5A5<ETX>"
REFUND = FS + b"B250" + FS + b"T04"
REVERSAL = FS + b"B1500" + FS + b"F123456" + FS + b"T10" + FS + b"b200"


def log(*lines: bytes, time: bytes = b"9:05:07 ") -> bytes:
    return b"".join(time + line + b"\r\n" for line in lines)


for i, s in enumerate([
    log(sent(REQUEST), received(ack()), received(frame(APPROVED)), CONFIRM),
    log(sent(REQUEST), received(ack()), received(frame(DECLINED))),
    log(sent(REQUEST), sent(REFUND), received(frame(APPROVED)), CONFIRM, time=b"9:05:07 PM "),
    log(sent(REVERSAL), received(frame(APPROVED)[:20]), received(frame(APPROVED)[20:])),
    sent(REQUEST) + b"\r\n",
    log(sent(REQUEST), received(b"\xff\xff")) + b"9:05:08 " + sent(REFUND)[:30],
    log(sent(REQUEST), b"no direction", b"server> raw space", received(frame(APPROVED) + ack())),
    log(sent(REQUEST)) + b"x" * 600 + b"\r\n" + log(received(frame(APPROVED)), CONFIRM),
    # Runs with their run>, unsent> and result> lines; a cut line as the
    # writer leaves it (LF alone) and as an earlier writer joined the next.
    log(b'run> pid 4242 args 2: "15" "0123456789"', sent(REQUEST), received(ack()), received(frame(APPROVED)),
        CONFIRM, b"result> success (1, 0) exit 0, delivered: datagram taken"),
    log(b'run> pid 4243 args 1: "15"', b"unsent> [104 Connection reset by peer] " + sent(REQUEST)[8:],
        b"result> failure (0, 1) exit 1, not delivered: no dispatcher"),
    log(b'run> pid 4244 args 1: "15"', sent(REQUEST), received(frame(APPROVED)),
        b"unsent> [32 Broken pipe] " + CONFIRM[8:], b"result> failure (0, 1) exit 2, delivered: datagram taken"),
    log(sent(REQUEST), received(frame(APPROVED))[:40]) + b"\n" + log(sent(REFUND), received(frame(DECLINED))),
    b"14:18:10 " + received(frame(APPROVED))[:40] + b"14:19:17 " + sent(REQUEST) + b"\r\n",
    log(sent(REQUEST), received(frame(FS + b"F<FS>R051" + FS + b"R000")), CONFIRM),
]):
    write("report_log_fuzz", "seed%02d" % i, s)


def konvert_one_to_one(data: bytes) -> bytes:
    # The log's notation: a "<" from which the bytes spell a token (or "<LT>") is "<LT>".
    out = b""
    for k, b in enumerate(data):
        rest = data[k:]
        if b in KONVERT_TOKENS:
            out += KONVERT_TOKENS[b]
        elif b == 0x3C and (rest.startswith(b"<LT>") or any(rest.startswith(t) for t in KONVERT_TOKENS.values())):
            out += b"<LT>"
        else:
            out += bytes([b])
    return out


# Token spellings inside final answers, with every error of the length field
# from three short to six long: in an older log (no start moment in its run>
# line) and in a marked one, which writes the spelling as "<LT>...".
MARKED_RUN = b'run> pid 4245 started 20261218090507000 args 1: "15"'
TOKEN_TEXT = b"<FS>R051" + FS + b"R000" + FS + b"F<ETX>1" + FS + b"b<SPC>"
n = 0
for delta in range(-3, 7):
    answer = frame(TOKEN_TEXT, length=b"%04X" % (len(TOKEN_TEXT) + delta))
    write("report_log_fuzz", "token%02d" % n, log(sent(REQUEST), received(answer), CONFIRM))
    write("report_log_fuzz", "token%02d" % (n + 1),
          log(MARKED_RUN, sent(REQUEST), b"server> " + konvert_one_to_one(answer), CONFIRM,
              b"result> success (1, 0) exit 0, delivered: datagram taken"))
    n += 2


# The whole record: files parted by b"\0FILE\0", each opened by a selector
# byte (bit 0: the per-user folder; bits 1-2: the day's file of the 18th or
# 19th, or a fallback file; bits 3-5: the fallback's second).
SEP = b"\0FILE\0"
WORK_DAY, USER_DAY = b"\x00", b"\x01"


def user_fallback(second: int) -> bytes:
    return bytes([1 | (2 << 1) | (second << 3)])


def tagged(pid: int, line: bytes, port: int = 0) -> bytes:
    run = b"%d@2026121809050%04d" % (pid, pid % 10000)
    return (b"[" + run + (b" 127.0.0.1:%d" % port if port else b"") + b"] ") + line


def run_line(pid: int) -> bytes:
    return tagged(pid, b'run> pid %d started 2026121809050%04d args 1: "15"' % (pid, pid % 10000))


SUCCESS = b"result> success (1, 0) exit 0, delivered: datagram taken"
FAILURE = b"result> failure (0, 1) exit 1, delivered: datagram taken"
UNKNOWN = b"result> failure (0, 1) exit 2, delivered: datagram taken"
OLD_RUN = b'run> pid 2 started 20261218090500000 args 1: "15"'
for i, s in enumerate([
    # A daily file in each place and a per-user fallback ending in a cut line.
    WORK_DAY + log(OLD_RUN, sent(REQUEST), received(frame(DECLINED))) + SEP + USER_DAY +
    log(OLD_RUN, received(frame(DECLINED))) + SEP + user_fallback(2) + OLD_RUN + b"\r\nresult> failure (0, 1) exit 1, deliv",
    # A run refused by the lock between the lines of the one holding it.
    WORK_DAY + log(run_line(1), tagged(1, sent(REQUEST), 2050), tagged(1, received(ack()), 2050), run_line(2),
                   tagged(2, b"result> failure (0, 1) exit 1, not delivered: busy"),
                   tagged(1, received(frame(APPROVED)), 2050), tagged(1, CONFIRM, 2050), tagged(1, SUCCESS)),
    # Two terminals at once, and the window beside them.
    WORK_DAY + log(b"[3@20261218090500003] run> pid 3 started 20261218090500003 window", run_line(1),
                   tagged(1, sent(REQUEST), 2050), run_line(2), tagged(2, sent(REFUND), 2051),
                   b"[3@20261218090500003 127.0.0.1:2052] " + sent(REVERSAL), tagged(2, received(frame(DECLINED)), 2051),
                   tagged(1, received(frame(APPROVED)), 2050), b"[3@20261218090500003 127.0.0.1:2052] " +
                   received(frame(APPROVED)), tagged(1, CONFIRM, 2050), tagged(2, FAILURE), tagged(1, SUCCESS)),
    # The working directory full part-way: a cut line, then the run goes on in the per-user folder.
    WORK_DAY + log(run_line(4), tagged(4, sent(REQUEST), 2050)) + b"9:05:07 " + tagged(4, received(frame(APPROVED)), 2050)[:30] +
    b"\n" + SEP + USER_DAY + log(run_line(4), tagged(4, received(frame(APPROVED)), 2050), tagged(4, CONFIRM, 2050),
                                  tagged(4, SUCCESS)),
    # An unanswered run, then an approval on the same terminal and on another.
    WORK_DAY + log(run_line(5), tagged(5, sent(REQUEST), 2050), tagged(5, UNKNOWN), run_line(6),
                   tagged(6, sent(REFUND), 2050), tagged(6, received(frame(APPROVED)), 2050), tagged(6, FAILURE),
                   run_line(7), tagged(7, sent(REQUEST), 2051), tagged(7, received(frame(APPROVED)), 2051),
                   tagged(7, SUCCESS)) + SEP + b"\x02" + log(run_line(8), tagged(8, sent(REQUEST), 2050)),
]):
    write("report_folder_fuzz", "seed%02d" % i, s)

# Interleaved writers that name their runs, in one file.
write("report_log_fuzz", "interleaved00",
      log(run_line(1), tagged(1, sent(REQUEST), 2050), run_line(2), tagged(2, sent(REFUND), 2051),
          tagged(2, received(frame(DECLINED)), 2051), tagged(1, received(frame(APPROVED)), 2050),
          tagged(1, CONFIRM, 2050), tagged(2, FAILURE), tagged(1, SUCCESS)))

# Logs written by real window sessions: the form paying once per simulator
# scenario (window_session.txt), and the same beside unattended runs of
# ulkprog in one working directory, their lines interleaved
# (window_beside_runs.txt). They are the logs of the report's window-session
# property test, kept by running it with ULK_KEEP_WINDOW_LOG and
# ULK_KEEP_MIXED_LOG set to these files' paths:
#   ULK_KEEP_WINDOW_LOG=$PWD/fuzz/logs/window_session.txt \
#   ULK_KEEP_MIXED_LOG=$PWD/fuzz/logs/window_beside_runs.txt \
#   build/tests/report_tests --gtest_filter='*WindowSessions.*/Listed'
for i, name in enumerate(["window_session.txt", "window_beside_runs.txt"]):
    with open(os.path.join(HERE, "logs", name), "rb") as f:
        written = f.read()
    write("report_folder_fuzz", "window%02d" % i, WORK_DAY + written)

# Lines that name their run, with no run> line before them, holding raw
# control bytes their writer spells as tokens: read in the log's notation
# they are no request (found by this target, minimised).
for i, s in enumerate([
    b'[1@20261218090500001 1] client> <STX>B00<NL>1      \x94\x00\x00\x00\x00c\x00\x00000016\x01\x7f73<F00<FS>T00<FS>\r\n server> ',
    b'[1@20261218090500001 0] client> <STX>     \xff\xffb\x10\x008HZ8905\x03\x00\x00\x00\x00\x00\x00\x0016673<31500<FS>T00\r\n',
    b'[1@20261905000011050] client> <STX>B001  \x00\x00\x01\x00\x00\x00\x00\xff\x00\x0050S>\r\xfe\xff\x00\x00\x00\x00\x00\x00\xff\xff\xff1500<FS>T00\r\n',
]):
    write("report_log_fuzz", "rawtagged%02d" % i, s)
