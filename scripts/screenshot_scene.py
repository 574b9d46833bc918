#!/usr/bin/env python3
"""Devices for the README screenshots: local peers on 127.0.0.1 that talk like real hardware,
and the Veltrix session document (.vtx) whose panels connect to them.

    screenshot_scene.py one|grid SESSION.vtx

Starts the peers, writes SESSION.vtx once they listen, and serves until it is terminated.
Scenes:
  one   one panel with its settings pane: an environment sensor node's console
  grid  four panels, two per row: the sensor node, a cellular modem answering AT commands,
        a Modbus RTU meter shown as hex, and a GPS receiver that connects to a TCP server panel
"""

import math
import os
import random
import socket
import sys
import threading
import time

HOST = "127.0.0.1"
random.seed(7)


# --- the devices ------------------------------------------------------------------------------

def sensor_node(conn):
    """An environment sensor node's console: a boot banner, then one reading line at a time."""
    conn.sendall(
        b"\r\nEnviroNode v2.4.1 (build 2026-11-28, esp32s3)\r\n"
        b"I2C: BME280 @0x76 ok, SCD41 @0x62 ok, VEML7700 @0x10 ok\r\n"
        b"RTC synced, logging to UART0 at 115200 8N1, interval 500 ms\r\n"
        b"  uptime    temp     hum     pressure     co2    light\r\n")
    t, temp, hum, press, co2 = 3600 + 12 * 60 + 1, 21.53, 40.2, 1013.2, 612
    # A screenful at once, as if the console had been running for a while; then live lines.
    for n in range(400):
        temp += random.uniform(-0.04, 0.05)
        hum += random.uniform(-0.15, 0.12)
        press += random.uniform(-0.05, 0.05)
        co2 += random.randint(-3, 4)
        lux = 412 + 30 * math.sin(n / 9.0) + random.uniform(-2, 2)
        h, rest = divmod(t, 3600)
        m, s = divmod(rest, 60)
        line = (f"  {h:02d}:{m:02d}:{s:02d}  {temp:6.2f} C  {hum:5.1f} %  {press:7.1f} hPa"
                f"  {co2:4d} ppm  {lux:5.0f} lx\r\n")
        if n % 17 == 16:
            line += f"  [warn] CO2 above 600 ppm for {n // 17 * 8 + 8} s, fan on\r\n"
        conn.sendall(line.encode())
        t += 1
        if n > 30:
            time.sleep(0.5)


def modem(conn):
    """A cellular modem with echo on: start-up messages, then a terminal session's exchanges."""
    script = [
        b"\r\nRDY\r\n\r\n+CFUN: 1\r\n\r\n+CPIN: READY\r\n\r\nCall Ready\r\n\r\nSMS Ready\r\n",
        b"ATI\r\r\nQuectel\r\nEC25\r\nRevision: EC25EFAR06A08M4G\r\n\r\nOK\r\n",
        b"AT+CPIN?\r\r\n+CPIN: READY\r\n\r\nOK\r\n",
        b"AT+CSQ\r\r\n+CSQ: 21,99\r\n\r\nOK\r\n",
        b"AT+CREG?\r\r\n+CREG: 0,1\r\n\r\nOK\r\n",
        b"AT+COPS?\r\r\n+COPS: 0,0,\"Telekom.de\",7\r\n\r\nOK\r\n",
        b"AT+QIACT?\r\r\n+QIACT: 1,1,1,\"10.84.17.203\"\r\n\r\nOK\r\n",
        b"AT+QPING=1,\"127.0.0.1\"\r\r\nOK\r\n\r\n+QPING: 0,\"127.0.0.1\",32,38,255\r\n",
    ]
    for chunk in script:
        conn.sendall(chunk)
        time.sleep(0.25)
    rssi, n = 21, 0
    while True:
        rssi = max(14, min(27, rssi + random.choice((-1, 0, 0, 1))))
        if n % 3 == 2:
            conn.sendall(b"AT+QNWINFO\r\r\n+QNWINFO: \"FDD LTE\",\"26201\",\"LTE BAND 3\",1300"
                         b"\r\n\r\nOK\r\n")
        else:
            conn.sendall(f"AT+CSQ\r\r\n+CSQ: {rssi},99\r\n\r\nOK\r\n".encode())
        n += 1
        time.sleep(0.8)


