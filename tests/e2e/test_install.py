# SPDX-License-Identifier: GPL-3.0-or-later
"""The installation and the Debian package: every file the desktop needs, valid as the desktop's
own tools judge it, and a program that runs from where it was installed."""

import json
import os
import re
import struct
import subprocess
from pathlib import Path

import pytest

from desktop import BUILD, PYTHON, ROOT, wait_for

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]


def cache_value(name):
    match = re.search(rf"^{name}:\w+=(.*)$", (BUILD / "CMakeCache.txt").read_text(), re.M)
    return match.group(1)


def expected_files():
    """Every file the installation lays down, relative to the prefix."""
    libdir = cache_value("CMAKE_INSTALL_LIBDIR")
    files = {
        "bin/tarnu-mail",
        f"{libdir}/tarnu-mail/web-process-extensions/libtarnu-bridge.so",
        "share/tarnu-mail/Info.json",
        "share/applications/app.tarnu.Mail.desktop",
        "share/metainfo/app.tarnu.Mail.metainfo.xml",
        "share/dbus-1/services/app.tarnu.Mail.service",
        "share/icons/hicolor/scalable/apps/app.tarnu.Mail.svg",
        "share/icons/hicolor/symbolic/apps/app.tarnu.Mail-symbolic.svg",
        "share/man/man1/tarnu-mail.1.gz",
        "share/doc/tarnu-mail/copyright",
        "share/doc/tarnu-mail/changelog.gz",
    }
    files |= {f"share/icons/hicolor/{n}x{n}/apps/app.tarnu.Mail.png" for n in ICON_SIZES}
    return files


def files_under(root):
    return {str(p.relative_to(root)) for p in Path(root).rglob("*") if not p.is_dir()}


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("install") / "prefix"
    installed = run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)])
    assert installed.returncode == 0, installed.stdout + installed.stderr
    return prefix


def test_installation_lays_down_every_desktop_file(prefix):
    assert files_under(prefix) == expected_files()
    assert os.access(prefix / "bin" / "tarnu-mail", os.X_OK)


def test_desktop_file_and_metadata_pass_the_desktop_validators(prefix):
    share = prefix / "share"
    desktop = share / "applications" / "app.tarnu.Mail.desktop"
    validate = run(["desktop-file-validate", str(desktop)])
    assert validate.returncode == 0 and not validate.stdout.strip(), validate.stdout
    text = desktop.read_text()
    for line in ["Exec=tarnu-mail %U", "MimeType=x-scheme-handler/mailto;", "Icon=app.tarnu.Mail",
                 "DBusActivatable=true", "X-GNOME-UsesNotifications=true"]:
        assert line in text.splitlines()

    metainfo = share / "metainfo" / "app.tarnu.Mail.metainfo.xml"
    validate = run(["appstreamcli", "validate", "--no-net", "--explain", str(metainfo)])
    assert validate.returncode == 0, validate.stdout + validate.stderr
    # The whole tree as a software centre reads it: the metadata, the desktop file it launches
    # and the icon, all found under the prefix.
    validate = run(["appstreamcli", "validate-tree", "--no-net", "--explain", str(prefix)])
    assert validate.returncode == 0, validate.stdout + validate.stderr
    assert "app.tarnu.Mail.desktop" in metainfo.read_text()


def png_size(path):
    header = path.read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", header[16:24])


def test_png_icons_have_the_size_of_their_folder(prefix):
    for n in ICON_SIZES:
        assert png_size(prefix / f"share/icons/hicolor/{n}x{n}/apps/app.tarnu.Mail.png") == (n, n)


ICON_LOOKUP = """
import sys
import gi
gi.require_version("Gtk", "4.0")
from gi.repository import Gtk
theme = Gtk.IconTheme.new()
theme.set_theme_name("hicolor")
theme.set_search_path([sys.argv[1], "/usr/share/icons"])
for name, size in [("app.tarnu.Mail", 16), ("app.tarnu.Mail", 48), ("app.tarnu.Mail", 128),
                   ("app.tarnu.Mail", 512), ("app.tarnu.Mail-symbolic", 16)]:
    icon = theme.lookup_icon(name, None, size, 1, Gtk.TextDirection.NONE, 0)
    print(icon.get_file().get_path() if icon.get_file() else "missing " + name)
"""


@pytest.mark.parametrize("tree", ["build", "installed"])
def test_gtk_finds_each_icon_size_in_the_tree(prefix, tree):
    """GTK resolves the icon in the build tree's icons/ folder (which the program adds to the
    theme's search path, so the About dialog shows it before installation) and under the
    prefix, at the size asked for."""
    icons = BUILD / "icons" if tree == "build" else prefix / "share" / "icons"
    found = run([PYTHON, "-c", ICON_LOOKUP, str(icons)], env={"PATH": os.environ["PATH"]})
    assert found.returncode == 0, found.stderr
    hicolor = icons / "hicolor"
    assert found.stdout.split() == [
        f"{hicolor}/16x16/apps/app.tarnu.Mail.png", f"{hicolor}/48x48/apps/app.tarnu.Mail.png",
        f"{hicolor}/128x128/apps/app.tarnu.Mail.png", f"{hicolor}/512x512/apps/app.tarnu.Mail.png",
        f"{hicolor}/symbolic/apps/app.tarnu.Mail-symbolic.svg"]


def test_service_file_starts_the_installed_program(prefix):
    service = (prefix / "share/dbus-1/services/app.tarnu.Mail.service").read_text().splitlines()
    assert "[D-BUS Service]" in service and "Name=app.tarnu.Mail" in service
    assert f"Exec={prefix}/bin/tarnu-mail --gapplication-service" in service


def test_manual_page_renders_without_warnings(prefix):
    page = prefix / "share/man/man1/tarnu-mail.1.gz"
    env = {"PATH": os.environ["PATH"], "LC_ALL": "C.UTF-8", "MANWIDTH": "80"}
    shown = run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)], env=env)
    assert shown.returncode == 0 and not shown.stderr.strip(), shown.stderr
    text = shown.stdout
    assert "tarnu-mail - desktop window for a mail server's web client" in text
    for option in ["--help", "--version", "--run-test SCRIPT OUTPUT", "settings.ini"]:
        assert option in text


def test_installed_program_runs_a_test_script(session, prefix):
    session.program = prefix / "bin" / "tarnu-mail"
    result = session.run_test("""
      __tarnuReport({type: 'test-log', line: 'bridge works'});
      __tarnuReport({type: 'test-result', ua: navigator.userAgent});
    """)
    assert result.json()["ua"].endswith(" TarnuDesktop/1.0.0 (macOS)")
    assert "bridge works" in result.stderr.splitlines()


def elf_sections(path):
    return run(["readelf", "--section-headers", "--wide", str(path)], check=True).stdout


def test_debian_package_holds_the_installation_stripped_and_lintian_clean(prefix, tmp_path):
    """The package make deb builds, made by the same packaging rules from the tested build."""
    made = run(["cpack", "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(tmp_path)])
    assert made.returncode == 0, made.stdout + made.stderr
    version = cache_value("CMAKE_PROJECT_VERSION")
    arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
    deb = tmp_path / f"tarnu-mail_{version}_{arch}.deb"
    assert deb.exists(), sorted(files_under(tmp_path))

    listing = run(["dpkg", "-c", str(deb)], check=True).stdout.splitlines()
    packaged = {line.split()[-1].removeprefix("./usr/") for line in listing
                if not line.startswith("d")}
    assert packaged == files_under(prefix)

    depends = run(["dpkg-deb", "--field", str(deb), "Depends"], check=True).stdout
    for library in ["libgtk-4-1", "libwebkitgtk-6.0-4", "libglib2.0-0"]:
        assert re.search(rf"(^|, ){re.escape(library)}( |,|$)", depends.strip()), depends

    unpacked = tmp_path / "unpacked"
    run(["dpkg-deb", "--extract", str(deb), str(unpacked)], check=True)
    libdir = cache_value("CMAKE_INSTALL_LIBDIR")
    for binary in ["usr/bin/tarnu-mail",
                   f"usr/{libdir}/tarnu-mail/web-process-extensions/libtarnu-bridge.so"]:
        sections = elf_sections(unpacked / binary)
        assert ".symtab" not in sections and ".debug_info" not in sections, binary
    service = (unpacked / "usr/share/dbus-1/services/app.tarnu.Mail.service").read_text()
    assert "Exec=/usr/bin/tarnu-mail --gapplication-service" in service.splitlines()

    checked = run(["lintian", "--fail-on", "error", str(deb)])
    errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
    assert checked.returncode == 0 and not errors, checked.stdout + checked.stderr


def test_flatpak_manifest_asks_for_no_hole_beside_the_portals():
    """Files, D-Bus services and the host reach the sandboxed program only through portals."""
    manifest = json.loads((ROOT / "app.tarnu.Mail.json").read_text())
    assert manifest["id"] == "app.tarnu.Mail" and manifest["command"] == "tarnu-mail"
    allowed = {"--share=network", "--share=ipc", "--socket=wayland", "--socket=fallback-x11",
               "--device=dri", "--socket=pulseaudio"}
    assert set(manifest["finish-args"]) <= allowed, set(manifest["finish-args"]) - allowed
    program = manifest["modules"][-1]
    assert program["name"] == "tarnu-mail" and "-DTARNU_TESTS=OFF" in program["config-opts"]


def bus_call(session, *arguments, check=True):
    return run(["gdbus", "call", "--session", *arguments], env=session.env, check=check).stdout


def program_pid(session):
    """The process that owns the program's name on the session bus, or None."""
    answer = bus_call(session, "--dest", "org.freedesktop.DBus", "--object-path",
                      "/org/freedesktop/DBus", "--method",
                      "org.freedesktop.DBus.GetConnectionUnixProcessID", "app.tarnu.Mail",
                      check=False)
    match = re.search(r"uint32 (\d+)", answer)
    return int(match.group(1)) if match else None


def test_desktop_starts_the_installed_program_by_its_id(session, prefix):
    """With the installed service file on the bus, activating app.tarnu.Mail (what a desktop
    does for a DBusActivatable program) starts the installed program, which opens its window."""
    service = prefix / "share/dbus-1/services/app.tarnu.Mail.service"
    (session.base / "dbus-services" / service.name).write_text(service.read_text())
    bus_call(session, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.ReloadConfig")
    assert program_pid(session) is None
    try:
        bus_call(session, "--dest", "app.tarnu.Mail", "--object-path", "/app/tarnu/Mail",
                 "--method", "org.freedesktop.Application.Activate", "{}", "--timeout", "60")
        pid = program_pid(session)
        assert os.readlink(f"/proc/{pid}/exe") == str(prefix / "bin" / "tarnu-mail")
        wait_for(lambda: len(session.window_ids()) == 1, message="the main window")
        bus_call(session, "--dest", "app.tarnu.Mail", "--object-path", "/app/tarnu/Mail",
                 "--method", "org.freedesktop.Application.ActivateAction", "quit", "[]", "{}")
        wait_for(lambda: not os.path.exists(f"/proc/{pid}"), message="the program to quit")
    finally:
        # The bus started the program, so the session does not know it: end it here.
        pid = program_pid(session)
        if pid:
            os.kill(pid, 9)