def crc16_modbus(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes((crc & 0xFF, crc >> 8))


def modbus_meter(conn):
    """An energy meter answering 'read holding registers' with voltage, current and power."""
    volts, amps = 230.4, 4.21
    while True:
        volts += random.uniform(-0.3, 0.3)
        amps = max(0.5, amps + random.uniform(-0.08, 0.08))
        watts = volts * amps
        regs = [int(volts * 10), int(amps * 100), int(watts) >> 16, int(watts) & 0xFFFF]
        payload = bytes((0x01, 0x03, 2 * len(regs))) + b"".join(
            r.to_bytes(2, "big") for r in regs)
        conn.sendall(payload + crc16_modbus(payload))
        time.sleep(0.2)


def nmea(sentence):
    checksum = 0
    for ch in sentence.encode():
        checksum ^= ch
    return f"${sentence}*{checksum:02X}\r\n".encode()


def gps_receiver(port):
    """A GPS receiver that connects to the TCP server panel and reports once a second."""
    while True:
        try:
            conn = socket.create_connection((HOST, port), timeout=2)
            break
        except OSError:
            time.sleep(0.2)
    lat, lon, t = 4807.038, 1131.324, 10 * 3600 + 42 * 60 + 7
    with conn:
        while True:
            h, rest = divmod(t, 3600)
            m, s = divmod(rest, 60)
            stamp = f"{h:02d}{m:02d}{s:02d}.00"
            lat += random.uniform(0, 0.002)
            lon += random.uniform(0, 0.003)
            conn.sendall(
                nmea(f"GPRMC,{stamp},A,{lat:.3f},N,{lon:08.3f},E,022.4,084.4,131226,003.1,W")
                + nmea(f"GPGGA,{stamp},{lat:.3f},N,{lon:08.3f},E,1,08,0.9,545.4,M,46.9,M,,")
                + nmea("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.6,0.9,1.3"))
            t += 1
            time.sleep(1.0)


# --- serving ----------------------------------------------------------------------------------

def serve(device):
    """Listens on a free port; every connection is served by device in a thread of its own."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((HOST, 0))
    server.listen()

    def accept():
        while True:
            conn, _ = server.accept()

            def run(c=conn):
                try:
                    with c:
                        device(c)
                except OSError:
                    pass
            threading.Thread(target=run, daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return server.getsockname()[1]


def free_port():
    with socket.socket() as probe:
        probe.bind((HOST, 0))
        return probe.getsockname()[1]


# --- the session document ---------------------------------------------------------------------

def panel_keys(mode, port, **format_keys):
    """One panel group, every key the session format knows, with the program's defaults."""
    keys = {
        "PortName": "", "BaudRate": 115200, "DataBits": 8, "StopBits": 1, "Parity": 0,
        "FlowControl": 0,
        "ReceiveMsgForamt": 2, "RxAutoFeedLine": "false", "RxLineEndingMode": 0,
        "SplitterLeft": 10000, "SplitterRight": 50000, "AutoFeedInterval": 20,
        "DisplaySendMsg": "false", "DisplayMsgTime": "false",
        "RxTimeFormat": "\"[Rx][hh:mm:ss.zzz] \"", "TxTimeFormat": "\"[Tx][hh:mm:ss.zzz] \"",
        "SendMsgFormat": 2, "AutoSend": "false", "SendInterval": 1000, "SendTimeUnit": 0,
        "SupportComment": "false", "FormatSend": "false", "SendChecksum": 0,
        "TxAutoFeedLine": "true", "TxLineEndingMode": 3, "SendList": "",
        "LogSaveFlag": 0, "LogFilePath": "vtx_%S-%Y%M%D.log", "LogTimestampEnabled": "false",
        "LogFileTime": "\"[%h:%m:%s.%z] \"", "LogRotateAtSize": "true",
        "LogRotateSize": 104857600, "LogRotateAtTime": "false",
        "NeedHourTimeStamp": "true", "DisplayBufferSize": 10485760,
        "LogFontFamily": "DejaVu Sans Mono", "LogFontSize": 10, "LogFontWeight": 400,
        "FormatDisplayColor": "false", "SendTextColor": "#1f5fbf",
        "ReceiveTextColor": "#202020",
        "LastTargetHost": HOST, "LastTargetPort": port, "UdpLocalPort": 60001, "ConnMode": mode,
    }
    keys.update(format_keys)
    return keys


def write_session(path, columns, quick_view, panels):
    lines = ["[General]", f"PortNumber={len(panels)}", f"ColumnNumber={columns}",
             f"QuickView={'true' if quick_view else 'false'}", ""]
    for index, keys in enumerate(panels):
        lines.append(f"[{index}]")
        lines += [f"{key}={value}" for key, value in keys.items()]
        lines.append("")
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))
    os.replace(temporary, path)  # appears whole: the caller waits for it


TCP_SERVER, TCP_CLIENT = 1, 2


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("one", "grid"):
        sys.exit(__doc__)
    scene, path = sys.argv[1], sys.argv[2]
    sensor = panel_keys(TCP_CLIENT, serve(sensor_node), LogFontSize=11,
                        SendList="\"read all\", status, \"set interval 500\", reboot")
    if scene == "one":
        write_session(path, 1, True, [sensor])
    else:
        gps_port = free_port()
        write_session(path, 2, False, [
            panel_keys(TCP_CLIENT, serve(sensor_node), SendList="\"read all\", status"),
            panel_keys(TCP_CLIENT, serve(modem), SendList="AT+CSQ, AT+CREG?, ATI"),
            panel_keys(TCP_CLIENT, serve(modbus_meter), ReceiveMsgForamt=1,
                       RxAutoFeedLine="true", AutoFeedInterval=50, DisplayMsgTime="true",
                       SendMsgFormat=1, SendChecksum=4, SendList="01 03 00 00 00 04"),
            panel_keys(TCP_SERVER, gps_port, SendList="\"$PMTK220,1000*1F\""),
        ])
        threading.Thread(target=gps_receiver, args=(gps_port,), daemon=True).start()
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
